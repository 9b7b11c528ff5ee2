// CacheFolder: the filter's file work inside the cache folder, done relative to an open
// descriptor of the folder and never through a symbolic link.
//
// Commands name files by text, and the cache folder is shared by every user of the spooler: a
// check of the text alone ("inside the folder, no ..") is undone by a folder link planted at
// any component. Here every component below the cache folder is opened with O_NOFOLLOW (folders
// with O_DIRECTORY as well), and every file operation (create, read, rename, delete) is made
// relative to the descriptor of the folder that holds it. A link anywhere on the way fails with
// ELOOP or ENOTDIR; nothing outside the folder is ever reached.
//
// Paths given to the methods are relative to the cache folder ("Quill.tempX", ".quill-cqf/q/key"),
// as Relative() makes them from a confined path; they hold no "." or ".." components.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cqf {

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

class CacheFolder {
 public:
  // One entry of a folder: its name, whether it is a regular file, and when it was last written.
  struct Entry {
    std::string name;
    bool regular = false;
    time_t modified = 0;
  };

  // Opens the cache folder (SpoolerFiles::CacheFolder(), which the administrator set up, so its own
  // path may go through links). Nullopt with the reason in *error when it cannot be opened.
  static std::optional<CacheFolder> Open(std::string* error);

  // `path` (inside the cache folder, as SpoolerFiles::ConfineToCache gives it) relative to the
  // folder; "" when it is not below it.
  [[nodiscard]] static std::string Relative(std::string_view path);

  // Opens folder `rel` ("" is the cache folder), creating missing components with `mode` when
  // `create` is set. An invalid descriptor with errno set when a component is missing, is not a
  // folder, or is a link.
  [[nodiscard]] UniqueFd OpenFolder(std::string_view rel, bool create, mode_t mode = 0700) const;

  // Creates file `rel` with `data`; it must not exist yet (a file, a link or anything else there is
  // left alone and refused). A write that fails part way removes what was written. False with the
  // reason in *error; a full disk is named as such.
  bool WriteNew(std::string_view rel, std::string_view data, mode_t mode, std::string* error) const;
  // Writes file `rel` with `data` through a temporary file renamed over it, so that a reader sees
  // the old content or the new, and a link at `rel` is replaced, never followed.
  bool Replace(std::string_view rel, std::string_view data, mode_t mode, std::string* error) const;
  // The content of the regular file `rel` (at most `maxSize` bytes); nullopt with errno set when it
  // is missing, a link, not a regular file (EINVAL) or larger (EFBIG).
  [[nodiscard]] std::optional<std::string> Read(std::string_view rel, size_t maxSize) const;
  // Removes file `rel` (a link itself, never what it points to); true when it is gone (also when
  // it was never there).
  bool Remove(std::string_view rel) const;
  // Renames `from` to `to`; `to` is replaced when it exists. False with errno set.
  bool Rename(std::string_view from, std::string_view to) const;
  // True when `rel` exists (a link counts, not what it points to).
  [[nodiscard]] bool Exists(std::string_view rel) const;
  // The entries of folder `rel` (nothing when it cannot be opened).
  [[nodiscard]] std::vector<Entry> List(std::string_view rel) const;

  // One line for an errno of a write: "the cache folder's disk is full" for ENOSPC and EDQUOT,
  // else strerror's text.
  [[nodiscard]] static std::string WriteError(int error);

 private:
  explicit CacheFolder(UniqueFd root) : root_(std::move(root)) {}
  // Opens the folder that holds `rel` and gives the last component in *leaf.
  [[nodiscard]] UniqueFd OpenParent(std::string_view rel, bool create, std::string* leaf) const;

  UniqueFd root_;
};

}  // namespace quill::cqf
