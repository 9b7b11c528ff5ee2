#include "CommandDispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "CacheFolder.h"
#include "ServerProfile.h"
#include "ServerQuery.h"
#include "TicketStore.h"
#include "TwoWayData.h"
#include "ppddata/CupsPPD.h"
#include "ppddata/OpenStepPlist.h"
#include "ppddata/PPDDataBlock.h"
#include "ppddata/PPDDataBlockUpdate.h"
#include "ppddata/PPDDataBlockWriter.h"
#include "ppddata/PopupNoteTexts.h"
#include "platform/PlistLimits.h"
#include "server/SpoolerFiles.h"

namespace quill::cqf {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDelimiter = "::DELIMIT::";
constexpr int kServerTimeoutMs = 10000;
constexpr const char* kStateFolder = ".quill-cqf";

using Handler = CommandStatus (*)(const FilterJob&, std::string_view, std::string*);

CommandStatus Refuse(std::string* error, std::string reason) {
  *error = std::move(reason);
  return CommandStatus::kRefused;
}

// A name made safe for a file of its own: anything but letters, digits, "-", "_" and "." is
// written as "_" (and a leading "." too).
std::string FileSafe(std::string_view name) {
  std::string out(name.empty() ? std::string_view("_") : name);
  for (char& c : out) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) c = '_';
  }
  if (out.front() == '.') out.front() = '_';
  return out;
}

// The cache folder, opened for a command that works in it.
std::optional<CacheFolder> OpenCache(std::string* error) { return CacheFolder::Open(error); }

// "<cache>/.quill-cqf/<queue>/<key>", relative to the cache folder: what the filter remembers for a
// queue between jobs.
std::string StatePath(const FilterJob& job, std::string_view key) {
  return std::string(kStateFolder) + "/" + FileSafe(job.queue) + "/" + std::string(key);
}

bool Remember(const CacheFolder& cache, const FilterJob& job, std::string_view key,
              std::string_view value, std::string* error) {
  return cache.Replace(StatePath(job, key), value, 0600, error);
}

std::string Recall(const FilterJob& job, std::string_view key) {
  std::string error;
  const std::optional<CacheFolder> cache = OpenCache(&error);
  if (!cache) return {};
  return cache->Read(StatePath(job, key), 4096).value_or("");
}

// Confines a name a command carries to the cache folder and gives it relative to the folder;
// names inside the filter's own state folder are refused too.
std::optional<std::string> CacheFile(std::string_view name, std::string* error) {
  std::string why;
  std::optional<std::string> path = SpoolerFiles::ConfineToCache(name, &why);
  if (!path) {
    *error = why;
    return std::nullopt;
  }
  std::string rel = CacheFolder::Relative(*path);
  if (rel.empty()) {
    *error = "file name outside the cache folder";
    return std::nullopt;
  }
  if (rel.compare(0, std::strlen(kStateFolder), kStateFolder) == 0 &&
      (rel.size() == std::strlen(kStateFolder) || rel[std::strlen(kStateFolder)] == '/')) {
    *error = "file name inside the filter's own folder";
    return std::nullopt;
  }
  return rel;
}

CommandStatus StoreBlock(const FilterJob& job, const char* block, std::string_view data,
                         std::string* error) {
  if (job.ppdPath.empty()) return Refuse(error, "no PPD for the queue (PPD is not set)");
  const int rc = ppdxWriteData(job.ppdPath.c_str(), block, data.data(), data.size());
  if (rc == -1) return Refuse(error, std::string("cannot store block ") + block + ": data too large");
  if (rc != 0) {
    return Refuse(error, std::string("cannot store block ") + block + " in " + job.ppdPath + ": " +
                             std::strerror(errno));
  }
  Message("DEBUG", "Stored block %s (%zu bytes)", block, data.size());
  return CommandStatus::kDone;
}

// A language code as the server names them ("en", "ja", "zh_CN", "pt-BR"): letters, digits, "-"
// and "_". It goes into the two-way data file's XML, so nothing else is taken.
bool IsLanguageCode(std::string_view code) {
  return !code.empty() && code.size() <= kMaxLocaleCode &&
         std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

CommandStatus LocaleCode(const FilterJob& job, std::string_view text, std::string* error) {
  std::string code(text.substr(0, std::min<size_t>(text.size(), kMaxLocaleCode + 2)));
  while (!code.empty() && (code.back() == '\n' || code.back() == '\r' || code.back() == ' ')) {
    code.pop_back();
  }
  if (!IsLanguageCode(code)) {
    return Refuse(error, "a language code is up to " + std::to_string(kMaxLocaleCode) +
                             " letters, digits, \"-\" and \"_\"");
  }
  const std::optional<CacheFolder> cache = OpenCache(error);
  if (!cache || !Remember(*cache, job, "LocaleCode", code, error)) return CommandStatus::kRefused;
  return CommandStatus::kDone;
}

// The folder of the two-way data file: beside the panel bundle that the PPD names, else the
// cache folder.
std::string TwoWayFolder(const FilterJob& job) {
  std::string folder;
  {
    CupsPPD ppd(job.ppdPath);
    const char* bundle = ppd ? CupsPPD::FindAttrValue(ppd.get(), "APDialogExtension") : nullptr;
    if (bundle != nullptr) folder = SpoolerFiles::TwoWayDataFolder(bundle);
  }
  if (folder.empty()) folder = SpoolerFiles::CacheFolder() + "/";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

CommandStatus UpdateCommands(const FilterJob& job, std::string_view text, std::string* error) {
  const UpdateRequest request = ParseUpdateRequest(text);
  if (!IsSafeIdentifier(request.identifier)) {
    return Refuse(error, "bad request identifier in Command_UpdateCommands");
  }
  const ServerProfile profile = ServerProfile::Load(ServerProfile::PathFor(job.queue));
  for (const std::string& problem : profile.Problems()) {
    Message("WARNING", "Server profile of %s: %s", job.queue.c_str(), problem.c_str());
  }
  const std::string queue_uri = PrintServerURI("", job.deviceURI);
  const std::string uri = PrintServerURI(request.address, job.deviceURI);
  // Only the queue's own server is asked, or one its administrator allowed: a user's address
  // never makes the filter connect wherever that user likes.
  const bool own_server = SameServer(uri, queue_uri);
  const std::optional<CacheFolder> cache = OpenCache(error);
  if (!cache) return CommandStatus::kRefused;
  const std::string error_file =
      CacheFolder::Relative(SpoolerFiles::ConnectionErrorFilePath(request.identifier));
  if (!own_server && !AllowedServer(uri, profile.AllowedServers())) {
    Message("WARNING", "Not asking %s: not the queue's print server nor an allowed one",
            uri.empty() ? "an unusable address" : uri.c_str());
    const std::string reason = "the address " + request.address +
                               " is not the queue's print server and not one its administrator allowed";
    if (!cache->Replace(error_file, reason + "\n", 0644, error)) return CommandStatus::kRefused;
    return CommandStatus::kDone;
  }
  QueryResult answer = QueryPrintServer(uri, kServerTimeoutMs);
  if (!answer.ok) {
    // The panel's wait ends on this file. Only the queue's own server, found unreachable, marks the
    // queue's address invalid for every user; an address one user typed marks nothing for others.
    Message("WARNING", "Print server not reachable: %s", answer.error.c_str());
    if (!cache->Replace(error_file, answer.error + "\n", 0644, error)) return CommandStatus::kRefused;
    if (!own_server) return CommandStatus::kDone;
    return StoreBlock(job, "KRInvalidPrinterAddress", "yes", error);
  }

  std::string ppd_path = request.rest.substr(0, request.rest.find(kDelimiter));
  std::vector<ServerProfile::Section> sections = {
      {"ServerInfo", ServerInfoText(answer.state, profile)},
      {"TonerInfo", TonerInfoText(answer.state)},
      {"TrayInfo", TrayInfoText(answer.state)},
  };
  std::string bidi_body;
  for (const auto& section : profile.Sections()) {
    if (section.first == "ServerInfo" || section.first == "TonerInfo" || section.first == "TrayInfo") {
      continue;  // the server's own answer wins
    }
    if (section.first == ServerProfile::kAllowedServersSection) continue;  // for the filter only
    if (section.first == "BidiData") {
      bidi_body = section.second;
      continue;
    }
    sections.push_back(section);
  }
  sections.push_back({"BidiData", BidiDataText(Recall(job, "LocaleCode"), ppd_path, uri, bidi_body)});

  const std::string folder = TwoWayFolder(job);
  if (!WriteTwoWayFile(folder, FileSafe(job.queue), BuildTwoWayFile(sections), error)) {
    return CommandStatus::kRefused;
  }
  Message("DEBUG", "Wrote %s%s.bididata from %s", folder.c_str(), job.queue.c_str(), uri.c_str());
  if (own_server && ReadPPDDataBlock(job.ppdPath, "KRInvalidPrinterAddress") == "yes") {
    return StoreBlock(job, "KRInvalidPrinterAddress", "no", error);
  }
  return CommandStatus::kDone;
}

// Splits a list of file names at "::DELIMIT::" and line ends.
std::vector<std::string_view> FileNames(std::string_view text) {
  std::vector<std::string_view> names;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.size();
    size_t skip = 0;
    const size_t delimiter = text.find(kDelimiter, at);
    const size_t line_end = text.find_first_of("\r\n", at);
    if (delimiter != std::string_view::npos) {
      end = delimiter;
      skip = kDelimiter.size();
    }
    if (line_end != std::string_view::npos && line_end < end) {
      end = line_end;
      skip = 1;
    }
    const std::string_view name = text.substr(at, end - at);
    if (!name.empty()) names.push_back(name);
    if (skip == 0) break;
    at = end + skip;
  }
  return names;
}

CommandStatus DeleteUpdateFiles(const FilterJob& job, std::string_view text, std::string* error) {
  std::vector<std::string> files;
  for (const std::string_view name : FileNames(text)) {
    std::string why;
    std::optional<std::string> rel = CacheFile(name, &why);
    if (!rel) return Refuse(error, "refused to delete \"" + std::string(name) + "\": " + why);
    files.push_back(std::move(*rel));
  }
  const std::optional<CacheFolder> cache = OpenCache(error);
  if (!cache) return CommandStatus::kRefused;
  const TicketStore tickets(*cache);
  for (const std::string& rel : files) {
    // A job ticket goes only at its owner's word.
    switch (tickets.DeleteOwned(job, rel)) {
      case TicketStore::Deletion::kDeleted:
        Message("DEBUG", "Deleted the job ticket %s", rel.c_str());
        continue;
      case TicketStore::Deletion::kNotOwner:
        Message("WARNING", "Not deleting %s: a job ticket of another user", rel.c_str());
        continue;
      case TicketStore::Deletion::kNotATicket:
        break;
    }
    if (cache->Exists(rel) && cache->Remove(rel)) {
      Message("DEBUG", "Deleted %s", rel.c_str());
    } else if (cache->Exists(rel)) {
      Message("WARNING", "Cannot delete %s: %s", rel.c_str(), std::strerror(errno));
    }
  }
  return CommandStatus::kDone;
}

std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

CommandStatus PSTempFileName(const FilterJob& job, std::string_view text, std::string* error) {
  const std::optional<CacheFolder> cache = OpenCache(error);
  if (!cache) return CommandStatus::kRefused;
  return TicketStore(*cache).Announce(job, text, error) ? CommandStatus::kDone
                                                        : CommandStatus::kRefused;
}

CommandStatus WritePSTemp(const FilterJob& job, std::string_view text, std::string* error) {
  const std::optional<CacheFolder> cache = OpenCache(error);
  if (!cache) return CommandStatus::kRefused;
  const TicketStore tickets(*cache);
  tickets.Prune(std::time(nullptr));
  if (!tickets.Write(job, text, error)) return CommandStatus::kRefused;
  Message("DEBUG", "Wrote a job ticket for %s (%zu bytes)", job.user.c_str(), text.size());
  return CommandStatus::kDone;
}

CommandStatus PSKRDestination(const FilterJob& job, std::string_view text, std::string* error) {
  std::string why;
  std::optional<std::string> rel = CacheFile(TrimLine(text), &why);
  if (!rel) return Refuse(error, "refused mailbox folder: " + why);
  const std::optional<CacheFolder> cache = OpenCache(error);
  if (!cache) return CommandStatus::kRefused;
  if (!cache->OpenFolder(*rel, true, 0755).Valid()) {
    return Refuse(error, "cannot create the mailbox folder " + *rel + ": " + std::strerror(errno));
  }
  if (!Remember(*cache, job, "PSKRDestination." + FileSafe(job.user),
                SpoolerFiles::CacheFolder() + "/" + *rel, error)) {
    return CommandStatus::kRefused;
  }
  return CommandStatus::kDone;
}

// Presets are texts of the job-properties window's own format; what bounds them is their size,
// since the queue's PPD, where they are stored, is read at every print.
CommandStatus StoreBoundedBlock(const FilterJob& job, const char* block, std::string_view text,
                                std::string* error) {
  if (text.size() > kMaxBlockText) {
    return Refuse(error, std::string("block ") + block + " refused: " + std::to_string(text.size()) +
                             " bytes, more than " + std::to_string(kMaxBlockText));
  }
  return StoreBlock(job, block, text, error);
}
CommandStatus LocalPresets(const FilterJob& job, std::string_view text, std::string* error) {
  return StoreBoundedBlock(job, "KRLocalJPPresets", text, error);
}
CommandStatus WritePresetData(const FilterJob& job, std::string_view text, std::string* error) {
  return StoreBoundedBlock(job, "KRlocalPreset", text, error);
}
// The printer preference list: every panel of the queue reads it, so only a property list whose
// root is an array (the list's form) is stored.
CommandStatus DriverPreference(const FilterJob& job, std::string_view text, std::string* error) {
  if (text.size() > kMaxBlockText) {
    return Refuse(error, "the printer preference list is larger than " +
                             std::to_string(kMaxBlockText) + " bytes");
  }
  plist_t list = quill::ParsePlist(text, kMaxBlockText, /*binary=*/false);
  const bool is_list = list != nullptr && plist_get_node_type(list) == PLIST_ARRAY;
  if (list != nullptr) plist_free(list);
  if (!is_list) return Refuse(error, "the printer preference list is not a property-list array");
  // The panel reads this block as wide text.
  return StoreBlock(job, "KRDriverPreference", WideBytes(text), error);
}
// Each user's record is that user's alone. A panel sends the whole dictionary of users' records as
// it read it, with its own entry changed; of it only the entry of the job's user is taken, and it
// replaces that user's stored entry under the PPD's lock. Every other stored entry stays as it is.
// A text that is not a dictionary, or an entry that is not a text record, changes nothing.
CommandStatus PopupJnData(const FilterJob& job, std::string_view text, std::string* error) {
  if (text.size() > kMaxBlockText) return Refuse(error, "the popup job-note records are too large");
  std::optional<quill::OpenStepPlist> incoming = quill::OpenStepPlist::Parse(text);
  if (!incoming || !incoming->IsDictionary()) {
    return Refuse(error, "the popup job-note records are not a dictionary; nothing was changed");
  }
  const quill::OpenStepPlist* record = incoming->Find(job.user);
  if (record == nullptr) {
    Message("DEBUG", "No popup job-note record of %s in the command: nothing to store", job.user.c_str());
    return CommandStatus::kDone;
  }
  if (!record->IsString() || record->String().size() > kMaxPopupRecord) {
    return Refuse(error, "the popup job-note record of " + job.user +
                             " is not a text of up to " + std::to_string(kMaxPopupRecord) + " bytes");
  }
  if (job.ppdPath.empty()) return Refuse(error, "no PPD for the queue (PPD is not set)");
  std::size_t stored_size = 0;
  bool too_large = false;
  const int rc = ppdxUpdateData(
      job.ppdPath.c_str(), "KRPopupJnData",
      [&](std::string_view current) -> std::optional<std::string> {
        // The panel reads the block as a C string.
        current = current.substr(0, current.find('\0'));
        std::optional<quill::OpenStepPlist> merged = quill::OpenStepPlist::Parse(current);
        if (!merged || !merged->IsDictionary()) merged = quill::OpenStepPlist::MakeDictionary();
        // Note texts stay in their users' own folders: none is kept in the PPD, which every user
        // can read (records stored before, or by other clients, lose theirs here).
        for (const std::string& user : merged->Keys()) {
          const quill::OpenStepPlist* entry = merged->Find(user);
          if (entry != nullptr && entry->IsString()) {
            merged->Set(user, quill::OpenStepPlist(quill::PopupRecordWithoutTexts(entry->String())));
          }
        }
        merged->Set(job.user, quill::OpenStepPlist(quill::PopupRecordWithoutTexts(record->String())));
        std::string result = merged->ToText();
        if (result.size() > kMaxBlockText) {
          too_large = true;
          return std::nullopt;
        }
        stored_size = result.size();
        return result;
      });
  if (too_large) return Refuse(error, "the popup job-note records would grow too large");
  if (rc == -1) return Refuse(error, "cannot store block KRPopupJnData: data too large");
  if (rc != 0) {
    return Refuse(error, "cannot store block KRPopupJnData in " + job.ppdPath + ": " +
                             std::strerror(errno));
  }
  Message("DEBUG", "Stored the popup job-note record of %s (block of %zu bytes)", job.user.c_str(),
          stored_size);
  return CommandStatus::kDone;
}

struct Command {
  std::string_view title;
  bool takesIdentifier;  // the title may go on with an identifier
  Handler handler;
};

constexpr Command kCommands[] = {
    {"Command_LocaleCode", false, LocaleCode},
    {"Command_UpdateCommands", false, UpdateCommands},
    {"Command_DeleteUpdateFiles", false, DeleteUpdateFiles},
    {"Command_PSTempFileName", false, PSTempFileName},
    {"Command_WritePSTemp", false, WritePSTemp},
    {"Command_PSKRDestination", false, PSKRDestination},
    {"Command_PRINTERLOCALPRESETS", false, LocalPresets},
    {"Command_WritePresetData", true, WritePresetData},
    {"Command_KRTPrefs", true, DriverPreference},
    {"command_PopupJnData", false, PopupJnData},
};

const Command* FindCommand(std::string_view title) {
  for (const Command& command : kCommands) {
    if (title == command.title) return &command;
  }
  for (const Command& command : kCommands) {
    if (command.takesIdentifier && title.substr(0, command.title.size()) == command.title) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace

UpdateRequest ParseUpdateRequest(std::string_view text) {
  UpdateRequest request;
  const size_t first = text.find(kDelimiter);
  request.identifier = std::string(text.substr(0, first));
  if (first == std::string_view::npos) return request;
  text.remove_prefix(first + kDelimiter.size());
  const size_t second = text.find(kDelimiter);
  request.address = std::string(text.substr(0, second));
  if (second != std::string_view::npos) request.rest = std::string(text.substr(second + kDelimiter.size()));
  return request;
}

bool IsSafeIdentifier(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 128) return false;
  for (const char c : identifier) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool ReadCommandText(const FilterJob& job, std::string* text, std::string* error) {
  int in = 0;
  if (!job.file.empty()) {
    in = open(job.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      *error = "cannot open the command file: " + std::string(std::strerror(errno));
      return false;
    }
  }
  text->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof(buffer));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read the command: " + std::string(std::strerror(errno));
      ok = false;
      break;
    }
    if (text->size() + static_cast<size_t>(got) > kMaxCommandText) {
      *error = "command text longer than " + std::to_string(kMaxCommandText) + " bytes";
      ok = false;
      break;
    }
    text->append(buffer, static_cast<size_t>(got));
  }
  if (in != 0) close(in);
  return ok;
}

CommandStatus HandleCommand(const FilterJob& job, std::string_view text, std::string* error) {
  const Command* command = FindCommand(job.title);
  if (command == nullptr) return Refuse(error, "unknown command \"" + job.title + "\"");
  return command->handler(job, text, error);
}

int RunCommandJob(const FilterJob& job) {
  std::string text;
  std::string error;
  if (!ReadCommandText(job, &text, &error)) {
    Message("ERROR", "%s: %s", job.title.c_str(), error.c_str());
    return 1;
  }
  // An empty command comes as one blank byte with a job option saying so (cupsd takes no job
  // without data).
  if (job.EmptyCommand()) text.clear();
  // Command files of CUPS' own (a "#CUPS-COMMAND" header) are not ours: nothing to do.
  if (text.rfind("#CUPS-COMMAND", 0) == 0) {
    Message("DEBUG", "CUPS command file ignored");
    return 0;
  }
  Message("DEBUG", "Command %s (%zu bytes) for %s", job.title.c_str(), text.size(), job.queue.c_str());
  if (HandleCommand(job, text, &error) != CommandStatus::kDone) {
    Message("ERROR", "%s: %s", job.title.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace quill::cqf
