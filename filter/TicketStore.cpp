/*
 * Keeps users' job tickets in the cache folder through a two-step hand-over and a one-time take by
 * a print job. Announce checks the name with TicketName, writes a .pending record holding the user
 * and queue, and stores the name in the user's last file. Write finds the name (from the job
 * attribute or that last file), checks that the pending record matches the writer, spends it,
 * checks the XML, and creates the owner record before the ticket. Take matches the owner record
 * against the print job, moves the ticket to a per-job copy for retries, and parses it. Drop,
 * DeleteOwned and Prune remove files by the same record names, all relative to the cache folder
 * through cache_.
 */
#include "TicketStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/SpoolerFiles.h"

namespace quill::cqf {
namespace {

constexpr std::string_view kTickets = ".quill-cqf/tickets/";
constexpr std::string_view kJobs = ".quill-cqf/jobs/";
constexpr std::string_view kPending = ".pending";
constexpr std::string_view kOwner = ".owner";
// kMaxRecord bounds each read of a record or last-name file; kMaxName bounds a ticket name, as
// TicketName's error text states.
constexpr size_t kMaxRecord = 4096;
constexpr size_t kMaxName = 200;

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// A user or queue name made safe for a file name of its own (see CommandDispatch's FileSafe).
std::string Safe(std::string_view name) {
  // An empty name becomes "_", so out.front() below always exists; "bob smith" becomes "bob_smith"
  // and ".x" becomes "_x", so a Safe name never holds "/" and never starts with ".".
  std::string out(name.empty() ? std::string_view("_") : name);
  for (char& c : out) {
    if (!NameCharacter(c)) c = '_';
  }
  if (out.front() == '.') out.front() = '_';
  return out;
}

std::string PendingPath(std::string_view name) {
  return std::string(kTickets) + std::string(name) + std::string(kPending);
}
std::string OwnerPath(std::string_view name) {
  return std::string(kTickets) + std::string(name) + std::string(kOwner);
}
std::string LastPath(const FilterJob& job) {
  return ".quill-cqf/" + Safe(job.queue) + "/last." + Safe(job.user);
}
// Write, Take and DeleteOwned compare this record byte for byte, so it matches only the same user
// on the same queue.
std::string OwnerRecord(const FilterJob& job) { return job.user + "\n" + job.queue + "\n"; }

// Only an id of 1 to 12 ASCII digits is put into a kept path under kJobs; any other id gets no
// kept copy.
bool NumericJobId(std::string_view id) {
  return !id.empty() && id.size() <= 12 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TicketLookup Refuse(TicketLookup lookup, std::string reason) {
  lookup.status = TicketLookup::Status::kRefused;
  lookup.error = std::move(reason);
  return lookup;
}

}  // namespace

std::string TicketStore::TicketName(std::string_view text, std::string* error) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string why;
  const std::optional<std::string> path = SpoolerFiles::ConfineToCache(text, &why);
  if (!path) {
    *error = why;
    return {};
  }
  const std::string rel = CacheFolder::Relative(*path);
  // The confined path must be one component directly in the cache folder: "sub/Quill.temp1" is
  // refused here even though it lies inside the cache.
  if (rel.empty() || rel.find('/') != std::string::npos) {
    *error = "a ticket must lie directly in the cache folder";
    return {};
  }
  // Refusing a leading "." keeps ticket names apart from ".quill-cqf" and other dot entries.
  if (rel.size() > kMaxName || rel.front() == '.' ||
      !std::all_of(rel.begin(), rel.end(), NameCharacter)) {
    *error = "a ticket's name is letters, digits, \".\", \"-\" and \"_\" (up to 200)";
    return {};
  }
  return rel;
}

bool TicketStore::Announce(const FilterJob& job, std::string_view text, std::string* error) const {
  std::string why;
  const std::string name = TicketName(text, &why);
  if (name.empty()) {
    *error = "refused ticket path: " + why;
    return false;
  }
  // An existing ticket or owner record refuses the name here; an existing .pending makes WriteNew
  // fail, and the existence check afterwards tells that case apart from a write error.
  if (cache_.Exists(name) || cache_.Exists(OwnerPath(name))) {
    *error = "refused ticket path: a ticket named " + name + " exists already";
    return false;
  }
  if (!cache_.WriteNew(PendingPath(name), OwnerRecord(job), 0600, &why)) {
    *error = cache_.Exists(PendingPath(name))
                 ? "refused ticket path: " + name + " was announced already"
                 : "cannot keep the ticket's name: " + why;
    return false;
  }
  // The newest announcement replaces the user's last name on this queue; if it cannot be stored,
  // the pending record is removed so the failed announce leaves nothing behind.
  if (!cache_.Replace(LastPath(job), name, 0600, &why)) {
    cache_.Remove(PendingPath(name));
    *error = "cannot keep the ticket's name: " + why;
    return false;
  }
  return true;
}

bool TicketStore::Write(const FilterJob& job, std::string_view xml, std::string* error) const {
  std::string name;
  std::string why;
  // With the attribute the write names its own ticket; without it, the user's last announced name
  // on this queue is used.
  if (const std::optional<std::string> named = job.Option(kTicketNameOption)) {
    name = TicketName(*named, &why);
    if (name.empty()) {
      *error = "refused ticket path: " + why;
      return false;
    }
  } else {
    name = cache_.Read(LastPath(job), kMaxRecord).value_or("");
    if (name.empty()) {
      *error = "Command_WritePSTemp without Command_PSTempFileName";
      return false;
    }
  }
  // With no pending record, a 512-byte probe file first tests for room, so an announcement lost
  // for want of space is reported with the write error instead of as a missing announcement.
  const std::optional<std::string> pending = cache_.Read(PendingPath(name), kMaxRecord);
  if (!pending) {
    // The announcement may have failed for want of room: that is the reason to give.
    const std::string probe = std::string(kTickets) + ".room";
    if (!cache_.Replace(probe, std::string(512, '.'), 0600, &why)) {
      *error = "cannot keep the job ticket: " + why;
      return false;
    }
    cache_.Remove(probe);
  }
  // The pending record must match the writer's user and queue; another user's announcement is left
  // untouched.
  if (!pending || *pending != OwnerRecord(job)) {
    *error = "Command_WritePSTemp for " + name + " without a Command_PSTempFileName of " +
             job.user + " on " + job.queue;
    return false;
  }
  // Used or refused, the announcement is spent.
  cache_.Remove(PendingPath(name));
  if (cache_.Read(LastPath(job), kMaxRecord).value_or("") == name) cache_.Remove(LastPath(job));
  if (xml.size() > kMaxTicketFile) {
    *error = "the job ticket is larger than " + std::to_string(kMaxTicketFile) + " bytes";
    return false;
  }
  if (!KRTJobTicket::Parse(xml)) {
    *error = "the job ticket is not a job ticket property list (empty, cut off or damaged)";
    return false;
  }
  // The owner record first: a ticket never exists without it, so it is never taken unowned.
  if (!cache_.WriteNew(OwnerPath(name), OwnerRecord(job), 0600, &why)) {
    *error = "cannot keep the job ticket's owner: " + why;
    return false;
  }
  // If the ticket cannot be created, its owner record is removed again, so no record stays behind
  // without a ticket.
  if (!cache_.WriteNew(name, xml, 0600, &why)) {
    cache_.Remove(OwnerPath(name));
    *error = "cannot write the job ticket: " + why;
    return false;
  }
  return true;
}

TicketLookup TicketStore::Take(const FilterJob& job) const {
  TicketLookup lookup;
  // No ticket option means status kNone and an unchanged print.
  const std::optional<std::string> named = job.Option(CreatePostscriptDataFileKey().c_str());
  if (!named) return lookup;
  std::string why;
  const std::string name = TicketName(*named, &why);
  if (name.empty()) return Refuse(std::move(lookup), "refused job ticket path \"" + *named + "\": " + why);
  lookup.path = SpoolerFiles::CacheFolder() + "/" + name;

  // A retry of the job reads the copy it kept, and nothing else.
  std::string source = name;
  // Job 42 naming Quill.temp7 gets ".quill-cqf/jobs/42-Quill.temp7": if that exists this is a
  // retry and only it is read; otherwise it becomes where the ticket is moved.
  if (NumericJobId(job.jobId)) {
    const std::string kept = std::string(kJobs) + job.jobId + "-" + name;
    if (cache_.Exists(kept)) {
      Message("DEBUG", "Job %s is retried: using its kept job ticket", job.jobId.c_str());
      source = kept;
    } else {
      lookup.kept = kept;
    }
  }
  if (source == name) {
    const std::optional<std::string> owner = cache_.Read(OwnerPath(name), kMaxRecord);
    // With no owner record, a file at the name did not come through Write; it is refused and left
    // in place.
    if (!owner) {
      return Refuse(std::move(lookup), cache_.Exists(name)
                                           ? "the job ticket " + lookup.path +
                                                 " was not handed over through the filter"
                                           : "the job ticket " + lookup.path + " is missing");
    }
    if (*owner != OwnerRecord(job)) {
      // Another user's ticket (or one for another queue) stays where it is, for its own job.
      return Refuse(std::move(lookup),
                    "the job ticket " + lookup.path + " belongs to another user's print");
    }
    if (!lookup.kept.empty()) {
      // The rename frees the name and leaves the copy for retries; errno from the failed rename
      // tells a vanished ticket from other errors.
      if (!cache_.Rename(name, lookup.kept)) {
        return Refuse(std::move(lookup), errno == ENOENT
                                             ? "the job ticket " + lookup.path + " is missing"
                                             : "cannot take the job ticket " + lookup.path + ": " +
                                                   std::strerror(errno));
      }
      source = lookup.kept;
    }
    // Once taken, the owner record goes, so the same name cannot be taken a second time through
    // it.
    cache_.Remove(OwnerPath(name));
  } else {
    // On a retry the kept copy is both what is read and what Drop would remove.
    lookup.kept = source;
  }

  const std::optional<std::string> xml = cache_.Read(source, kMaxTicketFile);
  // Saved at once, since the Remove below may change errno.
  const int read_error = errno;
  // Without a place to keep it for retries, the ticket is deleted now.
  if (lookup.kept.empty()) cache_.Remove(source);
  std::optional<std::vector<KRTJobTicket::Piece>> pieces;
  std::string failure;
  if (!xml) {
    failure = read_error == EFBIG    ? "the job ticket " + lookup.path + " is too large"
              : read_error == EINVAL ? "the job ticket " + lookup.path + " is not a regular file"
                                     : "cannot read the job ticket " + lookup.path + ": " +
                                           std::strerror(read_error);
  } else if (!(pieces = KRTJobTicket::Parse(*xml))) {
    failure = "the job ticket " + lookup.path +
              " is not a job ticket property list (empty, cut off or damaged)";
  }
  // A failed read or parse removes the kept copy through Drop; without a kept path the source was
  // already removed above.
  if (!failure.empty()) {
    // A retry would find the same: nothing is kept.
    Drop(lookup);
    return Refuse(std::move(lookup), failure);
  }
  lookup.status = TicketLookup::Status::kLoaded;
  lookup.pieces = std::move(*pieces);
  return lookup;
}

void TicketStore::Drop(const TicketLookup& lookup) const {
  if (!lookup.kept.empty()) cache_.Remove(lookup.kept);
}

TicketStore::Deletion TicketStore::DeleteOwned(const FilterJob& job, std::string_view rel) const {
  // A path with "/" is never a ticket name; the owner record is looked up first, then the pending
  // one, and whichever is found decides ownership and is removed along with the file at the name.
  if (rel.find('/') != std::string_view::npos) return Deletion::kNotATicket;
  const std::string name(rel);
  std::optional<std::string> record = cache_.Read(OwnerPath(name), kMaxRecord);
  std::string path = OwnerPath(name);
  if (!record) {
    record = cache_.Read(PendingPath(name), kMaxRecord);
    path = PendingPath(name);
  }
  if (!record) return Deletion::kNotATicket;
  if (*record != OwnerRecord(job)) return Deletion::kNotOwner;
  cache_.Remove(name);
  cache_.Remove(path);
  return Deletion::kDeleted;
}

void TicketStore::Prune(time_t now) const {
  // Listed names are relative to kTickets, hence the prefix on each Remove. A .pending older than
  // kPendingSeconds (one hour) goes; a .owner older than kKeepTicketSeconds (a day) takes its
  // ticket with it, e.g. "Quill.tempAB.owner" removes "Quill.tempAB" in the cache folder.
  for (const CacheFolder::Entry& entry : cache_.List(kTickets)) {
    const std::string_view name = entry.name;
    const bool pending = name.ends_with(kPending);
    const bool owner = name.ends_with(kOwner);
    const long age = static_cast<long>(now - entry.modified);
    if (pending && age > kPendingSeconds) {
      cache_.Remove(std::string(kTickets) + entry.name);
    } else if (owner && age > kKeepTicketSeconds) {
      cache_.Remove(name.substr(0, name.size() - kOwner.size()));
      cache_.Remove(std::string(kTickets) + entry.name);
    }
  }
  // Kept copies for retries are removed after a day, whether or not their job finished.
  for (const CacheFolder::Entry& entry : cache_.List(kJobs)) {
    if (now - entry.modified > kKeepTicketSeconds) cache_.Remove(std::string(kJobs) + entry.name);
  }
}

}  // namespace quill::cqf
