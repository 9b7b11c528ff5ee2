// TicketStore: the job tickets users hand to the filter, each bound to the user who handed it over,
// to the queue, and, once printed, to one job.
//
// A hand-over is two command jobs: "Command_PSTempFileName" names the ticket (a file directly in
// the cache folder, "Quill.temp" and a random identifier as the panel makes it), then
// "Command_WritePSTemp" brings its XML. The write may carry the name as the job attribute
// kTicketNameOption, so that hand-overs of one user running in parallel cannot cross; without it
// the write goes to the name the same user announced last (on that queue).
//
// What the filter keeps, inside the cache folder:
//   <name>                              the ticket, created by the filter (never over an existing file)
//   .quill-cqf/tickets/<name>.pending   "<user>\n<queue>\n": announced, waiting for its XML
//   .quill-cqf/tickets/<name>.owner     "<user>\n<queue>\n": written for that user on that queue
//   .quill-cqf/<queue>/last.<user>      the user's last announced name (writes without the attribute)
//   .quill-cqf/jobs/<job id>-<name>     the ticket taken by that job, kept for CUPS' retries
//
// Rules: a name is announced once (an existing ticket, announcement or file refuses it); only the
// announcing user's write fills it; a print job takes a ticket only when the job's user and queue
// are the ticket's owner's; on a retry the job reads only the copy it kept (a file that appears
// again at the name later is never used); a ticket that was refused, or never taken within
// kKeepTicketSeconds, is deleted; announcements without their write within kPendingSeconds too.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "CacheFolder.h"
#include "FilterJob.h"
#include "output/KRTJobTicket.h"

namespace quill::cqf {

// The job attribute of a Command_WritePSTemp job that names its ticket (the text of its
// Command_PSTempFileName).
inline constexpr const char* kTicketNameOption = KRTJobTicket::kTicketNameAttribute;
// How long a ticket is kept: unused after its hand-over, or for retries of the job that took it.
inline constexpr long kKeepTicketSeconds = 24 * 60 * 60;
// How long an announced name waits for its ticket.
inline constexpr long kPendingSeconds = 60 * 60;
// The largest ticket file read or written; a ticket holds a few kilobytes of text.
inline constexpr size_t kMaxTicketFile = 4u << 20;

struct TicketLookup {
  enum class Status {
    kNone,     // the job names no ticket: it prints unchanged
    kLoaded,   // `pieces` holds the ticket
    kRefused,  // the job names a ticket that cannot be used; `error` says why
  };
  Status status = Status::kNone;
  std::vector<KRTJobTicket::Piece> pieces;
  std::string path;   // the ticket as the job named it, once confined
  std::string kept;   // where the job's copy is kept ("" when none is)
  std::string error;  // one line
};

class TicketStore {
 public:
  explicit TicketStore(const CacheFolder& cache) : cache_(cache) {}

  // Command_PSTempFileName of `job` with `text` (the ticket's path). False with the reason.
  bool Announce(const FilterJob& job, std::string_view text, std::string* error) const;
  // Command_WritePSTemp of `job` with `xml`. The XML must be a ticket. False with the reason.
  bool Write(const FilterJob& job, std::string_view xml, std::string* error) const;
  // The ticket that print job `job` names in its options, taken for the job.
  [[nodiscard]] TicketLookup Take(const FilterJob& job) const;
  // Deletes the copy a job kept (its ticket was refused after it was taken).
  void Drop(const TicketLookup& lookup) const;

  // For Command_DeleteUpdateFiles: whether `rel` (relative to the cache folder) is a ticket or an
  // announced name, and if so deletes it with its records when `job`'s user owns it. kNotATicket
  // leaves the file to the caller.
  enum class Deletion { kNotATicket, kDeleted, kNotOwner };
  Deletion DeleteOwned(const FilterJob& job, std::string_view rel) const;

  // Removes tickets, announcements and kept copies past their time (`now` in seconds).
  void Prune(time_t now) const;

  // The ticket's file name in `text` (a path directly inside the cache folder, of letters, digits,
  // ".", "-" and "_", not starting with "."); "" with the reason in *error otherwise.
  [[nodiscard]] static std::string TicketName(std::string_view text, std::string* error);

 private:
  const CacheFolder& cache_;
};

}  // namespace quill::cqf
