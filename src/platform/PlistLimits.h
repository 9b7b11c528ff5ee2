// PlistLimits: the checks a property list read from outside passes before it reaches libplist.
//
// libplist builds and frees its trees recursively, so a document of a few megabytes that nests
// arrays hundreds of thousands deep overflows the stack of whoever reads it. Every reader of a
// property list that another user, a file or the spooler could have written calls ParsePlist (or
// checks with WithinPlistLimits first): the size is bounded, and the nesting of arrays and
// dictionaries is counted without recursion (XML: the open <array> and <dict> elements; binary:
// the object graph from its top object) before the library sees the bytes.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

// Deeper than any property list this system writes or reads (the job ticket nests 1 deep, the
// preference list and the print settings 3).
inline constexpr size_t kMaxPlistDepth = 32;

// True when `bytes` is at most `maxSize` bytes long, holds no NUL inside XML text, and nests
// arrays and dictionaries at most `maxDepth` deep; false with the reason in *why (when given).
[[nodiscard]] bool WithinPlistLimits(std::string_view bytes, size_t maxSize,
                                     size_t maxDepth = kMaxPlistDepth, std::string* why = nullptr);

// The property list in `bytes` (XML, or binary when `binary` is set) after the checks above; null
// when refused or not a property list. The caller frees it (plist_free).
[[nodiscard]] plist_t ParsePlist(std::string_view bytes, size_t maxSize, bool binary = true,
                                 size_t maxDepth = kMaxPlistDepth);

}  // namespace quill
