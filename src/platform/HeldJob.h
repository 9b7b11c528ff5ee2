// HeldJob: how the filter tells the quill backend that a print job must wait for its owner.
//
// A job that cannot print as it is (a required job note is missing, or one is refused) must
// neither print nor be lost, and only a backend can hold a job in CUPS. The filter writes the
// reason into a file named by the job id in the held-jobs folder and sends nothing on; the quill
// backend, which runs next for the same job, finds the file, removes it, and holds the job with
// the reason as its state message. Both run as the same user; the folder lies in the filter's
// cache folder.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// The held-jobs folder, as the system names it (resolve with Paths), and its part below the
// cache folder.
inline constexpr char kHeldJobsFolder[] = "/Library/Caches/KRT/.quill-cqf/held";
inline constexpr char kHeldJobsBelowCache[] = ".quill-cqf/held";
// The longest reason kept.
inline constexpr size_t kMaxHeldReason = 2048;
// The job state reason a held job gets.
inline constexpr char kHeldJobReason[] = "account-info-needed";

// True for a job id as cupsd gives it: 1 to 10 digits.
inline bool IsJobId(std::string_view id) {
  if (id.empty() || id.size() > 10) return false;
  for (const char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace quill
