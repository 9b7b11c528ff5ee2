// Paths: maps the system's fixed absolute paths ("/Library/Caches/KRT/", "/tmp", ...) to where
// they live on this machine, so that a test or an installed system can move them all at once.
//
// With a root (the environment variable QUILL_ROOT, or `SetRoot`) every fixed path lives under
// it: tests point it at a temporary folder. Without one (or with "/"), the macOS folder
// "/Library" maps to the installed system's state folder (kStateFolder, "/var/lib/quill"), so
// "/Library/Caches/KRT" is "/var/lib/quill/Caches/KRT"; every other path ("/tmp", "/etc/quill",
// "/proc") stays where it is. The texts that travel in command jobs and tickets keep their
// "/Library/..." form: only the program that opens a file maps it.
#pragma once

#include <string>
#include <string_view>

#ifndef QUILL_STATE_FOLDER
#define QUILL_STATE_FOLDER "/var/lib/quill"
#endif

namespace quill {

class Paths {
 public:
  static constexpr const char* kRootVariable = "QUILL_ROOT";
  // Where "/Library" lives when there is no root: kept across reboots, owned by lp, because it
  // holds handed-over tickets waiting for their jobs and the queues' shared records (state, not
  // a cache that may be wiped).
  static constexpr const char* kStateFolder = QUILL_STATE_FOLDER;

  // The root every fixed path lives under; never empty, no trailing slash except for "/".
  static std::string Root();
  static void SetRoot(std::string root);
  // Forgets a root set by SetRoot, so that the environment decides again.
  static void ResetRoot();

  // Where the fixed path `path` (absolute, as the system names it) lives. A trailing slash of
  // `path` is kept.
  static std::string Resolve(std::string_view path);
};

}  // namespace quill
