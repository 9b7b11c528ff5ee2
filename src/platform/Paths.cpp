/*
 * Resolves the system's fixed paths against a root taken from SetRoot first, then QUILL_ROOT, else
 * "/". Under "/" only "/Library" moves, to the state folder. Any other root prefixes every path.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <optional>

namespace quill {
namespace {

// The override holds SetRoot's value and outranks the environment until ResetRoot clears it.
std::optional<std::string>& root_override() {
  static std::optional<std::string> root;
  return root;
}

// Strips trailing slashes but keeps a lone "/", e.g. "/t//" gives "/t" and "" gives "/".
std::string without_trailing_slash(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root.empty() ? std::string("/") : root;
}

}  // namespace

std::string Paths::Root() {
  if (root_override()) return *root_override();
  const char* from_env = std::getenv(kRootVariable);
  return without_trailing_slash(from_env != nullptr ? from_env : "/");
}

void Paths::SetRoot(std::string root) { root_override() = without_trailing_slash(std::move(root)); }
void Paths::ResetRoot() { root_override().reset(); }

std::string Paths::Resolve(std::string_view path) {
  std::string root = Root();
  if (root == "/") {
    constexpr std::string_view kLibrary = "/Library";
    // Only the whole component matches: "/LibraryX" stays as it is, "/Library/Caches" becomes
    // "/var/lib/quill/Caches".
    const bool in_library = path.substr(0, kLibrary.size()) == kLibrary &&
                            (path.size() == kLibrary.size() || path[kLibrary.size()] == '/');
    if (!in_library) return std::string(path);
    return std::string(kStateFolder) + std::string(path.substr(kLibrary.size()));
  }
  // A relative path gets a separating slash: root "/t" with "tmp" gives "/t/tmp".
  if (!path.empty() && path.front() != '/') root += '/';
  return root + std::string(path);
}

}  // namespace quill
