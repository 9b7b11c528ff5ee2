// ProgramPath: the absolute path of the running program, as the kernel knows it.
#pragma once

#include <string>

namespace quill {

// The resolved path of the running executable; empty when it cannot be read.
std::string RunningProgramPath();

// True when the running executable is `path` (both resolved): a program built with its build
// tree's paths uses them only while it runs from that tree, not once installed.
bool RunningProgramIs(const std::string& path);

}  // namespace quill
