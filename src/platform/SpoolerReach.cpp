/*
 * Finds where the default CUPS server is and whether a connection to it can be opened at all.
 */
#include "platform/SpoolerReach.h"

#include <cups/cups.h>

namespace quill {

std::string SpoolerAddress() {
  const std::string server = cupsServer();
  // cupsServer() returns a path for a local socket, and a path has no port.
  if (server.starts_with("/")) return server;
  // A server of "localhost" with port 631 gives "localhost:631".
  return server + ":" + std::to_string(ippPort());
}

bool SpoolerReachable() {
  // Blocking connect with a five-second limit; the connection is only opened and closed, and
  // nothing is sent.
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                              /*blocking=*/1, /*msec=*/5000, nullptr);
  if (http == nullptr) return false;
  httpClose(http);
  return true;
}

std::string UnreachableSpoolerText() {
  return "cannot reach the print spooler at " + SpoolerAddress() + " (it is not running?)";
}

}  // namespace quill
