// TextCase: ASCII letter case for what users type (option keys, choices, command names), the same
// in every command whatever the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace quill::cli {

[[nodiscard]] inline char LowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerASCII(x) == LowerASCII(y);
         });
}

}  // namespace quill::cli
