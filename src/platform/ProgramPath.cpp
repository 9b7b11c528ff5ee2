/*
 * Reads the running executable's path from the /proc/self/exe link and compares it with a given
 * path once canonical has resolved that path.
 */
#include "platform/ProgramPath.h"

#include <filesystem>
#include <system_error>

namespace quill {

std::string RunningProgramPath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

bool RunningProgramIs(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
  // A path that does not exist never matches.
  if (ec) return false;
  const std::string running = RunningProgramPath();
  return !running.empty() && running == wanted.string();
}

}  // namespace quill
