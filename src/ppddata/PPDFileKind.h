// PPDFileKind: what a file offered as a PPD is, told from its first bytes before anything parses
// it, so that a program can say why it cannot use the file instead of reporting what the parse of
// the wrong kind of file runs into ("no key Duplex" for a PPD that has Duplex, but not as a
// vendor option). The reasons name no path: the caller puts the file or queue in front as the
// user named it.
#pragma once

#include <string>

namespace quill {

enum class PPDFileKind {
  kQuillPPD,      // a PPD of format 4.3 with the vendor extension (lines starting "*%KRT")
  kUnreadable,    // missing, a folder, not a regular file, or not readable by this user
  kCompressed,    // gzip data (CUPS keeps some PPDs so; this parser reads text only)
  kNotPPD,        // text that does not begin with a *PPD-Adobe line
  kOtherFormat,   // *PPD-Adobe other than "4.3", or *FormatVersion "4.0" or older
  kNotQuillPPD,   // a PPD without the vendor extension: no line starts with "*%KRT"
};

// The sentence for a PPD without the vendor extension, the same in every program that refuses
// one (the quill command and the desktop panel).
inline constexpr char kNotQuillPPDReason[] = "not a Quill PPD: its options work through lp -o";

struct PPDFileCheck {
  PPDFileKind kind = PPDFileKind::kQuillPPD;
  // Empty for kQuillPPD; otherwise why, without the file's name: "no such file", "it is a
  // folder", "no permission to read it", "compressed with gzip; unpack it first (gunzip)",
  // "not a PPD: it does not begin with *PPD-Adobe", "a PPD of format 4.0; Quill reads format
  // 4.3", kNotQuillPPDReason.
  std::string reason;

  [[nodiscard]] bool IsQuillPPD() const { return kind == PPDFileKind::kQuillPPD; }
};

// Looks at the file at `path`: whether it can be opened and read, then its first bytes and lines
// up to the first "*%KRT" line (a Quill PPD is known after a few kilobytes; a PPD without the
// extension is read to its end). A *FormatVersion line counts only before that first line, where
// the header keeps it. Never throws.
[[nodiscard]] PPDFileCheck CheckPPDFile(const std::string& path);

}  // namespace quill
