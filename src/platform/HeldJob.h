// HeldJob: how the filter tells the quill backend, and the job's owner, that a print job waits for
// its owner.
//
// A job that cannot print as it is (a required job note is missing, or one is refused) must
// neither print nor be lost, and only a backend can hold a job in CUPS. The filter writes the
// reason into a mark, a file named by the job id in the held-jobs folder, and sends nothing on;
// the quill backend, which runs next for the same job, finds the mark and holds the job with the
// reason as its state message. CUPS then clears the job's own message, so the mark stays where
// the job's owner reads it (`quill jobs`): the folder can be entered but not listed (0711) and a
// mark is readable (0644). A mark holds the reason only, which names notes and never their texts.
// The filter removes a job's mark when the job runs again, and marks older than kHeldMarkDays
// (of jobs cancelled while held) when it holds another.
//
// Filter and backend run as the same user (lp); the folder lies in the filter's cache folder,
// beside (not inside) the filter's private folder. Header only: the backend links nothing else.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The held-jobs folder, as the system names it (resolve with Paths), and its part below the
// cache folder.
inline constexpr char kHeldJobsFolder[] = "/Library/Caches/KRT/.quill-held";
inline constexpr char kHeldJobsBelowCache[] = ".quill-held";
// Modes of the folder (entered by every user, listed by none) and of a mark.
inline constexpr mode_t kHeldJobsFolderMode = 0711;
inline constexpr mode_t kHeldMarkMode = 0644;
// A mark untouched for this long belongs to a job that went while held.
inline constexpr int kHeldMarkDays = 30;
// The longest reason kept.
inline constexpr size_t kMaxHeldReason = 2048;
// The job state reason a held job gets.
inline constexpr char kHeldJobReason[] = "account-info-needed";

// True for a job id as cupsd gives it: 1 to 10 digits.
inline bool IsJobId(std::string_view id) {
  if (id.empty() || id.size() > 10) return false;
  for (const char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The reason of a mark's bytes as one line: at most kMaxHeldReason bytes, every control character
// a space (nothing of it may start another message in cupsd's log), a byte that is not part of a
// whole UTF-8 character (a reason cut in the middle of one, say) a "?".
inline std::string HeldReasonLine(std::string_view bytes) {
  bytes = bytes.substr(0, kMaxHeldReason);
  std::string line;
  line.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      line += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    // The length of the character that starts with c, and the smallest second byte allowed
    // (no overlong forms, no surrogates, nothing past U+10FFFF).
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    }
    bool whole = length > 0 && i + length <= bytes.size();
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
    }
    if (!whole) {
      line += '?';
      ++i;
      continue;
    }
    line.append(bytes.substr(i, length));
    i += length;
  }
  return line;
}

// A job's mark as read.
struct HeldMark {
  std::string reason;  // HeldReasonLine of its content
  time_t written = 0;  // when the filter wrote it
};

// Reads the mark of job `id` in `folder` (the resolved held-jobs folder): a regular file, never
// through a link, at most kMaxHeldReason bytes of it. Nullopt with errno set when the job has no
// mark (ENOENT), the id is not a job id (EINVAL), a link stands in its place (ELOOP) or it is not a
// regular file (EINVAL).
inline std::optional<HeldMark> ReadHeldMark(const std::string& folder, std::string_view id) {
  if (!IsJobId(id)) {
    errno = EINVAL;
    return std::nullopt;
  }
  const std::string path = folder + "/" + std::string(id);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return std::nullopt;
  }
  std::string bytes(kMaxHeldReason, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return HeldMark{HeldReasonLine(bytes), info.st_mtime};
}

}  // namespace quill
