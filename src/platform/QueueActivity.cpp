/*
 * Lists a queue's jobs through an IPP Get-Jobs request and reads when its PPD last changed through
 * an HTTP HEAD request, both sent to the default CUPS server. GetJobs builds the request, walks
 * the response's job groups into Job records and sorts them by id; ProcessingJobs and
 * OwnUnfinishedJobs only choose its which-jobs keyword and whether to keep to this user's jobs.
 * PPDChangedTime opens a connection of its own, which HttpCloser closes when it goes out of scope.
 */
#include "platform/QueueActivity.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/Printer.h"

namespace quill {
namespace {

// Lets unique_ptr free an IPP message with ippDelete.
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};

// The IPP address of the queue on the default server; cupsd takes "localhost" as itself.
std::string QueueURI(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  return uri;
}

// The attribute's first string value; "" for a null attribute or one without a string value.
std::string Text(ipp_attribute_t* attr) {
  const char* value = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return value != nullptr ? value : "";
}

// Get-Jobs on the queue: `which` is an IPP which-jobs keyword; `mine` keeps this user's jobs.
std::vector<QueueActivity::Job> GetJobs(const Printer& printer, const char* which, bool mine,
                                        std::string* error) {
  std::vector<QueueActivity::Job> jobs;
  // With no queue name no request is sent, and the list comes back empty with a reason.
  if (printer.Name().empty()) {
    if (error != nullptr) *error = "no printer";
    return jobs;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               QueueURI(printer.Name()).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
  // my-jobs keeps the jobs of the requesting-user-name given above.
  if (mine) ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  static const char* const kWanted[] = {"job-id", "job-state", "job-name",
                                        "document-format-supplied"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  // Only a status above successful-ok-events-complete counts as failure, so the successful-ok
  // variants (for example ignored or substituted attributes) still yield the jobs.
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (error != nullptr) {
      *error =
          "cannot ask the spooler for the jobs of " + printer.Name() + ": " + cupsLastErrorString();
    }
    return jobs;
  }
  // Each job is one group of job attributes; a separator (an attribute without a name) or another
  // group ends it.
  QueueActivity::Job job;
  // Keeps the gathered job only when it had a positive job-id, then starts a fresh one; the
  // operation attributes at the start end a "job" with id 0, which is dropped.
  auto finish = [&jobs, &job] {
    if (job.id > 0) jobs.push_back(job);
    job = {};
  };
  for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr != nullptr;
       attr = ippNextAttribute(response.get())) {
    const char* name = ippGetName(attr);
    if (ippGetGroupTag(attr) != IPP_TAG_JOB || name == nullptr) {
      finish();
      continue;
    }
    const std::string_view key(name);
    // A job-id or job-state with an unexpected value tag is ignored, leaving the default value.
    if (key == "job-id" && ippGetValueTag(attr) == IPP_TAG_INTEGER) {
      job.id = ippGetInteger(attr, 0);
    } else if (key == "job-state" && ippGetValueTag(attr) == IPP_TAG_ENUM) {
      job.state = ippGetInteger(attr, 0);
    } else if (key == "job-name") {
      job.name = Text(attr);
    } else if (key == "document-format-supplied") {
      job.format = Text(attr);
    }
  }
  // The last job has no separator after it, so it is finished here.
  finish();
  // Ascending id: jobs gathered as 12, 7, 9 come back as 7, 9, 12.
  std::sort(jobs.begin(), jobs.end(),
            [](const QueueActivity::Job& a, const QueueActivity::Job& b) { return a.id < b.id; });
  return jobs;
}

// True for a queue name that stands in a resource path as it is (no escaping needed).
bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
  });
}

}  // namespace

bool QueueActivity::Job::IsCommand() const {
  // A job counts as a command by its document format, or by a title of more than 8 characters that
  // starts with "Command_" or "command_"; the title "Command_" alone does not count.
  if (format == Printer::kCommandFormat) return true;
  // Command titles start with "Command_" ("command_PopupJnData" too).
  return name.size() > 8 &&
         (name.compare(0, 8, "Command_") == 0 || name.compare(0, 8, "command_") == 0);
}

std::vector<QueueActivity::Job> QueueActivity::ProcessingJobs(const Printer& printer,
                                                              std::string* error) {
  // Jobs that are processing now, whoever sent them.
  return GetJobs(printer, "processing", /*mine=*/false, error);
}

std::vector<QueueActivity::Job> QueueActivity::OwnUnfinishedJobs(const Printer& printer,
                                                                 std::string* error) {
  // Jobs of this user that are not finished (pending, held, processing or stopped).
  return GetJobs(printer, "not-completed", /*mine=*/true, error);
}

std::optional<std::time_t> QueueActivity::PPDChangedTime(const Printer& printer) {
  // The name goes into the resource path unescaped, so only plain names are asked; any failure
  // below also gives nullopt.
  if (!PlainName(printer.Name())) return std::nullopt;
  // The connection waits up to 5000 ms, and a HEAD request reads the Last-Modified header without
  // fetching the file.
  std::unique_ptr<http_t, HttpCloser> http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                                        cupsEncryption(), /*blocking=*/1,
                                                        /*msec=*/5000, nullptr));
  if (!http) return std::nullopt;
  const std::string resource = "/printers/" + printer.Name() + ".ppd";
  httpClearFields(http.get());
  if (httpHead(http.get(), resource.c_str()) != 0) return std::nullopt;
  http_status_t status;
  // Interim 100 Continue replies are read past until the final status arrives.
  while ((status = httpUpdate(http.get())) == HTTP_STATUS_CONTINUE) {
  }
  if (status != HTTP_STATUS_OK) return std::nullopt;
  const char* modified = httpGetField(http.get(), HTTP_FIELD_LAST_MODIFIED);
  if (modified == nullptr || *modified == '\0') return std::nullopt;
  const std::time_t when = httpGetDateTime(modified);
  // A date that does not parse to a positive time counts as unknown.
  if (when <= 0) return std::nullopt;
  return when;
}

}  // namespace quill
