// IppRequest: the small pieces every IPP request of the platform layer needs: an owning pointer
// for libcups' messages, the spooler's addresses, and the last request's outcome in words.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>

namespace quill::ipp {

struct Deleter {
  void operator()(ipp_t* message) const { ippDelete(message); }
};
using Ptr = std::unique_ptr<ipp_t, Deleter>;

// The address of `resource` ("/printers/NAME", "/jobs/7") on the default server; cupsd takes
// "localhost" as itself.
inline std::string LocalURI(const std::string& resource) {
  char uri[HTTP_MAX_URI];
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                  resource.c_str());
  return uri;
}

// Why the last request failed. A connection that failed or was cut gives the socket's own error
// ("Bad file descriptor" when cupsd went away between two requests): the spooler is named first.
inline std::string LastError() {
  const char* text = cupsLastErrorString();
  std::string said = text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
  if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    return "the spooler cannot be reached or went away (" + said + ")";
  }
  return said;
}

// Whether the last request succeeded.
inline bool Succeeded() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

}  // namespace quill::ipp
