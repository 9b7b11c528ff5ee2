#include "PrintJob.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "CacheFolder.h"
#include "QueuePPD.h"
#include "TicketBuilder.h"
#include "TicketStore.h"
#include "PPDX/ChoiceConflicts.h"
#include "PPDX/KRTPPD.h"
#include "foundation/ProcessGlobals.h"
#include "platform/BackendURI.h"
#include "platform/HeldJob.h"

namespace quill::cqf {
namespace {

// The IPP "sides" option as the PPD's *Duplex choice ("Duplex=DuplexTumble"), as CUPS marks it;
// "" when the job has no sides option.
std::string SidesAsDuplex(std::string_view options) {
  const std::string text(options);
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  const char* sides = cupsGetOption("sides", count, parsed);
  std::string duplex;
  if (sides != nullptr) {
    const std::string value = sides;
    if (value == "one-sided") duplex = "Duplex=None";
    if (value == "two-sided-long-edge") duplex = "Duplex=DuplexNoTumble";
    if (value == "two-sided-short-edge") duplex = "Duplex=DuplexTumble";
  }
  cupsFreeOptions(count, parsed);
  return duplex;
}

// Output with a small buffer: inserted pieces are gathered, long stretches of the job are written
// straight from the read buffer.
class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd), buffer_(new char[kSize]) {}

  bool Write(std::string_view data) {
    if (failed_) return false;
    if (data.size() >= kSize / 2) return Flush() && WriteAll(data);
    if (used_ + data.size() > kSize && !Flush()) return false;
    std::memcpy(buffer_.get() + used_, data.data(), data.size());
    used_ += data.size();
    return true;
  }
  bool Flush() {
    if (used_ == 0) return !failed_;
    const bool ok = WriteAll(std::string_view(buffer_.get(), used_));
    used_ = 0;
    return ok;
  }
  [[nodiscard]] int Error() const { return errno_; }

 private:
  static constexpr size_t kSize = 64 * 1024;

  bool WriteAll(std::string_view data) {
    while (!data.empty()) {
      const ssize_t put = write(fd_, data.data(), data.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        errno_ = put < 0 ? errno : EIO;
        failed_ = true;
        return false;
      }
      data.remove_prefix(static_cast<size_t>(put));
    }
    return true;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
  int errno_ = 0;
};

// The main keywords that the PPD's constraint lines name ("*Duplex", "*PageSize", ...), read from
// its text without parsing it.
std::set<std::string, std::less<>> ConstrainedKeywords(const std::string& ppdPath) {
  std::set<std::string, std::less<>> keywords;
  std::ifstream in(ppdPath, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const bool constraint = line.rfind("*UIConstraints:", 0) == 0 ||
                            line.rfind("*NonUIConstraints:", 0) == 0 ||
                            line.rfind("*%KRTUIConstraints:", 0) == 0;
    if (!constraint) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) {
      if (word.size() > 1 && word[0] == '*') keywords.insert(word);
    }
  }
  return keywords;
}

// True when the job sets an option that a constraint of the PPD names: a job that sets none keeps
// the PPD's defaults for all of them, and what the defaults allow the PPD itself vouches for.
bool SetsConstrainedOption(const std::string& ppdPath, std::string_view options) {
  const std::set<std::string, std::less<>> keywords = ConstrainedKeywords(ppdPath);
  if (keywords.empty()) return false;
  const std::string text(options);
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  bool sets = false;
  for (int i = 0; i < count && !sets; ++i) {
    const std::string name = std::strcmp(parsed[i].name, "sides") == 0 ? "Duplex" : parsed[i].name;
    sets = keywords.count("*" + name) != 0;
  }
  cupsFreeOptions(count, parsed);
  return sets;
}

// The PPD's text ("" when it cannot be read): the dialog options lie at its end.
std::string ReadPPDText(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads `in` to its end, so that the filter before this one can finish writing.
void Drain(int in) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
  }
}

// The mark of a held job, relative to the cache folder.
std::string HeldMarkPath(const FilterJob& job) {
  return std::string(quill::kHeldJobsBelowCache) + "/" + job.jobId;
}

// Writes the mark of a held job where its owner can read it: the folder entered by every user but
// listed by none, the mark readable. Marks of jobs that went while held go after kHeldMarkDays.
bool WriteHeldMark(const CacheFolder& cache, const FilterJob& job, const std::string& reason,
                   std::string* error) {
  const UniqueFd folder =
      cache.OpenFolder(quill::kHeldJobsBelowCache, true, quill::kHeldJobsFolderMode);
  // The mode is set again: mkdir leaves out what the umask takes away.
  if (!folder.Valid() || fchmod(folder.Get(), quill::kHeldJobsFolderMode) != 0) {
    *error = std::string("cannot open the held-jobs folder: ") + std::strerror(errno);
    return false;
  }
  const time_t stale = std::time(nullptr) - time_t{quill::kHeldMarkDays} * 24 * 60 * 60;
  for (const CacheFolder::Entry& entry : cache.List(quill::kHeldJobsBelowCache)) {
    if (entry.modified < stale) {
      cache.Remove(std::string(quill::kHeldJobsBelowCache) + "/" + entry.name);
    }
  }
  if (!cache.Replace(HeldMarkPath(job), reason.substr(0, quill::kMaxHeldReason),
                     quill::kHeldMarkMode, error)) {
    return false;
  }
  const UniqueFd mark(openat(folder.Get(), job.jobId.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!mark.Valid() || fchmod(mark.Get(), quill::kHeldMarkMode) != 0) {
    *error = std::string("cannot make the mark readable: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Removes the mark that an earlier run of the job left: the job runs again, released. Only a job
// behind the quill backend can have one.
void ClearHeldMark(const FilterJob& job, std::optional<CacheFolder>& cache) {
  if (!job.behindBackend || !quill::IsJobId(job.jobId)) return;
  std::string error;
  if (!cache) cache = CacheFolder::Open(&error);
  if (cache) cache->Remove(HeldMarkPath(job));
}

// Stops a job that cannot print as it is. Behind the quill backend it is held: the reason goes
// to the backend, which holds the job with it, and nothing is printed. Any other queue can only
// stop the job.
int HoldJob(const FilterJob& job, int in, const std::string& reason) {
  if (!job.behindBackend || !quill::IsJobId(job.jobId)) {
    Message("ERROR", "%s; nothing was printed", reason.c_str());
    return 1;
  }
  std::string error;
  std::optional<CacheFolder> cache = CacheFolder::Open(&error);
  if (!cache || !WriteHeldMark(*cache, job, reason, &error)) {
    Message("ERROR", "%s; nothing was printed (the job cannot be held: %s)", reason.c_str(),
            error.c_str());
    return 1;
  }
  Drain(in);
  Message("INFO", "%s", reason.c_str());
  return 0;
}

}  // namespace

std::optional<std::string> ForbiddenChoices(const std::string& ppdPath, std::string_view options) {
  std::error_code ignored;
  if (ppdPath.empty() || !std::filesystem::is_regular_file(ppdPath, ignored)) return std::nullopt;
  // Parsing the PPD costs milliseconds: only a job that sets a constrained option pays for it.
  if (!SetsConstrainedOption(ppdPath, options)) return std::nullopt;
  const ParsedPPD ppd = ParseQueuePPD(ppdPath);
  const std::string sides = SidesAsDuplex(options);
  ApplyJobOptions(*ppd, options);
  if (!sides.empty()) ApplyJobOptions(*ppd, sides);
  return FirstForbiddenChoice(*ppd);
}

bool StreamJob(int in, int out, const std::vector<KRTJobTicket::Piece>* pieces, std::string* error,
               bool* unplaceable) {
  FdWriter writer(out);
  std::optional<TicketInjector> injector;
  if (pieces != nullptr) {
    injector = TicketInjector::Create(
        *pieces, [&writer](std::string_view data) { return writer.Write(data); }, error);
    if (!injector) {
      if (unplaceable != nullptr) *unplaceable = true;
      return false;
    }
  }
  // Page-aligned: reading from the page cache into the unaligned block malloc gave for a larger
  // buffer was several times slower than cat (measured with bench/filter_stream.py).
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  const std::unique_ptr<char, Free> buffer(static_cast<char*>(std::aligned_alloc(4096, kPrintReadSize)));
  if (!buffer) {
    *error = "Unable to allocate the read buffer";
    return false;
  }
  bool ok = true;
  for (;;) {
    const ssize_t got = read(in, buffer.get(), kPrintReadSize);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = std::string("Unable to read the print data: ") + std::strerror(errno);
      return false;
    }
    const std::string_view data(buffer.get(), static_cast<size_t>(got));
    ok = injector ? injector->Feed(data) : writer.Write(data);
    if (!ok) break;
  }
  if (ok && injector) injector->Finish();
  if (!writer.Flush()) {
    *error = std::string("Unable to write the print data: ") + std::strerror(writer.Error());
    return false;
  }
  return true;
}

int RunPrintJob(const FilterJob& job) {
  // A mark an earlier run left goes first (the job runs again), then the ticket: it leaves the
  // panel's path once read, whatever becomes of the job. Most jobs name none, and those need
  // nothing else of the cache folder.
  TicketLookup ticket;
  std::optional<CacheFolder> cache;
  ClearHeldMark(job, cache);
  if (job.options.find(CreatePostscriptDataFileKey()) != std::string::npos) {
    std::string error;
    if (!cache) cache = CacheFolder::Open(&error);
    if (!cache) {
      Message("ERROR", "%s", error.c_str());
      return 1;
    }
    const TicketStore store(*cache);
    store.Prune(std::time(nullptr));
    ticket = store.Take(job);
  }
  if (ticket.status == TicketLookup::Status::kRefused) {
    Message("ERROR", "%s", ticket.error.c_str());
    return 1;
  }
  // CUPS prints any combination a client sends; the queue's constraints hold for every job. The
  // ticket stays kept: the owner may change the job's options and restart it.
  if (const std::optional<std::string> forbidden = ForbiddenChoices(job.ppdPath, job.options)) {
    Message("ERROR", "The queue does not allow this combination: %s; nothing was printed",
            forbidden->c_str());
    return 1;
  }
  int in = 0;
  if (!job.file.empty()) {
    in = open(job.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      Message("ERROR", "Unable to open the print file: %s", std::strerror(errno));
      return 1;
    }
  }
  // On a queue with dialog options, a job without a ticket gets one built from its options, and
  // CUPS' feature blocks of those options leave every job (their values may be secret).
  const std::string ppdText = ReadPPDText(job.ppdPath);
  if (ticket.status == TicketLookup::Status::kLoaded) {
    std::vector<KRTJobTicket::Piece> suppressed = DialogOptionSuppression(ppdText);
    ticket.pieces.insert(ticket.pieces.begin(), suppressed.begin(), suppressed.end());
  } else {
    BuiltTicket built = BuildTicket(job, ppdText);
    if (built.status == BuiltTicket::Status::kHeld) {
      const int status = HoldJob(job, in, built.reason);
      if (in != 0) close(in);
      return status;
    }
    if (built.status == BuiltTicket::Status::kBuilt) {
      ticket.status = TicketLookup::Status::kLoaded;
      ticket.pieces = std::move(built.pieces);
      ticket.path = "built from the job's options";
    }
  }
  const bool loaded = ticket.status == TicketLookup::Status::kLoaded;
  if (loaded) {
    Message("DEBUG", "Putting %zu pieces of the job ticket %s into the job", ticket.pieces.size(),
            ticket.path.c_str());
  }
  std::string error;
  bool unplaceable = false;
  const bool ok = StreamJob(in, 1, loaded ? &ticket.pieces : nullptr, &error, &unplaceable);
  if (in != 0) close(in);
  // A ticket whose pieces have no place is refused for good: a retry would find the same.
  if (unplaceable && cache) TicketStore(*cache).Drop(ticket);
  if (!ok) {
    Message("ERROR", "%s", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace quill::cqf
