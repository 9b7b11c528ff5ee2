// HeldJobs: the user's print jobs that a queue's filter held until their owner gives what they
// lack (a job note the queue requires, a note whose text it refused), and what the owner does
// with them: list them with the notes each waits for, give the notes and release the job
// (HeldJobRelease), or cancel it.
//
// A job on a queue that `quill queue add` set up (its PPD carries the options for standard print
// dialogs) that comes without a ticket gets one built by the filter from its options; when a note
// is missing or refused the filter holds the job and leaves a mark with its reason (HeldJob.h).
// The notes given here never become job attributes, which other users of the spooler may read:
// the ticket is built in the user's process from the job's own options and the notes, enciphered
// where the notes ask for it, handed to the queue's filter as a print hands it over, and the job
// gets only the ticket's key. The filter, run again, prints the job with that ticket.
//
// Nothing here writes to standard output or standard error: results and failures are values,
// each failure with one line for the user that never quotes a note's text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/SpoolerJobs.h"

class KRTPPD;

namespace quill {

// A job note that a held job waits for.
struct WaitingNote {
  std::string key;       // the note's keyword without "*" ("KRAccount")
  std::string name;      // its display name ("Account Number"); the key when the PPD gives none
  bool refused = false;  // the job came with a text for it that the note refuses (else with none)
};

// A job of the user's that the filter of a quill queue holds.
struct HeldJob {
  int id = 0;
  std::string queue;
  std::string title;
  // The filter's reason, one line ("" when the job carries no mark): it names notes or the option
  // at fault, never a note's text.
  std::string reason;
  // The notes the job waits for, in the PPD's order. Empty when it waits for something else (a
  // watermark choice that names none of the queue's, keys this host lacks): `reason` says what.
  std::vector<WaitingNote> notes;
};

class HeldJobs {
 public:
  enum class Failure {
    kNone,
    kSpooler,        // the spooler cannot be reached, or refused a request
    kNoSuchQueue,    // List: the spooler knows no queue of that name
    kNoSuchJob,      // the spooler knows no job of that id (never was, or gone)
    kNotYours,       // the job is another user's (or the spooler hides its owner)
    kEnded,          // the job has completed, was cancelled or aborted
    kNotHeld,        // the job is pending, processing or stopped, not held
    kNotQuillQueue,  // the job's queue was not set up by `quill queue add`
    kNotesMissing,   // Release: a note the job waits for still has no text
    kTicket,         // the ticket could not be built or handed to the queue's filter
  };
  struct Error {
    Failure failure = Failure::kNone;
    std::string message;  // one line, such as "job 12 is not yours"
    explicit operator bool() const { return failure != Failure::kNone; }
  };

  // The jobs of the user cupsUser() names on `queue` (every queue when empty) that a quill queue's
  // filter holds, with the notes each waits for, in the spooler's order. Only jobs that have not
  // ended are asked for, so the time does not grow with the queues' job history. A job held for
  // another reason (lp -H hold, an operator) is not listed. Fails with kNoSuchQueue or kSpooler,
  // leaving *jobs empty.
  [[nodiscard]] static Error List(const std::string& queue, std::vector<HeldJob>* jobs);

  // Cancels job `id`: one of the user's, not ended, on a quill queue (held or not), and on `queue`
  // when that is not empty. Fails with kNoSuchJob (also for a job on another queue), kNotYours,
  // kEnded, kNotQuillQueue or kSpooler.
  [[nodiscard]] static Error Cancel(int id, const std::string& queue = "");
};

// The release of one held job: Open finds the job and the notes it waits for, the caller parses
// the queue's PPD (PPDPath), applies the job's choices (ApplyJobChoices), sets the texts of the
// notes the job waits for (checking them against the notes' rules as a print does), and Release
// gives them to the job.
class HeldJobRelease {
 public:
  // Job `id` of the user cupsUser() names, held, on a quill queue. Null with the reason in *error:
  // kNoSuchJob, kNotYours, kEnded, kNotHeld, kNotQuillQueue or kSpooler.
  [[nodiscard]] static std::unique_ptr<HeldJobRelease> Open(int id, HeldJobs::Error* error);
  // Removes the private copy of the queue's PPD.
  ~HeldJobRelease();
  HeldJobRelease(const HeldJobRelease&) = delete;
  HeldJobRelease& operator=(const HeldJobRelease&) = delete;

  [[nodiscard]] const HeldJob& Job() const { return job_; }
  // The queue's PPD, fetched into a private file that lives as long as this object; parse it with
  // orphans and hidden elements (kParseOrphans | kParseHidden), as the filter parses it.
  [[nodiscard]] const std::string& PPDPath() const { return ppdPath_; }

  // Sets on `ppd` (parsed from PPDPath) the choices the job carries, as the filter reads them:
  // the PPD's options (sides as the PPD's *Duplex), and the texts the job gives for its notes
  // (their dialog options, the billing field for the account number) that the notes take. The
  // notes of Job().notes keep no text.
  void ApplyJobChoices(KRTPPD& ppd) const;

  // Gives the notes' texts of `ppd` to the job and releases it: builds the job ticket from `ppd`
  // (the job's choices and the notes) and the job's watermark choice as the filter would have
  // built it, hands it to the queue's filter and waits until it is stored, sets the ticket's key
  // on the job (its note options, should it carry any, become "None"), then releases it. Fails
  // with kNotesMissing (a note of Job().notes, or one the queue requires, has no text), kTicket
  // (nothing was changed on the job) or kSpooler (the ticket is stored; the job stays held).
  // The process's current printer (PrintSession) is put back as it was.
  [[nodiscard]] HeldJobs::Error Release(KRTPPD& ppd);

 private:
  HeldJobRelease() = default;

  HeldJob job_;
  SpoolerJob spooled_;   // the job as the spooler described it, with its options
  std::string ppdPath_;  // private copy, removed with this object
};

}  // namespace quill
