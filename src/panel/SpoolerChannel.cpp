/*
 * Runs the panel's side of the exchange with the spooler-side filter: it sends command jobs
 * through the current printer of the print session, polls the filesystem with fixed sleeps for the
 * filter's answer and error files, and loads the two-way data text for the job-properties bridge.
 * File paths come from fillPDEInstallPath and then fillBidiFilePaths, so those must run before the
 * reads; RefreshBidiData builds the paths itself when they are empty. RefreshBidiData leaves its
 * outcome in launchRead_, which the next launchFullProperties consumes once. The request
 * identifier and the previous launch address are process-wide statics shared by every instance.
 */
#include "panel/SpoolerChannel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "panel/DataAge.h"
#include "panel/UI_Panel.h"
#include "platform/Alert.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrintSession.h"
#include "platform/Printer.h"
#include "ppddata/CupsPPD.h"
#include "server/CFileHdlr.h"
#include "server/SpoolerCommands.h"

namespace quill {
namespace {

// Limits of the waits: sleeps in milliseconds and numbers of checks.
constexpr double kAnswerSleepMs = 300;
// With 300 ms sleeps, elapsed first exceeds 35 after about 117 sleeps (117 × 0.3 = 35.1 s).
constexpr double kAnswerLimitSeconds = 35;
constexpr double kBusySleepMs = 100;
constexpr int kBusyChecks = 180;
constexpr double kBidiSleepMs = 50;
// readBidiData sleeps at most 500 times before the 501st failed check, about 25 s at 50 ms.
constexpr int kDataFileChecks = 501;
// Up to 61 sleeps of 50 ms (about 3 s); the load then goes on even if the marker is still there.
constexpr int kMarkerChecks = 61;
// 41 opens with 40 sleeps between them, about 2 s.
constexpr int kOpenAttempts = 41;
constexpr int kAccessChecks = 101;
// Longest folder kept by fillPDEInstallPath; longer ones are cut to this length before the
// directory check.
constexpr std::size_t kPathLimit = 255;

// An empty path is false without calling stat.
bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// True when `path` opens for reading; the file is closed again at once.
bool Readable(const std::string& path) {
  // unique_ptr does not call its deleter on a null pointer, so a failed fopen never reaches
  // fclose.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  return file != nullptr;
}

// Function-local static shared by every SpoolerChannel in the process; it starts empty and is
// filled on first use by RequestIdentifier.
std::string& request_identifier() {
  static std::string identifier;
  return identifier;
}

// Updated only by launches with two-way communication on.
std::string& previous_address() {
  static std::string address;
  return address;
}

// A null `error` means the caller wants no reason.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Fields are joined with kCommandDelimiter and the filter reads the result line by line, so a
// field holding either would shift the fields that follow it.
bool Sendable(std::string_view field) {
  return field.find(kCommandDelimiter) == std::string_view::npos &&
         field.find_first_of("\r\n") == std::string_view::npos;
}

// Identity of a file, to see that the filter replaced it.
struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  timespec modified{};
  off_t size = 0;
  // A missing file gives the default stamp, so two missing files compare equal; a rename by the
  // filter changes the inode even when size and time match.
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  // Any stat failure returns the default stamp with exists false.
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_ino, info.st_mtim, info.st_size};
}

// Seconds since `when` on the system clock.
double SecondsSince(const timespec& when) {
  // st_mtim is wall-clock time, so it is compared against system_clock rather than steady_clock.
  const auto then = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(when.tv_sec) + std::chrono::nanoseconds(when.tv_nsec)));
  return std::chrono::duration<double>(std::chrono::system_clock::now() - then).count();
}

}  // namespace

bool SpoolerChannel::getQueuePPDName(std::string_view ppdPath, std::string& name) {
  std::size_t slash = ppdPath.rfind('/');
  name = std::string(slash == std::string_view::npos ? ppdPath : ppdPath.substr(slash + 1));
  bool found = false;
  // The search restarts from the front after each erase, so a removal that forms a new ".ppd" is
  // removed too: "x.pp.ppdd" becomes "x.ppd", then "x".
  for (std::size_t at; (at = name.find(".ppd")) != std::string::npos;) {
    name.erase(at, 4);
    found = true;
  }
  if (name.size() > 255) name.resize(255);
  return found;
}

const std::string& SpoolerChannel::RequestIdentifier() {
  if (request_identifier().empty()) NewRequestIdentifier();
  return request_identifier();
}

void SpoolerChannel::NewRequestIdentifier() { request_identifier() = NewCommandIdentifier(); }

bool SpoolerChannel::sendUpdateCommandToCQFWithCommand(std::string_view command,
                                                       std::string_view info, std::string* error) {
  // Always names printerAddress_, whether or not two-way communication is on.
  return SendUpdate(command, printerAddress_, info, error);
}

bool SpoolerChannel::SendUpdate(std::string_view command, std::string_view address,
                                std::string_view info, std::string* error) {
  // Cleared before any early return, so after a failed send HoldOfLastCommand finds no job and
  // returns "".
  lastCommandJob_ = 0;
  const Printer* printer = PrintSession::Current().CurrentPrinter();
  if (printer == nullptr) {
    SetError(error, "no printer chosen");
    return false;
  }
  if (!Sendable(address) || !Sendable(sessionPPDPath_)) {
    SetError(error, "the printer address or PPD path holds a field separator or line break");
    return false;
  }
  // `info` follows the PPD path directly, with no delimiter added between them.
  std::string text = RequestIdentifier();
  text += kCommandDelimiter;
  text += address;
  text += kCommandDelimiter;
  text += sessionPPDPath_;
  text += info;
  Printer::SendResult sent = printer->SendCommand(text, command);
  if (!sent) {
    SetError(error, sent.error);
    return false;
  }
  lastCommandJob_ = sent.jobId;
  return true;
}

std::string SpoolerChannel::HoldOfLastCommand() const {
  const Printer* printer = PrintSession::Current().CurrentPrinter();
  if (printer == nullptr || lastCommandJob_ <= 0) return {};
  return WhyCommandJobWaits(*printer, lastCommandJob_).text;
}

bool SpoolerChannel::deleteFileCommandToCQF(std::string_view text, std::string* error) {
  // Check every name before anything is sent.
  std::string_view rest = text;
  // The whole text is validated first and then sent unchanged; one bad name stops the send
  // entirely.
  while (!rest.empty()) {
    std::size_t cut = rest.find(kCommandDelimiter);
    std::size_t line = rest.find('\n');
    std::size_t skip = std::char_traits<char>::length(kCommandDelimiter);
    // Splits at whichever comes first, delimiter or line feed: "a::DELIMIT::b\r\nc" yields "a",
    // "b" and "c".
    if (line < cut) {
      cut = line;
      skip = 1;
    }
    std::string_view name = rest.substr(0, cut);
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    // Empty names, such as those after a trailing line feed or doubled delimiters, are skipped
    // rather than refused.
    if (!name.empty() && !ConfinedCachePath(name)) {
      // The name in the message is cut at its first NUL so the text stays printable.
      SetError(error, "refused update file name outside the cache folder: " +
                          std::string(name.substr(0, name.find('\0'))));
      return false;
    }
    // With no separator left, the current piece was the last one and the loop ends.
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + skip);
  }
  const Printer* printer = PrintSession::Current().CurrentPrinter();
  if (printer == nullptr) {
    SetError(error, "no printer chosen");
    return false;
  }
  Printer::SendResult sent = printer->SendCommand(text, kCommandDeleteUpdateFiles);
  if (!sent) SetError(error, sent.error);
  return static_cast<bool>(sent);
}

int SpoolerChannel::WaitForFileToBeCreated(std::string_view identifier, std::string_view path) {
  std::optional<std::string> error_file = ConnectionErrorFilePath(identifier);
  // Without an error-file path there is nothing to wait against, so kNoFile comes back at once and
  // no alert is shown.
  if (!error_file) return kNoFile;
  const std::string expected(path);
  const std::string override_file = CacheFolder() + kTimeoutOverrideFile;
  double elapsed = 0;
  bool opened = false;
  bool timed_out = false;
  int result = kNoFile;
  for (;;) {
    bool error_seen = Exists(*error_file);
    // The error file is checked again after the target opened, so an error file that appeared
    // meanwhile still gives kNoFile.
    if (opened || error_seen) {
      result = error_seen ? kNoFile : kFileCreated;
      break;
    }
    opened = Readable(expected);
    if (opened) continue;  // answered at the top of the loop, without a further sleep
    // The override file is checked before each sleep, so creating it mid-wait stops the clock and
    // deleting it starts it again.
    bool no_limit = Exists(override_file);
    SpoolerWaits::Sleep(kAnswerSleepMs);
    if (!no_limit) elapsed += kAnswerSleepMs / 1000.0;
    if (elapsed > kAnswerLimitSeconds) {
      timed_out = true;
      break;
    }
  }
  // Only a time-out shows the alert; an error file returns quietly.
  if (timed_out && !Exists(override_file)) showBiDiError();
  return result;
}

void SpoolerChannel::showBiDiError() {
  AlertText text{
      "Two-Way Communication with the Quill controller cannot be established",
      "Select Continue to access Quill options without Two-Way Communication. Select Cancel to "
      "exit and try your connection again later.",
      "Continue", "Cancel"};
  AlertButton answer = CurrentAlertPresenter().Show(text);
  // Any answer other than the default button counts as cancel.
  choice_ = answer == AlertButton::kDefault ? kChoiceContinueWithoutBidi : kChoiceCancel;
}

int SpoolerChannel::isPrinterBusyWithPrinting() {
  const Printer* printer = PrintSession::Current().CurrentPrinter();
  // No printer, or a stopped or unknown state, answers 1 without the alert.
  if (printer == nullptr) return 1;
  int state = printer->State();
  if (state == Printer::kStateIdle) return 0;
  if (state != Printer::kStateProcessing) return 1;
  // A busy printer that reports a state message goes straight to the alert; one without a message
  // is polled for up to 18 s, and any state other than idle or processing ends the polling.
  if (printer->StateMessage().empty()) {
    for (int check = 0; check < kBusyChecks; ++check) {
      SpoolerWaits::Sleep(kBusySleepMs);
      state = printer->State();
      if (state == Printer::kStateIdle) return 0;
      if (state != Printer::kStateProcessing) break;
    }
  }
  choice_ = kChoicePrinterBusy;
  showBiDiError();
  return 1;
}

void SpoolerChannel::fillPDEInstallPath(const std::string& ppdPath) {
  // Cleared first, so every early return leaves the folder empty.
  sessionPDEPath_.clear();
  CupsPPD ppd(ppdPath);
  if (!ppd) return;
  const char* bundle = CupsPPD::FindAttrValue(ppd.get(), "APDialogExtension");
  if (bundle == nullptr || *bundle == '\0') return;
  // The bundle's parent is kept: "/Library/X/Panel.plugin" gives "/Library/X".
  std::string folder = std::filesystem::path(bundle).parent_path().string();
  if (folder.empty()) return;
  folder = Paths::Resolve(folder);
  if (folder.size() > kPathLimit) folder.resize(kPathLimit);
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) return;
  // The trailing "/" lets fillBidiFilePaths append the queue name directly.
  sessionPDEPath_ = folder + "/";
}

void SpoolerChannel::fillBidiFilePaths() {
  // Folder "/opt/q/" with queue "Office" gives "/opt/q/Office.bididata"; an empty folder leaves
  // bare relative names.
  const std::string base = sessionPDEPath_ + queueName_;
  bididataFilePath_ = base + ".bididata";
  bididataFileOPath_ = base + ".open";
  bonjourIPFilePath_ = base + ".bonjour";
}

bool SpoolerChannel::readBidiData() {
  // Empty paths mean fillBidiFilePaths has not run; false is returned without waiting.
  if (bididataFilePath_.empty()) return false;
  int checks = 0;
  while (!Exists(bididataFilePath_)) {
    if (++checks >= kDataFileChecks) return false;
    SpoolerWaits::Sleep(kBidiSleepMs);
  }
  return LoadDataFile();
}

bool SpoolerChannel::LoadDataFile() {
  if (bididataFilePath_.empty()) return false;
  for (int marker = 0; marker < kMarkerChecks && Exists(bididataFileOPath_); ++marker) {
    SpoolerWaits::Sleep(kBidiSleepMs);
  }
  // When the file about to be opened was written (the filter replaces it by a rename).
  const FileStamp written = StampOf(bididataFilePath_);
  std::ifstream in;
  for (int attempt = 0;; ++attempt) {
    in.open(bididataFilePath_, std::ios::binary);
    if (in.is_open()) break;
    if (attempt + 1 >= kOpenAttempts) return false;
    SpoolerWaits::Sleep(kBidiSleepMs);
  }
  std::string text;
  for (std::string line; !CFileHdlr::safeGetline_(in, line).eof();) {
    text += line;
    text += '\n';
  }
  // fdata_ is replaced only after the whole read, so every earlier false return keeps the previous
  // text.
  fdata_ = std::move(text);
  // A failed stat gives an age of 0.
  loadedAge_ = written.exists ? SecondsSince(written.modified) : 0;
  return true;
}

SpoolerChannel::Refresh SpoolerChannel::RefreshBidiData(std::string* error) {
  if (bididataFilePath_.empty()) fillBidiFilePaths();
  // Set before any return, so a failed refresh makes the next launch only read the file, never
  // sending a second command.
  launchRead_ = LaunchRead::kRefreshTried;
  dataFromBefore_ = false;
  heldBy_.clear();
  // A fresh identifier per refresh, so only this request's error file can end the wait.
  NewRequestIdentifier();
  const std::string identifier = RequestIdentifier();
  // Taken before sending; any change in existence, inode, size or time afterwards means the filter
  // has answered.
  const FileStamp before = StampOf(bididataFilePath_);
  // What the filter wrote before, loaded at once: the answer if the update waits behind a job.
  const bool have_data = before.exists && LoadDataFile();
  if (!sendUpdateCommandToCQFWithCommand(kCommandUpdateCommands, "", error)) {
    return Refresh::kSendFailed;
  }
  std::optional<std::string> error_file = ConnectionErrorFilePath(identifier);
  const std::string override_file = CacheFolder() + kTimeoutOverrideFile;
  double elapsed = 0;
  for (;;) {
    // The error file is checked before the data file each round, so it wins a round in which both
    // appear.
    if (error_file && Exists(*error_file)) {
      std::error_code ignored;
      std::filesystem::remove(*error_file, ignored);
      SetError(error, "the print server cannot be reached");
      return Refresh::kConnectionError;
    }
    FileStamp now = StampOf(bididataFilePath_);
    if (now.exists && !(now == before)) break;
    // Without data from before, a held command is not a reason to stop; the wait runs until the
    // limit.
    if (have_data) {
      // Not waited for behind a print job: the command stays queued and the filter rewrites the
      // file when its turn comes, for the next read.
      heldBy_ = HoldOfLastCommand();
      if (!heldBy_.empty()) {
        dataFromBefore_ = true;
        launchRead_ = LaunchRead::kRefreshLoaded;
        return Refresh::kCached;
      }
    }
    bool no_limit = Exists(override_file);
    SpoolerWaits::Sleep(kAnswerSleepMs);
    if (!no_limit) elapsed += kAnswerSleepMs / 1000.0;
    if (elapsed > kAnswerLimitSeconds) {
      heldBy_ = HoldOfLastCommand();
      if (!heldBy_.empty()) {
        const std::string job = std::to_string(lastCommandJob_);
        SetError(error, heldBy_ + "; there is no two-way data yet: the filter writes it when " +
                            "command job " + job + " has run");
        return Refresh::kQueueBusy;
      }
      SetError(error, "no answer from the spooler-side filter in 35 s");
      return Refresh::kTimedOut;
    }
  }
  // The file already exists here, so only the marker and open waits apply.
  if (!readBidiData()) {
    SetError(error, "the two-way data file could not be read");
    return Refresh::kNotLoaded;
  }
  launchRead_ = LaunchRead::kRefreshLoaded;
  return Refresh::kLoaded;
}

bool SpoolerChannel::ReadForLaunch(LaunchResult& result) {
  heldBy_.clear();
  dataFromBefore_ = false;
  // The refresh for the next launch: sent, not waited for. The stored address is asked only with
  // two-way communication on; otherwise the filter asks the queue's own device.
  std::string why;
  // An empty address passes Sendable, so the command is still sent when two-way communication is
  // off.
  const bool sent =
      SendUpdate(kCommandUpdateCommands, bidiEnabled_ ? printerAddress_ : std::string(), "", &why);
  if (!sent) PanelLog("SpoolerChannel::launchFullProperties: no refresh sent: %s", why.c_str());
  if (Exists(bididataFilePath_) && LoadDataFile()) {
    // If the send failed, the data still loads but is not marked as from before; dataAge stays -1
    // and no notice is set.
    if (sent) {
      dataFromBefore_ = true;
      heldBy_ = HoldOfLastCommand();
      result.dataAge = loadedAge_;
      result.dataNotice = CachedBidiDataNotice(loadedAge_, heldBy_);
    }
    return true;
  }
  // No data yet: the refresh just sent is what writes it, so it is waited for as before.
  if (readBidiData()) return true;
  heldBy_ = sent ? HoldOfLastCommand() : std::string();
  if (!heldBy_.empty()) {
    result.dataNotice = "no two-way data yet: " + heldBy_ +
                        "; the filter writes it when command job " +
                        std::to_string(lastCommandJob_) + " has run";
  }
  return false;
}

SpoolerChannel::LaunchResult SpoolerChannel::launchFullProperties() {
  fillPDEInstallPath(sessionPPDPath_);
  fillBidiFilePaths();
  LaunchResult result;
  bool loaded = false;
  // std::exchange resets launchRead_ to kNone, so a refresh's outcome serves only the next launch.
  switch (std::exchange(launchRead_, LaunchRead::kNone)) {
    case LaunchRead::kRefreshLoaded:
      loaded = true;
      if (dataFromBefore_) {
        result.dataAge = loadedAge_;
        result.dataNotice = CachedBidiDataNotice(loadedAge_, heldBy_);
      }
      break;
    case LaunchRead::kRefreshTried:  // its caller has said why; no second update command
      loaded = readBidiData();
      break;
    case LaunchRead::kNone:
      loaded = ReadForLaunch(result);
      break;
  }
  // An empty data text counts the same as no data.
  if (!loaded || fdata_.empty()) {
    result.action = kActionInvalidAddress;
    result.message = "no two-way data; the job-properties module is not available";
  } else {
    serverPresetKeysReset_ = false;
    if (bidiEnabled_) {
      NewRequestIdentifier();
      // On the first launch the previous address is "", so any non-empty address sets the reset
      // flag.
      if (printerAddress_ != previous_address()) serverPresetKeysReset_ = true;
      previous_address() = printerAddress_;
    }
    result.action = kActionOpen;
    result.message = "the job-properties module is not available";
  }
  // The bridge's message replaces the one set above; without a bridge, the message above is the
  // answer.
  if (bridge_ != nullptr) {
    bridge_->SetTwoWay(bidiEnabled_, printerAddress_);
    bridge_->SetSpoolerChannel(this);
    bridge_->SetBidiData(fdata_);
    const UI_Panel::LaunchOutcome outcome = bridge_->LaunchJobProperties(result.action);
    result.handedOver = outcome.ran;
    result.message = outcome.message;
  }
  return result;
}

const std::string& SpoolerChannel::PreviousLaunchAddress() { return previous_address(); }

}  // namespace quill

bool canBiDiDataFileBeAccessed(const std::string& markerPath) {
  // The sleep also follows the last check, so false comes after 101 sleeps.
  for (int check = 0; check < quill::kAccessChecks; ++check) {
    if (!quill::Exists(markerPath)) return true;
    quill::SpoolerWaits::Sleep(quill::kBidiSleepMs);
  }
  return false;
}
