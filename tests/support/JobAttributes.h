// JobAttributes: what the spooler holds of a job, as text, for tests that check what a job
// carries.
#pragma once

#include <cups/cups.h>

#include <map>
#include <string>

namespace quill::testing {

// The attributes of job `job` on the default server as text (ippAttributeString), asked as the
// calling user; empty when the job is unknown.
inline std::map<std::string, std::string> JobAttributes(int job) {
  std::map<std::string, std::string> attributes;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr;
       a = ippNextAttribute(response)) {
    if (ippGetName(a) == nullptr) continue;
    char value[1024];
    ippAttributeString(a, value, sizeof value);
    attributes[ippGetName(a)] = value;
  }
  ippDelete(response);
  return attributes;
}

}  // namespace quill::testing
