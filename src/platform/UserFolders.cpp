/*
 * Builds the program's settings folder path from XDG_CONFIG_HOME or HOME.
 */
#include "platform/UserFolders.h"

#include <cstdlib>

namespace quill {

std::string UserConfigFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/quill";
  }
  const char* home = std::getenv("HOME");
  // With HOME unset this gives "/.config/quill".
  return std::string(home != nullptr ? home : "") + "/.config/quill";
}

}  // namespace quill
