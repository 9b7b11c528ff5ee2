// TestKeys: the key file shared with the print server, for tests under a private root: job-note
// key bytes 0..239, vectors 0x80.., master key 0x40.. (not secret).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace quill::testing {

// Writes ROOT/etc/quill/keys.
inline void WriteTestKeys(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "etc/quill");
  std::ofstream keys(root / "etc/quill/keys");
  auto line = [&keys](const char* name, size_t count, int first) {
    keys << name << " = ";
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>((first + i) & 0xFF));
      keys << digits;
    }
    keys << "\n";
  };
  line("job-note-keys", 240, 0);
  line("job-note-vectors", 96, 0x80);
  line("token-master-key", 32, 0x40);
}

}  // namespace quill::testing
