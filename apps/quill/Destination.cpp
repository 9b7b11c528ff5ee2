#include "Destination.h"

#include <cups/cups.h>

#include <optional>
#include <vector>

#include "LoadedPPD.h"
#include "Nearest.h"
#include "platform/SpoolerReach.h"

namespace quill::cli {

std::string ResolveQueue(const std::string& given) {
  if (!given.empty()) return given.substr(0, given.find('/'));
  // libcups reads the environment, the lpoptions files and then asks the spooler, as lp does.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) {
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || !SpoolerReachable()) {
      throw UsageError{UnreachableSpoolerText() + "; nothing was printed"};
    }
    throw UsageError{
        "no default queue: give one with -d QUEUE, or make one the default with lpoptions -d "
        "QUEUE"};
  }
  std::string queue = dest->name;
  cupsFreeDests(1, dest);
  return queue;
}

void RefuseUnknownQueue(const std::string& queue) {
  if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || !SpoolerReachable()) {
    // A connection cut by a spooler that stopped reads as "Bad file descriptor": say what it is.
    throw UsageError{UnreachableSpoolerText() + "; nothing was printed"};
  }
  std::string text = "no queue named " + queue;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  if (const std::optional<std::string> nearest = Nearest(queue, names)) {
    text += "; did you mean " + *nearest + "?";
  }
  throw UsageError{text};
}

}  // namespace quill::cli
