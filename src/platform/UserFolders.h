// UserFolders: the folders of the user running the program.
#pragma once

#include <string>

namespace quill {

// The program's own settings folder: "$XDG_CONFIG_HOME/quill" when that is an absolute path, else
// "$HOME/.config/quill" (no trailing slash; not created here).
[[nodiscard]] std::string UserConfigFolder();

}  // namespace quill
