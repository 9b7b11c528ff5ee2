// The checks every property list from outside passes before libplist: whatever the bytes (XML or
// binary, cut off, cyclic, nested without end), the check ends, and what it lets through parses
// without running the library's recursion off the stack. The first byte chooses XML only or both.
#include <cstdint>
#include <string_view>

#include "platform/PlistLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (plist_t root = quill::ParsePlist(bytes, 1u << 20, (data[0] & 1) != 0)) plist_free(root);
  return 0;
}
