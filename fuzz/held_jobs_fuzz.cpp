// What `quill jobs` reads from outside: the spooler's answers about jobs (IPP messages, whose job
// attributes become option text that the queue's PPD is set from) and the marks the filter leaves
// for held jobs. The first byte picks the reader; the rest is its input.
//
// Checked: a job read has an id; options and values stay within their bounds; the option text of
// a job's options gives every value back as it is (no value carries an option of its own); a
// mark's reason is at most kMaxHeldReason bytes of whole UTF-8 characters without a control
// character.
#include <cups/cups.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/HeldJob.h"
#include "platform/SpoolerJobs.h"

namespace {

void CheckOptionText(const quill::SpoolerJob& job) {
  const std::string text = quill::SpoolerJobs::OptionText(job.options);
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  // Each name that was written gives back the last value written under it (names match in any
  // letter case, as libcups matches them).
  for (size_t i = 0; i < job.options.size(); ++i) {
    const auto& [name, value] = job.options[i];
    if (quill::SpoolerJobs::OptionText({job.options[i]}).empty()) continue;
    const std::string* last = &value;
    for (size_t k = i + 1; k < job.options.size(); ++k) {
      if (strcasecmp(job.options[k].first.c_str(), name.c_str()) == 0 &&
          !quill::SpoolerJobs::OptionText({job.options[k]}).empty()) {
        last = &job.options[k].second;
      }
    }
    const char* got = cupsGetOption(name.c_str(), count, parsed);
    if (got == nullptr || *last != got) std::abort();
  }
  // Nothing but the written names.
  for (int i = 0; i < count; ++i) {
    bool known = false;
    for (const auto& [name, value] : job.options)
      known |= strcasecmp(name.c_str(), parsed[i].name) == 0;
    if (!known) std::abort();
  }
  cupsFreeOptions(count, parsed);
}

void CheckReason(std::string_view bytes) {
  const std::string line = quill::HeldReasonLine(bytes);
  if (line.size() > quill::kMaxHeldReason) std::abort();
  for (size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7f) std::abort();
    size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    if (c >= 0x80 && c < 0xc2) std::abort();
    if (i + length > line.size()) std::abort();
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xc0) != 0x80) std::abort();
    }
    i += length;
  }
  // A line read again is the same line.
  if (quill::HeldReasonLine(line) != line) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    CheckReason(input);
    return 0;
  }
  const std::vector<quill::SpoolerJob> jobs = quill::SpoolerJobs::FromMessage(input);
  if (jobs.size() > quill::SpoolerJobs::kMaxJobs) std::abort();
  for (const quill::SpoolerJob& job : jobs) {
    if (job.id <= 0 || job.options.size() > quill::SpoolerJobs::kMaxOptionsPerJob) std::abort();
    for (const auto& [name, value] : job.options) {
      if (value.size() > quill::SpoolerJobs::kMaxValueBytes ||
          value.find('\0') != std::string::npos) {
        std::abort();
      }
    }
    CheckOptionText(job);
  }
  return 0;
}
