#include "ppddata/PopupNoteTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/UserFolders.h"

namespace quill {
namespace {

constexpr size_t kFlagBytes = 3;
constexpr size_t kSlots = 5;
// Records and kept files above 4096 bytes are neither written nor read back.
constexpr size_t kMaxRecord = 4096;

// The lines after the flags, each without its line feed; `ended` tells whether the last one had
// one. Joining them again gives the record back byte for byte.
struct Lines {
  std::string flags;
  std::vector<std::string> lines;
  bool ended = false;
};

// Example: "abcK1\nT1\n" gives flags "abc", lines K1 and T1, and ended true; a record of three
// bytes or fewer gives no lines and ended false.
Lines Split(std::string_view record) {
  Lines split;
  split.flags = std::string(record.substr(0, kFlagBytes));
  std::string_view rest = record.size() > kFlagBytes ? record.substr(kFlagBytes) : std::string_view();
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    split.lines.emplace_back(rest.substr(0, end));
    split.ended = end != std::string_view::npos;
    rest = split.ended ? rest.substr(end + 1) : std::string_view();
  }
  return split;
}

std::string Join(const Lines& split) {
  std::string record = split.flags;
  for (size_t i = 0; i < split.lines.size(); ++i) {
    record += split.lines[i];
    if (i + 1 < split.lines.size() || split.ended) record += '\n';
  }
  return record;
}

// A queue name that may name a file: CUPS' names have no "/", and none starts with ".".
bool FileName(const std::string& queue) {
  return !queue.empty() && queue.find('/') == std::string::npos && queue.front() != '.' &&
         queue.find('\0') == std::string::npos;
}

std::string PathFor(const std::string& queue) {
  return UserConfigFolder() + "/popup-notes/" + queue;
}

}  // namespace

std::string PopupRecordWithoutTexts(std::string_view record) {
  if (record.size() <= kFlagBytes) return std::string(record);
  Lines split = Split(record);
  // Odd indexes 1, 3, ..., 9 are the five text lines; any lines past the tenth stay as they are.
  for (size_t i = 1; i < split.lines.size() && i < 2 * kSlots; i += 2) split.lines[i].clear();
  return Join(split);
}

bool KeepPopupNoteTexts(const std::string& queue, std::string_view record) {
  if (!FileName(queue) || record.size() > kMaxRecord) return false;
  const std::string path = PathFor(queue);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return false;
  chmod(std::filesystem::path(path).parent_path().c_str(), 0700);
  // Written under a side name and then renamed over the file, so a reader finds either the old
  // record or the whole new one; on any failure the side file is removed.
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string PopupRecordWithKeptTexts(const std::string& queue, std::string_view record) {
  if (!FileName(queue) || record.size() <= kFlagBytes) return std::string(record);
  std::ifstream in(PathFor(queue), std::ios::binary);
  if (!in) return std::string(record);
  std::ostringstream kept_text;
  kept_text << in.rdbuf();
  if (kept_text.str().size() > kMaxRecord) return std::string(record);
  const Lines kept = Split(kept_text.str());
  Lines joined = Split(record);
  // A kept slot gives its text only when it has both lines, a non-empty keyword, and a keyword
  // equal to the record's at the same index. Example: record "abcACCT\n\n" and kept
  // "abcACCT\n123\n" join to "abcACCT\n123\n".
  for (size_t i = 0; i + 1 < kept.lines.size() && i < 2 * kSlots; i += 2) {
    if (kept.lines[i].empty() || i >= joined.lines.size() || joined.lines[i] != kept.lines[i]) continue;
    // A record that stops at the keyword line gets the text line added, ending with a line feed.
    if (i + 1 >= joined.lines.size()) {
      joined.lines.resize(i + 2);
      joined.ended = true;
    }
    joined.lines[i + 1] = kept.lines[i + 1];
  }
  return Join(joined);
}

}  // namespace quill
