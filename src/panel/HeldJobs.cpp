#include "panel/HeldJobs.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "PPDX/ChoiceConflicts.h"
#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "foundation/ProcessGlobals.h"
#include "output/DialogOptions.h"
#include "output/KRTJobTicket.h"
#include "output/RequiredNotes.h"
#include "panel/DocumentPrinter.h"
#include "panel/PDEData.h"
#include "platform/HeldJob.h"
#include "platform/Paths.h"
#include "platform/PrintSession.h"
#include "platform/PrintSettings.h"
#include "platform/Printer.h"
#include "server/SpoolerCommands.h"

namespace quill {
namespace {

using Failure = HeldJobs::Failure;
using Error = HeldJobs::Error;
using Options = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kCustomPrefix = "Custom.";
// The note whose text the dialogs' billing field gives, and those fields (the billing field, then
// IPP's account attribute).
constexpr std::string_view kAccountNote = "*KRAccount";
constexpr const char* kAccountOptions[] = {"job-billing", "job-account-id"};

Error Fail(Failure failure, std::string message) { return Error{failure, std::move(message)}; }

std::string JobName(int id) { return "job " + std::to_string(id); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The value of option `name` (in any letter case, as libcups finds options); null when absent.
const std::string* Option(const Options& options, std::string_view name) {
  for (const auto& [known, value] : options) {
    if (SameIgnoringCase(known, name)) return &value;
  }
  return nullptr;
}

// A keyword as options name it: without its "*".
std::string Bare(const char* keyword) {
  return keyword != nullptr && keyword[0] == '*' ? keyword + 1 : keyword != nullptr ? keyword : "";
}

// The text the job gives for `note`, read as the filter reads it when it builds a job's ticket
// (filter/TicketBuilder; the two must agree, or the list would name notes the filter did not
// hold the job for): the custom choice of the note's dialog option ("Custom.TEXT"), a plain value
// typed with lp, or for the account number the billing field. Nullopt when it gives none.
std::optional<std::string> GivenText(const Options& options, const PPDXJobNote& note) {
  if (const std::string* value = Option(options, Bare(note.Keyword()))) {
    const std::string_view text = *value;
    if (text.substr(0, kCustomPrefix.size()) == kCustomPrefix) {
      if (text.size() > kCustomPrefix.size()) return std::string(text.substr(kCustomPrefix.size()));
    } else if (text != "None" && text != "Custom" && !text.empty()) {
      return std::string(text);
    }
  }
  if (note.Keyword() == kAccountNote) {
    for (const char* name : kAccountOptions) {
      if (const std::string* value = Option(options, name); value != nullptr && !value->empty()) {
        return *value;
      }
    }
  }
  return std::nullopt;
}

std::vector<PPDXJobNote*> JobNotes(KRTPPD& ppd) {
  std::vector<PPDXJobNote*> notes;
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* control = ppd.GetControls()->First(type); control != nullptr;
       control = ppd.GetControls()->Next(type)) {
    if (type == kJobNoteControl && control->Keyword() != nullptr) {
      notes.push_back(static_cast<PPDXJobNote*>(control));
    }
  }
  return notes;
}

// Sets the job's choices and the texts its notes take; the notes whose text is refused.
std::set<const PPDXJobNote*> ApplyChoices(KRTPPD& ppd, const Options& options) {
  ApplyJobOptions(ppd, SpoolerJobs::OptionText(options));
  if (const std::string* sides = Option(options, "sides")) {
    if (*sides == "one-sided") ApplyJobOptions(ppd, "Duplex=None");
    if (*sides == "two-sided-long-edge") ApplyJobOptions(ppd, "Duplex=DuplexNoTumble");
    if (*sides == "two-sided-short-edge") ApplyJobOptions(ppd, "Duplex=DuplexTumble");
  }
  std::set<const PPDXJobNote*> refused;
  for (PPDXJobNote* note : JobNotes(ppd)) {
    const std::optional<std::string> text = GivenText(options, *note);
    if (!text) continue;
    std::string why;
    if (note->CheckValue(*text, &why) != kValueAccepted) {
      refused.insert(note);
      continue;
    }
    note->SetCurrentControlWithCFString(*text);
  }
  return refused;
}

// The notes a job waits for once its choices are set: those whose text it gave is refused, and
// those the queue requires that have no text, in the PPD's order.
std::vector<WaitingNote> WaitingNotes(KRTPPD& ppd, const std::set<const PPDXJobNote*>& refused) {
  const std::vector<PPDXJobNote*> needing = NotesNeedingText(ppd);
  const std::set<const PPDXJobNote*> missing(needing.begin(), needing.end());
  std::vector<WaitingNote> notes;
  for (const PPDXJobNote* note : JobNotes(ppd)) {
    const bool is_refused = refused.count(note) != 0;
    if (!is_refused && missing.count(note) == 0) continue;
    const std::string key = Bare(note->Keyword());
    const std::string& shown = note->CFStringUserName();
    notes.push_back({key, shown.empty() ? key : shown, is_refused});
  }
  return notes;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A queue's PPD fetched into a private file, removed with it.
class PPDCopy {
 public:
  PPDCopy() = default;
  ~PPDCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PPDCopy(const PPDCopy&) = delete;
  PPDCopy& operator=(const PPDCopy&) = delete;

  // Fetches the PPD of `queue`; an error when it cannot be fetched or does not carry the dialog
  // options of a quill queue (the queue's name in the message stands for job `id`).
  Error Fetch(const std::string& queue, int id) {
    const Printer printer(queue);
    std::string why;
    path_ = printer.CopyPPD(&why);
    // A queue without a PPD (a raw queue) is no quill queue either.
    const bool quill = !path_.empty() && ReadDialogOptions(ReadText(path_));
    if (!quill && (!path_.empty() || printer.Exists())) {
      return Fail(Failure::kNotQuillQueue,
                  JobName(id) + " is on " + queue + ", which is not a quill queue");
    }
    if (path_.empty()) return Fail(Failure::kSpooler, why);
    return {};
  }
  [[nodiscard]] const std::string& Path() const { return path_; }
  std::string Take() { return std::exchange(path_, {}); }

 private:
  std::string path_;
};

// A PPD parsed as the filter parses a queue's, with every control shown while it lives. The
// process's parse state (display options, the end-of-file latch, the current PPD) is put back
// afterwards, so that the caller's own parse of the file starts as it would have.
class ParsedPPD {
 public:
  explicit ParsedPPD(const std::string& path)
      : options_(KRTPPD::Options()),
        latch_(Globals().endOfPPDLatch),
        current_(Globals().currentPPDPath) {
    KRTPPD::Options(kDisplayOrphans | kDisplayHidden);
    Globals().endOfPPDLatch = false;
    Globals().currentPPDPath = path;
    ppd_ = new KRTPPD(path, kParseOrphans | kParseHidden);
    ppd_->Retain();
  }
  ~ParsedPPD() {
    ppd_->Release();
    KRTPPD::Options(options_);
    Globals().endOfPPDLatch = latch_;
    Globals().currentPPDPath = current_;
  }
  ParsedPPD(const ParsedPPD&) = delete;
  ParsedPPD& operator=(const ParsedPPD&) = delete;

  KRTPPD& Get() { return *ppd_; }

 private:
  _DISPLAY_OPTIONS_ options_;
  bool latch_;
  std::string current_;
  KRTPPD* ppd_ = nullptr;
};

// The filter's reason for holding `job`, when it left a mark written since the job last started
// (a mark older than that belongs to an earlier job of the same id).
std::optional<std::string> MarkOf(const SpoolerJob& job) {
  if (job.processedAt <= 0) return std::nullopt;  // never ran: held by its owner or an operator
  const std::optional<HeldMark> mark =
      ReadHeldMark(Paths::Resolve(kHeldJobsFolder), std::to_string(job.id));
  if (!mark || mark->written < job.processedAt) return std::nullopt;
  return mark->reason;
}

// Job `id` as the user's commands find it: the user's, not ended. The job with its options.
Error FindOwnJob(int id, SpoolerJob* job) {
  std::string why;
  switch (SpoolerJobs::Job(id, job, &why)) {
    case SpoolerJobs::Lookup::kFound:
      break;
    case SpoolerJobs::Lookup::kNoSuchJob:
      return Fail(Failure::kNoSuchJob, "there is no " + JobName(id));
    case SpoolerJobs::Lookup::kFailed:
      return Fail(Failure::kSpooler, why);
  }
  if (job->user.empty() || job->user != SpoolerJobs::User()) {
    return Fail(Failure::kNotYours, JobName(id) + " is not yours");
  }
  const char* ended = job->state == SpoolerJobs::kCanceled    ? "was cancelled"
                      : job->state == SpoolerJobs::kAborted   ? "was aborted"
                      : job->state == SpoolerJobs::kCompleted ? "has completed"
                                                              : nullptr;
  if (ended != nullptr) return Fail(Failure::kEnded, JobName(id) + " " + ended);
  return {};
}

const char* StateWord(int state) {
  switch (state) {
    case SpoolerJobs::kPending:
      return "pending";
    case SpoolerJobs::kProcessing:
      return "printing";
    case SpoolerJobs::kStopped:
      return "stopped";
    default:
      return "not held";
  }
}

}  // namespace

Error HeldJobs::List(const std::string& queue, std::vector<HeldJob>* jobs) {
  jobs->clear();
  const std::string user = SpoolerJobs::User();
  std::string why;
  const std::optional<std::vector<SpoolerJob>> unfinished =
      SpoolerJobs::Unfinished(user, queue, &why);
  if (!unfinished) {
    const bool unknown = !queue.empty() && why == "no queue named " + queue;
    return Fail(unknown ? Failure::kNoSuchQueue : Failure::kSpooler, why);
  }
  std::map<std::string, std::unique_ptr<PPDCopy>> ppds;  // per queue; null: not a quill queue
  for (const SpoolerJob& listed : *unfinished) {
    if (listed.state != SpoolerJobs::kHeld || listed.user != user) continue;
    std::optional<std::string> reason = MarkOf(listed);
    if (!reason) continue;
    auto [ppd, added] = ppds.try_emplace(listed.queue);
    if (added) {
      auto copy = std::make_unique<PPDCopy>();
      if (!copy->Fetch(listed.queue, listed.id)) ppd->second = std::move(copy);
    }
    if (!ppd->second) continue;
    // The job's options come with its own attributes, asked for the held jobs alone.
    SpoolerJob job;
    if (SpoolerJobs::Job(listed.id, &job, &why) != SpoolerJobs::Lookup::kFound) continue;
    ParsedPPD parsed(ppd->second->Path());
    const std::set<const PPDXJobNote*> refused = ApplyChoices(parsed.Get(), job.options);
    jobs->push_back({listed.id, listed.queue, listed.title, std::move(*reason),
                     WaitingNotes(parsed.Get(), refused)});
  }
  return {};
}

Error HeldJobs::Cancel(int id, const std::string& queue) {
  SpoolerJob job;
  if (Error error = FindOwnJob(id, &job)) return error;
  if (!queue.empty() && job.queue != queue) {
    return Fail(Failure::kNoSuchJob, "there is no job " + queue + "-" + std::to_string(id));
  }
  PPDCopy ppd;
  if (Error error = ppd.Fetch(job.queue, id)) return error;
  std::string why;
  if (!SpoolerJobs::Cancel(id, &why)) return Fail(Failure::kSpooler, why);
  return {};
}

std::unique_ptr<HeldJobRelease> HeldJobRelease::Open(int id, HeldJobs::Error* error) {
  std::unique_ptr<HeldJobRelease> release(new HeldJobRelease());
  SpoolerJob& job = release->spooled_;
  if ((*error = FindOwnJob(id, &job))) return nullptr;
  if (job.state != SpoolerJobs::kHeld) {
    *error =
        Fail(Failure::kNotHeld, JobName(id) + " is not held (it is " + StateWord(job.state) + ")");
    return nullptr;
  }
  PPDCopy ppd;
  if ((*error = ppd.Fetch(job.queue, id))) return nullptr;
  release->ppdPath_ = ppd.Take();
  ParsedPPD parsed(release->ppdPath_);
  const std::set<const PPDXJobNote*> refused = ApplyChoices(parsed.Get(), job.options);
  release->job_ = {id, job.queue, job.title, MarkOf(job).value_or(""),
                   WaitingNotes(parsed.Get(), refused)};
  *error = {};
  return release;
}

HeldJobRelease::~HeldJobRelease() {
  if (!ppdPath_.empty()) ::unlink(ppdPath_.c_str());
}

void HeldJobRelease::ApplyJobChoices(KRTPPD& ppd) const {
  const std::set<const PPDXJobNote*> refused = ApplyChoices(ppd, spooled_.options);
  // A refused text is never set; a note the job waits for starts empty whatever it had.
  for (PPDXJobNote* note : JobNotes(ppd)) {
    for (const WaitingNote& waiting : job_.notes) {
      if (waiting.key == Bare(note->Keyword())) note->SetCurrentControlWithCFString("");
    }
  }
}

HeldJobs::Error HeldJobRelease::Release(KRTPPD& ppd) {
  const int id = job_.id;
  // Every note the job waits for, and every note the queue requires, has a text now.
  const std::vector<PPDXJobNote*> needing = NotesNeedingText(ppd);
  for (PPDXJobNote* note : JobNotes(ppd)) {
    bool waits = std::find(needing.begin(), needing.end(), note) != needing.end();
    for (const WaitingNote& waiting : job_.notes) {
      const char* text = note->GetNotes();
      if (waiting.key == Bare(note->Keyword()) && (text == nullptr || *text == '\0')) waits = true;
    }
    if (waits) {
      const std::string key = Bare(note->Keyword());
      const std::string& shown = note->CFStringUserName();
      return Fail(Failure::kNotesMissing, JobName(id) + " still waits for the job note " +
                                              (shown.empty() ? key : shown + " (" + key + ")"));
    }
  }

  // The ticket as the filter builds one for a job that comes with its notes: the PPD's defaults,
  // the job's choices, the notes, the watermark the job names; no commands to a printer.
  const std::optional<DialogOptions> dialog = ReadDialogOptions(ReadText(ppdPath_));
  if (!dialog) {
    return Fail(Failure::kNotQuillQueue,
                JobName(id) + " is on " + job_.queue + ", which is not a quill queue");
  }
  PrintSession& session = PrintSession::Current();
  const std::optional<Printer> current = session.CurrentPrinter() != nullptr
                                             ? std::optional<Printer>(*session.CurrentPrinter())
                                             : std::nullopt;
  struct RestorePrinter {
    PrintSession& session;
    const std::optional<Printer>& printer;
    ~RestorePrinter() { session.SetCurrentPrinter(printer); }
  } restore{session, current};
  session.SetCurrentPrinter(std::nullopt);

  PrintSettings settings;
  PDEData data(&ppd, "");
  data.SetPrintSettings(&settings);
  if (const std::string* choice = Option(spooled_.options, Bare(kWatermarkOptionKeyword.data()));
      choice != nullptr && *choice != kNoneChoice) {
    bool found = false;
    for (const auto& [name, record] : dialog->watermarks) {
      if (name != *choice) continue;
      std::string why;
      if (!data.Watermarks().Add(record.c_str(), &why)) {
        return Fail(Failure::kTicket, "the watermark " + name + " of the queue is refused: " + why);
      }
      data.Watermarks().Select(data.Watermarks().Count() - 1);
      found = true;
      break;
    }
    if (!found) {
      return Fail(Failure::kTicket, "the watermark choice QuillWatermark=" + *choice + " of " +
                                        JobName(id) + " names no watermark of the queue");
    }
  }
  DocumentPrinter printing(ppd, data, settings);
  std::string why;
  if (!printing.BuildTicket(&session, &why)) return Fail(Failure::kTicket, why);

  // Handed over as a print hands it over: stored by the filter before the job may run.
  KRTJobTicket& ticket = *printing.Ticket();
  const Printer printer(job_.queue);
  if (!ticket.SendToFilter(&printer, &why) || !ticket.WaitUntilStored(&printer, &why)) {
    return Fail(Failure::kTicket, "cannot hand the job ticket to the queue: " + why + "; " +
                                      JobName(id) + " stays held");
  }
  Options attributes = {
      {ticket.Key(), settings.GetString(ticket.Key()).value_or(ticket.FileName())}};
  // The texts the job came with leave its attributes: the ticket carries the notes now.
  for (const std::string& keyword : dialog->keywords) {
    if (keyword == kWatermarkOptionKeyword) continue;
    for (const auto& [name, value] : spooled_.options) {
      if (SameIgnoringCase(name, Bare(keyword.c_str())) && value != kNoneChoice) {
        attributes.emplace_back(name, std::string(kNoneChoice));
      }
    }
  }
  if (!SpoolerJobs::SetAttributes(id, attributes, &why)) {
    (void)printer.SendCommand(ticket.FileName(), kCommandDeleteUpdateFiles);
    return Fail(Failure::kSpooler, why);
  }
  if (!SpoolerJobs::Release(id, &why)) return Fail(Failure::kSpooler, why);
  return {};
}

}  // namespace quill
