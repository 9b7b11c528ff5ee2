/*
 * Does the cache folder's file work by descriptors: each relative path is split into components
 * and walked from a duplicate of the root descriptor with openat, opening every folder with
 * O_NOFOLLOW and O_DIRECTORY, so a link or a non-folder at any step fails instead of being
 * followed. OpenParent yields the holding folder's descriptor and the leaf name, and the file
 * operations then act on that leaf with the *at calls. UniqueFd closes each descriptor when it
 * goes out of scope, so every early return leaks nothing. Writes go through FillAndClose, which
 * removes a partial file, and WriteError turns their errno into a message.
 */
#include "CacheFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "server/SpoolerFiles.h"

namespace quill::cqf {
namespace {

// A link at a component then fails with ELOOP, and a file that is not a folder fails with ENOTDIR.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Loops because write may take only part of the data or be interrupted; a write of zero bytes is
// reported as EIO, so a false result always comes with an errno.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = write(fd, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Writes `data` to the new file `file` and closes it; on failure removes `leaf` from `folder` and
// gives the errno in *failure.
bool FillAndClose(UniqueFd file, int folder, const std::string& leaf, std::string_view data,
                  int* failure) {
  // errno is saved right after the write, before close or unlinkat can overwrite it.
  bool ok = WriteAll(file.Get(), data);
  *failure = errno;
  // A deferred write error can appear only at close, so it is checked; Release hands the
  // descriptor over so the UniqueFd does not close it a second time.
  if (ok && close(file.Release()) != 0) {
    ok = false;
    *failure = errno;
  }
  if (!ok) unlinkat(folder, leaf.c_str(), 0);
  return ok;
}

// Splits "a/b/c" into its components (empty ones dropped).
std::vector<std::string_view> Components(std::string_view rel) {
  // Example: "/a//b/" gives {"a", "b"}, and "" gives an empty list.
  std::vector<std::string_view> parts;
  while (!rel.empty()) {
    const size_t slash = rel.find('/');
    const std::string_view part = rel.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

// The self-move check keeps the descriptor from being closed and then taken back.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

std::optional<CacheFolder> CacheFolder::Open(std::string* error) {
  const std::string path = SpoolerFiles::CacheFolder();
  // No O_NOFOLLOW here: links are allowed on the configured path up to the folder, but never below
  // it.
  UniqueFd root(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.Valid()) {
    *error = "cannot open the cache folder " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return CacheFolder(std::move(root));
}

std::string CacheFolder::Relative(std::string_view path) {
  const std::string cache = SpoolerFiles::CacheFolder();
  // The prefix must be followed by '/': for a cache folder "/c", "/cx/f" and "/c" itself both give
  // "", while "/c/a/b" gives "a/b".
  if (path.substr(0, cache.size()) != cache || path.size() <= cache.size() ||
      path[cache.size()] != '/') {
    return {};
  }
  std::string rel(path.substr(cache.size() + 1));
  // Any "." or ".." component rejects the whole path, so a result never climbs out of the folder.
  for (const std::string_view part : Components(rel)) {
    if (part == "." || part == "..") return {};
  }
  return rel;
}

UniqueFd CacheFolder::OpenFolder(std::string_view rel, bool create, mode_t mode) const {
  // The walk starts from a duplicate, so replacing `current` at each step closes only copies and
  // never root_.
  UniqueFd current(fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!current.Valid()) return current;
  for (const std::string_view part : Components(rel)) {
    // Checked again because OpenFolder is public and its text need not come from Relative.
    if (part == "." || part == "..") {
      errno = EINVAL;
      return UniqueFd();
    }
    const std::string name(part);
    UniqueFd next(openat(current.Get(), name.c_str(), kFolderFlags));
    // EEXIST is accepted when another process made the folder in between; the reopen uses the same
    // flags, so a link planted in that gap still fails.
    if (!next.Valid() && errno == ENOENT && create) {
      if (mkdirat(current.Get(), name.c_str(), mode) != 0 && errno != EEXIST) return UniqueFd();
      next = UniqueFd(openat(current.Get(), name.c_str(), kFolderFlags));
    }
    if (!next.Valid()) return UniqueFd();
    current = std::move(next);
  }
  return current;
}

UniqueFd CacheFolder::OpenParent(std::string_view rel, bool create, std::string* leaf) const {
  // Example: "q/key" gives folder "q" and leaf "key"; "key" gives folder "" (the root); "q/" gives
  // an empty leaf and EINVAL.
  const size_t slash = rel.rfind('/');
  *leaf = std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
  if (leaf->empty() || *leaf == "." || *leaf == "..") {
    errno = EINVAL;
    return UniqueFd();
  }
  return OpenFolder(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash),
                    create);
}

bool CacheFolder::WriteNew(std::string_view rel, std::string_view data, mode_t mode,
                           std::string* error) const {
  std::string leaf;
  const UniqueFd folder = OpenParent(rel, true, &leaf);
  if (!folder.Valid()) {
    *error = "cannot open the folder of " + std::string(rel) + ": " + WriteError(errno);
    return false;
  }
  // O_EXCL with O_NOFOLLOW makes anything already at the leaf, a link included, fail with EEXIST.
  UniqueFd file(openat(folder.Get(), leaf.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.Valid()) {
    *error = errno == EEXIST ? std::string(rel) + " exists already"
                             : "cannot create " + std::string(rel) + ": " + WriteError(errno);
    return false;
  }
  int failure = 0;
  if (!FillAndClose(std::move(file), folder.Get(), leaf, data, &failure)) {
    *error = "cannot write " + std::string(rel) + ": " + WriteError(failure);
    return false;
  }
  return true;
}

bool CacheFolder::Replace(std::string_view rel, std::string_view data, mode_t mode,
                          std::string* error) const {
  std::string leaf;
  const UniqueFd folder = OpenParent(rel, true, &leaf);
  if (!folder.Valid()) {
    *error = "cannot open the folder of " + std::string(rel) + ": " + WriteError(errno);
    return false;
  }
  // Named after the leaf and this process's pid, so concurrent writers do not collide: leaf "key"
  // in process 812 gives ".key.812.new". A leftover of the same name is removed first, or O_EXCL
  // would refuse it.
  const std::string temporary = "." + leaf + "." + std::to_string(getpid()) + ".new";
  unlinkat(folder.Get(), temporary.c_str(), 0);
  UniqueFd file(openat(folder.Get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.Valid()) {
    *error = "cannot create " + std::string(rel) + ": " + WriteError(errno);
    return false;
  }
  int failure = 0;
  bool ok = FillAndClose(std::move(file), folder.Get(), temporary, data, &failure);
  // renameat swaps the new file in atomically, replacing whatever is at the leaf, a link included,
  // without following it.
  if (ok && renameat(folder.Get(), temporary.c_str(), folder.Get(), leaf.c_str()) != 0) {
    failure = errno;
    unlinkat(folder.Get(), temporary.c_str(), 0);
    ok = false;
  }
  if (!ok) *error = "cannot write " + std::string(rel) + ": " + WriteError(failure);
  return ok;
}

std::optional<std::string> CacheFolder::Read(std::string_view rel, size_t maxSize) const {
  std::string leaf;
  const UniqueFd folder = OpenParent(rel, false, &leaf);
  if (!folder.Valid()) return std::nullopt;
  const UniqueFd file(
      openat(folder.Get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) return std::nullopt;
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  // The size is checked here and again while reading, because the file can grow between fstat and
  // read.
  if (static_cast<unsigned long long>(info.st_size) > maxSize) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.Get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (text.size() + static_cast<size_t>(got) > maxSize) {
      errno = EFBIG;
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

bool CacheFolder::Remove(std::string_view rel) const {
  std::string leaf;
  const UniqueFd folder = OpenParent(rel, false, &leaf);
  // A missing parent folder means the file is already gone.
  if (!folder.Valid()) return errno == ENOENT;
  return unlinkat(folder.Get(), leaf.c_str(), 0) == 0 || errno == ENOENT;
}

bool CacheFolder::Rename(std::string_view from, std::string_view to) const {
  std::string from_leaf;
  std::string to_leaf;
  const UniqueFd from_folder = OpenParent(from, false, &from_leaf);
  if (!from_folder.Valid()) return false;
  // Folders are created for the destination only; the source must already exist.
  const UniqueFd to_folder = OpenParent(to, true, &to_leaf);
  if (!to_folder.Valid()) return false;
  return renameat(from_folder.Get(), from_leaf.c_str(), to_folder.Get(), to_leaf.c_str()) == 0;
}

bool CacheFolder::Exists(std::string_view rel) const {
  std::string leaf;
  const UniqueFd folder = OpenParent(rel, false, &leaf);
  if (!folder.Valid()) return false;
  struct stat info {};
  return fstatat(folder.Get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<CacheFolder::Entry> CacheFolder::List(std::string_view rel) const {
  std::vector<Entry> entries;
  UniqueFd folder = OpenFolder(rel, false);
  if (!folder.Valid()) return entries;
  // fdopendir takes over the descriptor it gets and closedir closes it, so it is given a
  // duplicate, and `folder` stays open for fstatat.
  const int listing = fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return entries;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return entries;
  }
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    // Entries that vanish before their stat are skipped; a link is listed with regular false and
    // its own time.
    if (fstatat(folder.Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({entry->d_name, S_ISREG(info.st_mode), info.st_mtime});
  }
  closedir(dir);
  return entries;
}

std::string CacheFolder::WriteError(int error) {
  // EDQUOT counts as a full disk too, since the user sees the same outcome.
  if (error == ENOSPC || error == EDQUOT) {
    return "the cache folder's disk is full (" + std::string(std::strerror(error)) + ")";
  }
  return std::strerror(error);
}

}  // namespace quill::cqf
