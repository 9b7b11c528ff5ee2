// isJobComple and WaitForCommandJob: the wait for a command job, and WhyCommandJobWaits, what holds
// one up (declared in SpoolerCommands.h). Kept apart from the rest of the channel because they are
// the pieces that ask the spooler. Their diagnostics go through the panel's log (QUILL_LOG), not
// to standard error: a command that waits, such as `quill address --set`, prints only its answer.
#include <chrono>
#include <filesystem>

#include "foundation/ProcessGlobals.h"
#include "platform/Log.h"
#include "platform/Printer.h"
#include "platform/QueueActivity.h"
#include "server/SpoolerCommands.h"

namespace quill {
namespace {

// The PPD copy that isJobComple fetched last; removed when a newer one replaces it and at exit.
class FetchedPPD {
 public:
  ~FetchedPPD() { Remove(); }
  void Replace(std::string path) {
    Remove();
    path_ = std::move(path);
  }

 private:
  void Remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
  }
  std::string path_;
};

FetchedPPD& fetched_ppd() {
  static FetchedPPD fetched;
  return fetched;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kJobRounds = 360;
constexpr double kJobRoundMs = 100;
constexpr double kSettleMs = 700;
constexpr int kJobPending = 3;
constexpr int kJobHeld = 4;
constexpr int kJobStopped = 6;  // the filter refused the command
constexpr int kJobCanceled = 7;
constexpr int kJobAborted = 8;

// What holds command job `jobId`, whose state was just asked (`jobState`).
CommandJobHold HoldOfJob(const Printer& printer, int jobId, int jobState) {
  if (jobState == kJobHeld) return {0, "the spooler holds command job " + std::to_string(jobId)};
  if (jobState != kJobPending) return {};
  const int queue_state = printer.State();
  if (queue_state == Printer::kStateStopped) {
    const std::string message = printer.StateMessage();
    return {0, "the queue is stopped" + (message.empty() ? std::string() : " (" + message + ")")};
  }
  if (queue_state != Printer::kStateProcessing) return {};  // idle: the job is about to start
  for (const QueueActivity::Job& job : QueueActivity::ProcessingJobs(printer)) {
    if (job.id == jobId) return {};  // it runs now
    if (job.IsCommand()) continue;   // another command ends within moments
    // A job the policy shows by its id alone is taken for a print job, which it nearly always is.
    const bool shown = !job.name.empty() || !job.format.empty();
    return {job.id, std::string("the queue is busy with ") + (shown ? "print job " : "job ") +
                        std::to_string(job.id)};
  }
  return {};
}

}  // namespace

CommandJobHold WhyCommandJobWaits(const Printer& printer, int jobId) {
  if (jobId <= 0) return {};
  return HoldOfJob(printer, jobId, printer.JobState(jobId));
}

std::optional<HeldCommand> FindHeldCommand(const Printer& printer, std::string_view titlePrefix) {
  for (const QueueActivity::Job& job : QueueActivity::OwnUnfinishedJobs(printer)) {
    if (job.name.compare(0, titlePrefix.size(), titlePrefix) != 0) continue;
    CommandJobHold hold = HoldOfJob(printer, job.id, job.state);
    if (hold) return HeldCommand{job.id, std::move(hold)};
  }
  return std::nullopt;
}

CommandJobWait WaitForCommandJob(const Printer& printer, int jobId, const char* title,
                                 bool leaveWhenHeld) {
  const auto start = std::chrono::steady_clock::now();
  const char* wanted = title != nullptr ? title : "";
  CommandJobWait result;
  int state = 0;
  bool ended = false;
  for (int tries = kJobRounds; jobId > 0 && tries > 0; --tries) {
    const auto asked = std::chrono::steady_clock::now();
    std::string error;
    state = printer.JobState(jobId, &error);
    PanelLog("isJobComple: (%s) elapsed=%lf", "JobState", SecondsSince(asked));
    PanelLog("isJobComple: try=%d id=%d, c=%s, j=%s, s=%d", tries, jobId, wanted, wanted, state);
    if (state == Printer::kJobCompleted) {
      PanelLog("isJobComple: try=%d, dest=%s", tries, printer.Name().c_str());
      result.completed = true;
      break;
    }
    if (state == kJobStopped || state == kJobCanceled || state == kJobAborted) {
      ended = true;
      break;
    }
    if (state == 0 && !error.empty()) {
      PanelLog("isJobComple: %s", error.c_str());
    }
    if (leaveWhenHeld) {
      result.heldBy = HoldOfJob(printer, jobId, state);
      if (result.heldBy) {
        PanelLog("isJobComple: %s; not waiting", result.heldBy.text.c_str());
        return result;
      }
    }
    if (tries > 1) SpoolerWaits::Sleep(kJobRoundMs);
  }
  PanelLog("isJobComple: (%s) elapsed=%lf", "JobStatusCheck", SecondsSince(start));
  if (!result.completed && !ended && jobId > 0) {
    // The rounds are over: say what held the job, rather than leave a bare time-out.
    result.heldBy = HoldOfJob(printer, jobId, state);
    if (result.heldBy) PanelLog("isJobComple: %s", result.heldBy.text.c_str());
  }

  if (result.completed) {
    PanelLog("isJobComple: numdests=%d", printer.Exists() ? 1 : 0);
    std::string error;
    std::string ppd = printer.CopyPPD(&error);
    if (!ppd.empty()) {
      PanelLog("isJobComple: new PPD=%s", ppd.c_str());
      Globals().currentPPDPath = ppd;
      fetched_ppd().Replace(ppd);
    } else {
      PanelLog("isJobComple: no PPD: %s", error.c_str());
    }
    SpoolerWaits::Sleep(kSettleMs);
  }
  PanelLog("isJobComple: (%s) elapsed=%lf", "isJobComple", SecondsSince(start));
  return result;
}

}  // namespace quill

bool isJobComple(const quill::Printer& printer, int jobId, const char* title) {
  return quill::WaitForCommandJob(printer, jobId, title, /*leaveWhenHeld=*/false).completed;
}
