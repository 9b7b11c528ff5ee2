// SpoolerCommands: the command jobs the panel sends to the spooler-side filter, the files the
// filter answers with under the cache folder, and the wait for a command job to complete.
//
// A command is one job of type application/vnd.cups-command on the queue, titled with the command
// name (sometimes followed by a fresh identifier), whose document is the command's text. Fields
// inside a text are joined by kCommandDelimiter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

class Printer;

// Command titles.
inline constexpr char kCommandLocaleCode[] = "Command_LocaleCode";
inline constexpr char kCommandUpdateCommands[] = "Command_UpdateCommands";
inline constexpr char kCommandDeleteUpdateFiles[] = "Command_DeleteUpdateFiles";
inline constexpr char kCommandPrinterLocalPresets[] = "Command_PRINTERLOCALPRESETS";
inline constexpr char kCommandWritePresetData[] = "Command_WritePresetData";  // + identifier
inline constexpr char kCommandPSTempFileName[] = "Command_PSTempFileName";
inline constexpr char kCommandWritePSTemp[] = "Command_WritePSTemp";
inline constexpr char kCommandPSKRDestination[] = "Command_PSKRDestination";
inline constexpr char kCommandKRTPrefs[] = "Command_KRTPrefs";  // + identifier
inline constexpr char kCommandPopupJnData[] = "command_PopupJnData";

// Separator of the fields of a command text.
inline constexpr char kCommandDelimiter[] = "::DELIMIT::";

// The folder of the filter's answer files, as the system names it (resolved under Paths' root).
inline constexpr char kCacheFolder[] = "/Library/Caches/KRT/";
// Written by the filter when it cannot reach the print server; %s is the request's identifier.
inline constexpr char kConnectionErrorFileFormat[] = "ConnectionErrorInfoFile%s.txt";
// When present, waits for an answer file never time out.
inline constexpr char kTimeoutOverrideFile[] = "krt_timeout_override.txt";

// A fresh identifier: a random (version 4) UUID in upper-case hex, "8-4-4-4-12".
[[nodiscard]] std::string NewCommandIdentifier();

// The cache folder under the root, with a trailing slash.
[[nodiscard]] std::string CacheFolder();

// True when `name` can name a file directly inside the cache folder: not empty, no '/', no NUL or
// other control character, and neither "." nor "..".
[[nodiscard]] bool IsCacheFileName(std::string_view name);

// The full path of a file a command names, confined to the cache folder: a plain file name is
// taken inside the folder; an absolute path is accepted only when it lies directly in the folder
// (as the system names it, or resolved under the root). Nothing for anything else: "../", other
// folders, NUL bytes.
[[nodiscard]] std::optional<std::string> ConfinedCachePath(std::string_view nameOrPath);

// The connection-error file of request `identifier`; nothing when the identifier cannot be part
// of a file name (see IsCacheFileName).
[[nodiscard]] std::optional<std::string> ConnectionErrorFilePath(std::string_view identifier);

// The polling waits of the spooler channel keep their limits (number of checks and sleeps); one
// test-only setting scales every sleep by the same factor so that a test of a time-out runs
// quickly. The factor comes from SetTimeScale, else from the environment variable
// QUILL_TEST_WAIT_SCALE (a positive number), else 1.
class SpoolerWaits {
 public:
  static constexpr const char* kScaleVariable = "QUILL_TEST_WAIT_SCALE";
  [[nodiscard]] static double TimeScale();
  static void SetTimeScale(double scale);
  // Forgets a factor set by SetTimeScale.
  static void ResetTimeScale();
  // Sleeps `milliseconds` times the factor.
  static void Sleep(double milliseconds);
};

}  // namespace quill

// Waits for command job `jobId` (titled `title`) on `printer` to reach the completed state: up to
// 360 rounds 100 ms apart, asking the job's state directly (so the cost does not depend on the
// queue's job history). Diagnostics go to the panel's log ("isJobComple: ..."). A job that is
// stopped (the filter refused it), cancelled or aborted ends the wait at once. On completion the
// queue's PPD is fetched anew and made the current PPD path (so that blocks the filter just
// stored are read), the copy fetched before it by this function is removed, and the function
// sleeps 700 ms. False when `jobId` is not positive, the job did not complete in the rounds, or
// it ended otherwise; when the rounds end with the job held behind a print job or in a stopped
// queue, the log says so.
bool isJobComple(const quill::Printer& printer, int jobId, const char* title);

namespace quill {

// What keeps a command job from running for longer than its turn takes: a print job that the queue
// is processing ahead of it, a stopped queue, or a hold on the command job itself.
struct CommandJobHold {
  int printJob = 0;  // the job the queue is processing ahead of the command; 0 for the other causes
  std::string text;  // "the queue is busy with print job 12", "the queue is stopped (Paused)",
                     // "the spooler holds command job 14"; "" when nothing holds the job
  explicit operator bool() const { return !text.empty(); }
};

// Why command job `jobId` of `printer` has not run yet. Empty when it is not waiting (it runs or
// has ended), when it only waits for its turn (the queue is idle or runs another command job,
// which ends within moments), or when the spooler cannot be asked. A job ahead whose kind the
// spooler does not show (another user's, under a private policy) counts as a print job: it is
// named "job N" then. One to three requests to the spooler.
[[nodiscard]] CommandJobHold WhyCommandJobWaits(const Printer& printer, int jobId);

// One of this user's command jobs that something holds.
struct HeldCommand {
  int jobId = 0;
  CommandJobHold hold;
};
// The first of this user's unfinished command jobs of `printer` whose title starts with
// `titlePrefix` and that something holds (WhyCommandJobWaits): a change sent earlier that the
// filter has not made yet. Nothing when there is none or the spooler cannot be asked.
[[nodiscard]] std::optional<HeldCommand> FindHeldCommand(const Printer& printer,
                                                         std::string_view titlePrefix);

// How WaitForCommandJob ended.
struct CommandJobWait {
  bool completed = false;
  // Set when the wait ended with the job not completed and something holding it (see
  // WhyCommandJobWaits): the job stays queued and runs once that is over.
  CommandJobHold heldBy;
};

// isJobComple's wait (the same rounds, log lines and handling of a completed job). With
// `leaveWhenHeld` it returns at the first round that finds the job held (behind a print job, in a
// stopped queue), so that a caller with something to show meanwhile does not wait behind a print
// job; without it, it waits out the rounds and then says what held the job, if anything.
[[nodiscard]] CommandJobWait WaitForCommandJob(const Printer& printer, int jobId, const char* title,
                                               bool leaveWhenHeld);

}  // namespace quill
