/*
 * Sorts a file on disk into a PPDFileKind, with a reason a user can read, without parsing the
 * whole PPD. CheckPPDFile first rules out missing, unreadable and non-regular files and gzip data.
 * It then reads the file in chunks, cuts the data into lines and feeds them to LineScan, which
 * stops as soon as the kind is known. A bad header ends the scan at the first line; a file with no
 * *%KRT line is read to its end.
 */
#include "ppddata/PPDFileKind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace quill {
namespace {

constexpr std::string_view kExtensionStart = "*%KRT";
constexpr std::string_view kHeaderKeyword = "*PPD-Adobe";
constexpr std::string_view kFormatKeyword = "*FormatVersion";
constexpr std::string_view kReadFormat = "4.3";
// A "line" this long without a line end is looked at as it stands: the file is no PPD text.
constexpr std::size_t kLongestLine = 64 * 1024;

PPDFileCheck Refused(PPDFileKind kind, std::string reason) { return {kind, std::move(reason)}; }

// errno values become short reasons. Any other error uses strerror's text with its first letter
// made lower case, so "Input/output error" reads "input/output error".
std::string ErrorReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no such file";
    case EACCES:
    case EPERM:
      return "no permission to read it";
    case EISDIR:
      return "it is a folder";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
      return text;
    }
  }
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The value of a `*Keyword: "value"` line: the quoted text, else the word after the colon.
std::string_view Value(std::string_view line) {
  // `*PPD-Adobe: "4.3"` gives 4.3 without quotes. `*FormatVersion: 4.0 x` gives 4.0, the first
  // word after the colon. A line without a colon gives "".
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view rest = line.substr(colon + 1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return rest.substr(0, rest.find('"'));
  }
  return rest.substr(0, rest.find_first_of(" \t"));
}

// "4.0" and older: the format before the one whose keywords the vendor extension builds on.
bool OlderThan41(std::string_view version) {
  int major = 0;
  int minor = 0;
  // "4.0" and "3" (minor taken as 0) are older. "4.1", "4.3" and text that does not start with a
  // number are not.
  if (std::sscanf(std::string(version).c_str(), "%d.%d", &major, &minor) < 1) return false;
  return major < 4 || (major == 4 && minor < 1);
}

// Looks at the lines in order until the kind is known.
class LineScan {
 public:
  // True once the kind is known (then in result()).
  bool Line(std::string_view line) {
    if (!header_seen_) {
      // A UTF-8 byte order mark before the header is skipped, and blank lines before the header
      // are passed over.
      if (StartsWith(line, "\xEF\xBB\xBF")) line.remove_prefix(3);
      if (line.find_first_not_of(" \t\f") == std::string_view::npos) return false;
      header_seen_ = true;
      if (!StartsWith(line, kHeaderKeyword)) {
        return Known(PPDFileKind::kNotPPD, "not a PPD: it does not begin with *PPD-Adobe");
      }
      const std::string_view format = Value(line);
      // The header's version must equal "4.3" exactly; "4.30" or an empty value is another format.
      if (format != kReadFormat) return OtherFormat(format);
      return false;
    }
    if (StartsWith(line, kExtensionStart)) return Known(PPDFileKind::kQuillPPD, "");
    // After the header, a line beginning *%KRT settles the kind at once. A *FormatVersion older
    // than 4.1 also settles it, as another format, whichever comes first.
    if (StartsWith(line, kFormatKeyword) && OlderThan41(Value(line))) return OtherFormat(Value(line));
    return false;
  }

  // The kind when the file ended before it was known.
  PPDFileCheck End() {
    if (!header_seen_) return Refused(PPDFileKind::kNotPPD, "not a PPD: the file is empty");
    // A header was seen but no *%KRT line came before the end of the file.
    return Refused(PPDFileKind::kNotQuillPPD, kNotQuillPPDReason);
  }

  [[nodiscard]] const PPDFileCheck& result() const { return result_; }

 private:
  bool Known(PPDFileKind kind, std::string reason) {
    result_ = Refused(kind, std::move(reason));
    return true;
  }
  bool OtherFormat(std::string_view format) {
    return Known(PPDFileKind::kOtherFormat,
                 "a PPD of format " + std::string(format.empty() ? "unknown" : format) +
                     "; Quill reads format " + std::string(kReadFormat));
  }

  bool header_seen_ = false;
  PPDFileCheck result_;
};

}  // namespace

PPDFileCheck CheckPPDFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // For a missing path, status() reports not_found together with an error code, so this case is
  // checked before the general error test.
  if (status.type() == std::filesystem::file_type::not_found) {
    return Refused(PPDFileKind::kUnreadable, "no such file");
  }
  if (error) return Refused(PPDFileKind::kUnreadable, ErrorReason(error.value()));
  if (status.type() == std::filesystem::file_type::directory) {
    return Refused(PPDFileKind::kUnreadable, "it is a folder");
  }
  // Opening a pipe or a device could wait for ever.
  if (status.type() != std::filesystem::file_type::regular) {
    return Refused(PPDFileKind::kUnreadable, "not a regular file");
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                        &std::fclose);
  if (file == nullptr) return Refused(PPDFileKind::kUnreadable, ErrorReason(errno));

  LineScan scan;
  std::string pending;
  char buffer[8192];
  bool first = true;
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    // The two gzip magic bytes are looked for only at the start of the first chunk read.
    if (first && got >= 2 && static_cast<unsigned char>(buffer[0]) == 0x1F &&
        static_cast<unsigned char>(buffer[1]) == 0x8B) {
      return Refused(PPDFileKind::kCompressed, "compressed with gzip; unpack it first (gunzip)");
    }
    first = false;
    pending.append(buffer, got);
    std::size_t start = 0;
    // Both CR and LF end a line. CRLF therefore also yields an empty line, which never settles
    // anything.
    for (std::size_t end; (end = pending.find_first_of("\r\n", start)) != std::string::npos;
         start = end + 1) {
      if (scan.Line(std::string_view(pending).substr(start, end - start))) return scan.result();
    }
    // An unfinished last line stays in `pending` and is joined with the next chunk.
    pending.erase(0, start);
    // A run longer than kLongestLine without a line end is judged as it stands and then dropped,
    // which bounds memory on non-text files.
    if (pending.size() > kLongestLine) {
      if (scan.Line(pending)) return scan.result();
      pending.clear();
    }
  }
  if (std::ferror(file.get()) != 0) return Refused(PPDFileKind::kUnreadable, ErrorReason(errno));
  // A last line with no line end is still looked at before the end of the file decides the kind.
  if (!pending.empty() && scan.Line(pending)) return scan.result();
  return scan.End();
}

}  // namespace quill
