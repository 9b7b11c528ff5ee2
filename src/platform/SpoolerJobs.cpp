/*
 * Talks IPP to the default CUPS server about one user's jobs and keeps no state between calls.
 * Unfinished and Job send Get-Jobs or Get-Job-Attributes and turn the answer into SpoolerJob
 * values through JobsOf. JobsOf walks the job groups of a response and lets Take sort each
 * attribute into a field or into options. FromMessage reaches the same JobsOf from bytes already
 * in memory, through ReadMessage. SetAttributes, Release and Cancel build a job-addressed request
 * with JobRequest and hand it to Perform.
 */
#include "platform/SpoolerJobs.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/IppRequest.h"

namespace quill {
namespace {

using IppPtr = ipp::Ptr;
using ipp::LastError;
using ipp::LocalURI;
using ipp::Succeeded;

// Builds a request that names the job by its URI under /jobs/ on the local server, asked as
// cupsUser(); id 42 gives the resource "/jobs/42". The caller adds any further attributes and then
// sends it.
ipp_t* JobRequest(ipp_op_t operation, int id) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               LocalURI("/jobs/" + std::to_string(id)).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// Sends `request` (taken); true when the spooler carried it out, else the reason in *error.
bool Perform(ipp_t* request, const char* what, int id, std::string* error) {
  // cupsDoRequest frees the request whether or not it succeeds, so the caller must not touch
  // `request` after this call. A response alone is not enough: the status must also say the
  // operation succeeded.
  const IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
  if (response && Succeeded()) return true;
  *error = std::string("cannot ") + what + " job " + std::to_string(id) + ": " + LastError();
  return false;
}

// The queue's name in a job-printer-uri ("ipp://host:631/printers/office" gives "office").
std::string QueueOf(const char* uri) {
  char scheme[32];
  char userpass[256];
  char host[256];
  char resource[1024];
  int port = 0;
  // A null URI or one that httpSeparateURI cannot split gives "", so the job's queue is left
  // empty.
  if (uri == nullptr ||
      httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    return {};
  }
  const char* slash = std::strrchr(resource, '/');
  // The part after the last slash is the name; a resource without a slash is returned whole.
  return slash != nullptr ? slash + 1 : resource;
}

// One value of `attr` as CUPS gives it to filters; nullopt for a kind that has no such form.
std::optional<std::string> ValueText(ipp_attribute_t* attr, int index) {
  // Each value kind becomes the text CUPS option strings use; any kind not listed here makes the
  // whole attribute be dropped by AttributeText.
  switch (ippGetValueTag(attr)) {
    case IPP_TAG_INTEGER:
      return std::to_string(ippGetInteger(attr, index));
    case IPP_TAG_BOOLEAN:
      return ippGetBoolean(attr, index) ? "true" : "false";
    case IPP_TAG_ENUM: {
      const char* name = ippGetName(attr);
      // The attribute's own name picks the keyword table, so job-state with value 5 gives
      // "processing".
      return ippEnumString(name != nullptr ? name : "", ippGetInteger(attr, index));
    }
    case IPP_TAG_RANGE: {
      int upper = 0;
      const int lower = ippGetRange(attr, index, &upper);
      // A range 1..5 gives "1-5".
      return std::to_string(lower) + "-" + std::to_string(upper);
    }
    case IPP_TAG_RESOLUTION: {
      ipp_res_t units = IPP_RES_PER_INCH;
      int y = 0;
      const int x = ippGetResolution(attr, index, &y, &units);
      // 600 by 600 per inch gives "600x600dpi"; every unit other than per inch is written as dpcm.
      return std::to_string(x) + "x" + std::to_string(y) +
             (units == IPP_RES_PER_INCH ? "dpi" : "dpcm");
    }
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG:
    case IPP_TAG_KEYWORD:
    case IPP_TAG_URI:
    case IPP_TAG_URISCHEME:
    case IPP_TAG_CHARSET:
    case IPP_TAG_LANGUAGE:
    case IPP_TAG_MIMETYPE: {
      const char* text = ippGetString(attr, index, nullptr);
      if (text == nullptr) return std::nullopt;
      // strnlen stops at kMaxValueBytes, so a longer string is cut there rather than read in full.
      return std::string(text, strnlen(text, SpoolerJobs::kMaxValueBytes));
    }
    default:
      return std::nullopt;
  }
}

// Every value of `attr` joined by commas; nullopt when one has no text form.
std::optional<std::string> AttributeText(ipp_attribute_t* attr) {
  std::string text;
  // With the values "a", "b" and "c" the result is "a,b,c". Once the joined text grows past
  // kMaxValueBytes, the whole attribute is dropped rather than cut.
  for (int i = 0; i < ippGetCount(attr); ++i) {
    const std::optional<std::string> value = ValueText(attr, i);
    if (!value) return std::nullopt;
    if (i > 0) text += ',';
    text += *value;
    if (text.size() > SpoolerJobs::kMaxValueBytes) return std::nullopt;
  }
  return text;
}

// The first value of a text attribute, cut to kMaxValueBytes.
std::string StringOf(ipp_attribute_t* attr) {
  const char* text = ippGetString(attr, 0, nullptr);
  // A missing string gives "" rather than null, so a field set from it is never left unset.
  return text != nullptr ? std::string(text, strnlen(text, SpoolerJobs::kMaxValueBytes)) : "";
}

// Takes `attr` into `job`: the fields it has, else the options.
void Take(ipp_attribute_t* attr, SpoolerJob& job) {
  const char* name = ippGetName(attr);
  const ipp_tag_t tag = ippGetValueTag(attr);
  // `name` cannot be null here, because JobsOf passes only named attributes.
  const std::string_view key = name;
  // A known field is taken only with the expected value tag and exactly one value. Otherwise the
  // field keeps its default, and the attribute is not moved into options either.
  const auto single = [&](ipp_tag_t wanted) { return tag == wanted && ippGetCount(attr) == 1; };
  if (key == "job-id") {
    if (single(IPP_TAG_INTEGER)) job.id = ippGetInteger(attr, 0);
  } else if (key == "job-state") {
    if (single(IPP_TAG_ENUM)) job.state = ippGetInteger(attr, 0);
  } else if (key == "job-printer-uri") {
    if (single(IPP_TAG_URI)) job.queue = QueueOf(ippGetString(attr, 0, nullptr));
  } else if (key == "job-originating-user-name") {
    if (single(IPP_TAG_NAME) || single(IPP_TAG_NAMELANG)) job.user = StringOf(attr);
  } else if (key == "job-name") {
    if (single(IPP_TAG_NAME) || single(IPP_TAG_NAMELANG)) job.title = StringOf(attr);
  } else if (key == "time-at-processing") {
    if (single(IPP_TAG_INTEGER)) job.processedAt = ippGetInteger(attr, 0);
  } else if (job.options.size() < SpoolerJobs::kMaxOptionsPerJob) {
    if (std::optional<std::string> text = AttributeText(attr)) {
      job.options.emplace_back(key, std::move(*text));
    }
  }
}

std::vector<SpoolerJob> JobsOf(ipp_t* response) {
  // A null response gives no jobs.
  std::vector<SpoolerJob> jobs;
  if (response == nullptr) return jobs;
  std::optional<SpoolerJob> current;
  const auto finish = [&]() {
    // A group without a positive job-id is dropped. Past kMaxJobs, groups are still read but not
    // kept.
    if (current && current->id > 0 && jobs.size() < SpoolerJobs::kMaxJobs) {
      jobs.push_back(std::move(*current));
    }
    current.reset();
  };
  for (ipp_attribute_t* attr = ippFirstAttribute(response); attr != nullptr;
       attr = ippNextAttribute(response)) {
    // Groups are separated by an attribute without a name, and each job is one group.
    if (ippGetName(attr) == nullptr || ippGetGroupTag(attr) != IPP_TAG_JOB) {
      finish();
      continue;
    }
    // A group opens a job at its first named attribute.
    if (!current) current.emplace();
    Take(attr, *current);
  }
  // The last group has no separator after it, so it is closed here.
  finish();
  return jobs;
}

// Reads an encoded message from memory for ippReadIO.
struct MessageReader {
  std::string_view rest;
};

ssize_t ReadMessage(void* context, ipp_uchar_t* buffer, size_t size) {
  auto* reader = static_cast<MessageReader*>(context);
  // Hands out at most `size` bytes per call and returns 0 once the text is used up, which
  // ippReadIO sees as the end of the data.
  const size_t count = std::min(size, reader->rest.size());
  std::memcpy(buffer, reader->rest.data(), count);
  reader->rest.remove_prefix(count);
  return static_cast<ssize_t>(count);
}

}  // namespace

std::string SpoolerJobs::User() { return cupsUser(); }

std::optional<std::vector<SpoolerJob>> SpoolerJobs::Unfinished(const std::string& user,
                                                               const std::string& queue,
                                                               std::string* error) {
  static const char* const kWanted[] = {"job-id",          "job-state",
                                        "job-printer-uri", "job-originating-user-name",
                                        "job-name",        "time-at-processing"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               LocalURI(queue.empty() ? "/" : "/printers/" + queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               user.c_str());
  // my-jobs, together with requesting-user-name, limits the answer to `user`'s jobs, and
  // which-jobs=not-completed leaves out ended ones.
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  if (!response || !Succeeded()) {
    *error = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && !queue.empty()
                 ? "no queue named " + queue
                 : "cannot ask the spooler for the jobs: " + LastError();
    return std::nullopt;
  }
  return JobsOf(response.get());
}

SpoolerJobs::Lookup SpoolerJobs::Job(int id, SpoolerJob* job, std::string* error) {
  // An id of zero or less is reported as unknown without asking the spooler.
  if (id <= 0) return Lookup::kNoSuchJob;
  ipp_t* request = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  const IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  // The status is checked before the response, so a job the spooler does not know is reported as
  // kNoSuchJob rather than kFailed.
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return Lookup::kNoSuchJob;
  if (!response || !Succeeded()) {
    *error = "cannot ask the spooler for job " + std::to_string(id) + ": " + LastError();
    return Lookup::kFailed;
  }
  std::vector<SpoolerJob> jobs = JobsOf(response.get());
  // The answer must hold a job group with the asked id; anything else counts as no such job.
  if (jobs.empty() || jobs.front().id != id) return Lookup::kNoSuchJob;
  *job = std::move(jobs.front());
  return Lookup::kFound;
}

bool SpoolerJobs::SetAttributes(int id,
                                const std::vector<std::pair<std::string, std::string>>& attributes,
                                std::string* error) {
  ipp_t* request = JobRequest(IPP_OP_SET_JOB_ATTRIBUTES, id);
  for (const auto& [name, value] : attributes) {
    // Each pair becomes a name-typed job attribute, whatever the attribute is; a name given twice
    // is added twice.
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, name.c_str(), nullptr, value.c_str());
  }
  return Perform(request, "change", id, error);
}

bool SpoolerJobs::Release(int id, std::string* error) {
  return Perform(JobRequest(IPP_OP_RELEASE_JOB, id), "release", id, error);
}

bool SpoolerJobs::Cancel(int id, std::string* error) {
  return Perform(JobRequest(IPP_OP_CANCEL_JOB, id), "cancel", id, error);
}

std::string SpoolerJobs::OptionText(
    const std::vector<std::pair<std::string, std::string>>& options) {
  std::string text;
  for (const auto& [name, value] : options) {
    const bool plain = !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
      return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f ||
             std::strchr("='\"\\{}", c) != nullptr;
    });
    if (!plain) continue;
    text += (text.empty() ? "" : " ") + name + "='";
    for (const char c : value) {
      // Only quotes and backslashes are escaped. The options media=A4 and note=it's give:
      // media='A4' note='it\'s'.
      if (c == '\'' || c == '\\') text += '\\';
      text += c;
    }
    text += '\'';
  }
  return text;
}

std::vector<SpoolerJob> SpoolerJobs::FromMessage(std::string_view message) {
  MessageReader reader{message};
  const IppPtr ipp(ippNew());
  // Blocking: the whole message is there, so one call reads it or fails.
  if (ippReadIO(&reader, ReadMessage, 1, nullptr, ipp.get()) != IPP_STATE_DATA) return {};
  return JobsOf(ipp.get());
}

}  // namespace quill
