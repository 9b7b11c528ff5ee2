// SpoolerJobs: print jobs as their owner sees them in the spooler, and what the owner may do to
// one (set its attributes, release it, cancel it).
//
// Every call asks the CUPS server that libcups' defaults name (CUPS_SERVER, cupsSetServer) as the
// user cupsUser() names. The spooler decides what it shows: under a queue's private policy another
// user's job comes without its owner's name and option values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill {

// One job, as the spooler describes it.
struct SpoolerJob {
  int id = 0;                 // job-id
  int state = 0;              // job-state (SpoolerJobs::kPending ... kCompleted); 0 when not given
  std::string queue;          // the queue's name, from job-printer-uri
  std::string user;           // job-originating-user-name; "" when the spooler hides it
  std::string title;          // job-name
  long long processedAt = 0;  // time-at-processing (seconds since the epoch); 0 when it never ran
  // The job's other attributes as CUPS option text gives them to filters: the name, and the values
  // joined by commas (integers in decimal, booleans "true"/"false", enums by keyword, ranges as
  // "LOW-HIGH"). Values of other kinds (collections, no value) are left out.
  std::vector<std::pair<std::string, std::string>> options;
};

class SpoolerJobs {
 public:
  // IPP job-state values.
  static constexpr int kPending = 3;
  static constexpr int kHeld = 4;
  static constexpr int kProcessing = 5;
  static constexpr int kStopped = 6;
  static constexpr int kCanceled = 7;
  static constexpr int kAborted = 8;
  static constexpr int kCompleted = 9;

  // Bounds on what FromMessage keeps of one answer.
  static constexpr size_t kMaxJobs = 100000;
  static constexpr size_t kMaxOptionsPerJob = 1000;
  static constexpr size_t kMaxValueBytes = 64 * 1024;

  // The user the spooler is asked as (cupsUser(): CUPS_USER, else the process's user), whose jobs
  // are "mine".
  [[nodiscard]] static std::string User();

  // The jobs of `user` that have not ended (pending, held, processing, stopped), on `queue`, or on
  // every queue when `queue` is empty, with id, state, queue, user, title and processedAt (no
  // options). The spooler is asked for those jobs alone, so the answer does not grow with the
  // queues' job history. Nullopt with a one-line reason in *error when the spooler cannot be asked
  // or refuses (an unknown queue: "no queue named QUEUE").
  [[nodiscard]] static std::optional<std::vector<SpoolerJob>> Unfinished(const std::string& user,
                                                                         const std::string& queue,
                                                                         std::string* error);

  enum class Lookup {
    kFound,
    kNoSuchJob,  // the spooler knows no job of that id (never was, or gone from its history)
    kFailed,     // the spooler cannot be reached or refused; *error says why
  };
  // Job `id` with every attribute the spooler shows this user.
  [[nodiscard]] static Lookup Job(int id, SpoolerJob* job, std::string* error);

  // Sets the job attributes `attributes` (name, text value) of job `id` (Set-Job-Attributes); a
  // value replaces the attribute's values. False with a one-line reason in *error.
  [[nodiscard]] static bool SetAttributes(
      int id, const std::vector<std::pair<std::string, std::string>>& attributes,
      std::string* error);
  // Releases held job `id` (Release-Job). False with a one-line reason in *error.
  [[nodiscard]] static bool Release(int id, std::string* error);
  // Cancels job `id` (Cancel-Job). False with a one-line reason in *error.
  [[nodiscard]] static bool Cancel(int id, std::string* error);

  // `options` as CUPS option text ("name='value' ..."), each value quoted so that cupsParseOptions
  // gives every value back as it is, whatever quotes, blanks or backslashes it holds. An option
  // whose name has a blank, a control character, "=", a quote, a backslash or a brace is left out.
  [[nodiscard]] static std::string OptionText(
      const std::vector<std::pair<std::string, std::string>>& options);

  // The jobs of the job groups of an encoded IPP message (as the spooler sends it), in order; a
  // group without a job id is left out. Nothing when the bytes are not an IPP message. At most
  // kMaxJobs jobs, kMaxOptionsPerJob options a job and values of kMaxValueBytes are kept.
  [[nodiscard]] static std::vector<SpoolerJob> FromMessage(std::string_view message);
};

}  // namespace quill
