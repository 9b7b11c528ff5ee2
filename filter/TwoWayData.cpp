/*
 * Builds the texts of a queue's two-way data file and writes the file in place. ServerInfoText,
 * TonerInfoText and TrayInfoText turn a ServerState into line formats separated by ":" and "@",
 * and BidiDataText wraps a body in SMDData XML. BuildTwoWayFile encodes each section as 32-bit
 * code units and passes it to CFileHdlr's record writer, and WriteTwoWayFile stores the result
 * through a temporary file and a rename while a marker file exists. Field and XmlAttribute keep
 * values from carrying separators or control characters into these formats.
 */
#include "TwoWayData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/UTF8.h"
#include "server/CFileHdlr.h"
#include "server/SpoolerFiles.h"
#include "server/XmlText.h"

namespace quill::cqf {
namespace {

// A value inside a section line: the separators of its format and line ends become blanks.
std::string Field(std::string_view value, std::string_view separators) {
  // Field("a:b\nc", ":") gives "a b c"; the string keeps its length, so positions do not shift.
  std::string out(value);
  for (char& c : out) {
    if (c == '\n' || c == '\r' || separators.find(c) != std::string_view::npos) c = ' ';
  }
  return out;
}

int MarkerTypeCode(std::string_view type) {
  if (type == "toner") return 1;
  if (type == "ink" || type == "ink-cartridge") return 2;
  if (type == "waste-toner" || type == "waste-ink") return 3;
  // Any other marker type, including an empty one, is coded 0.
  return 0;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    // Interrupted writes are retried; a zero-byte write counts as failure, so the loop cannot spin
    // forever.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

std::string ServerInfoText(const ServerState& state, const ServerProfile& profile) {
  std::vector<ServerProfile::Section> items;
  auto add = [&items](const char* item, const std::string& value) {
    // Empty values are skipped, so an item with no value is left out instead of written blank.
    if (!value.empty()) items.emplace_back(item, value);
  };
  add("ServerName", !state.name.empty() ? state.name : state.info);
  add("ServerVersion", state.firmware);
  add("ProductFamily", state.model);
  bool ps = false;
  bool pcl = false;
  for (const std::string& format : state.formats) {
    ps = ps || format == "application/postscript";
    pcl = pcl || format == "application/vnd.hp-PCL";
  }
  add("PSSupport", ps ? "yes" : "no");
  add("PCLSupport", pcl ? "yes" : "no");
  // Profile items are added only under names not already present, so the items built from the
  // state take precedence.
  for (const auto& [item, value] : profile.ServerInfoItems()) {
    bool known = false;
    for (const auto& have : items) known = known || have.first == item;
    if (!known) items.emplace_back(item, value);
  }
  std::string text;
  for (const auto& [item, value] : items) {
    // Each line puts the value first, then the item, e.g. "yes:PSSupport".
    text += Field(value, ":") + ":" + Field(item, ":") + "\n";
  }
  return text;
}

std::string TonerInfoText(const ServerState& state) {
  // A count line, then one line per marker of name@level@100@color@low@high@type, with "NULL" for
  // an empty color; a black toner at 40 reads "Black@40@100@...@1".
  std::string text = std::to_string(state.markers.size()) + "\n";
  for (const MarkerState& m : state.markers) {
    text += Field(m.name, "@") + "@" + std::to_string(m.level) + "@100@" +
            (m.color.empty() ? std::string("NULL") : Field(m.color, "@")) + "@" +
            std::to_string(m.low) + "@" + std::to_string(m.high) + "@" +
            std::to_string(MarkerTypeCode(m.type)) + "\n";
  }
  return text;
}

std::string TrayInfoText(const ServerState& state) {
  // The panel reads at most 20 trays.
  const size_t count = state.trays.size() < 20 ? state.trays.size() : 20;
  // The header count matches the trays written, and each tray ends in ":", so two trays give
  // "2:...:...:".
  std::string text = std::to_string(count) + ":";
  auto text_or = [](const std::string& value, const char* fallback) {
    return value.empty() ? std::string(fallback) : Field(value, "@:");
  };
  for (size_t i = 0; i < count; ++i) {
    const TrayState& t = state.trays[i];
    text += text_or(t.name, "N/A") + "@" + text_or(t.media, "N/A") + "@" + text_or(t.type, "EMPTY") +
            "@" + text_or(t.color, "EMPTY") + "@" + text_or(t.size, "EMPTY") + "@" +
            text_or(t.weight, "EMPTY") + "@" + text_or(t.source, "auto") + "@ready@" +
            std::to_string(t.level) + "@" + std::to_string(t.capacity) + ":";
  }
  return text;
}

namespace {

// `value` as the text of an XML attribute in double quotes. Control characters have no place in
// an attribute (XML 1.0 has no form for most): each becomes a blank.
std::string XmlAttribute(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    // Only bytes below 0x20 are replaced; UTF-8 bytes of 0x80 and above pass through to XmlEscape.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return XmlEscape(text);
}

}  // namespace

std::string BidiDataText(std::string_view locale, std::string_view ppdPath, std::string_view server,
                         std::string_view body) {
  // The texts come from users' commands: each is escaped, so none can add elements or attributes.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF8\"?>\n <SMDData>\n <Configuration locale=\"";
  text += XmlAttribute(locale);
  text += "\" encoding=\"UTF8\" ppdLocation0=\"";
  text += XmlAttribute(ppdPath);
  text += "\" server=\"";
  text += XmlAttribute(server);
  text += "\" ControlScope=\"Driver\" username=\"admin\" /> \n";
  text += body;
  // A final newline is added so the closing tag starts its own line.
  if (!body.empty() && body.back() != '\n') text += '\n';
  text += "</SMDData>\n";
  return text;
}

std::string WideBytes(std::string_view utf8) {
  const std::vector<char32_t> units = DecodeUTF8(utf8);
  // Each code point takes sizeof(char32_t) bytes in host byte order: "é", two bytes in UTF-8,
  // becomes four.
  std::string bytes(units.size() * sizeof(char32_t), '\0');
  if (!units.empty()) std::memcpy(bytes.data(), units.data(), bytes.size());
  return bytes;
}

std::string BuildTwoWayFile(const std::vector<ServerProfile::Section>& sections) {
  // The record writer also copies every record to standard error, which a filter's cupsd takes
  // for log lines: send that copy nowhere while the file is built.
  std::fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, 2);
  std::string text;
  for (const auto& [name, body] : sections) {
    const std::string payload = WideBytes(body);
    CFileHdlr::fileWriteData(name.c_str(), payload.data(), payload.size(), &text);
  }
  std::fflush(stderr);
  if (saved >= 0 && null >= 0) dup2(saved, 2);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
  return text;
}

bool WriteTwoWayFile(const std::string& folder, const std::string& queue, const std::string& text,
                     std::string* error) {
  const std::string marker = SpoolerFiles::MarkerFilePath(folder, queue);
  const std::string target = SpoolerFiles::DataFilePath(folder, queue);
  // The marker exists only while the data file is replaced and is removed at the end on every
  // path; O_NOFOLLOW refuses a symbolic link at its place.
  const int marker_fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (marker_fd < 0) {
    *error = "cannot create " + marker + ": " + std::strerror(errno);
    return false;
  }
  close(marker_fd);

  std::string temp = folder + "." + queue + ".bididata.XXXXXX";
  const int fd = mkstemp(temp.data());
  bool ok = fd >= 0;
  if (!ok) *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
  if (ok) {
    // mkstemp creates the file with mode 0600; fchmod gives the data file mode 0644.
    fchmod(fd, 0644);
    ok = WriteAll(fd, text) && fsync(fd) == 0;
    if (!ok) *error = "cannot write " + temp + ": " + std::strerror(errno);
    // A close error is recorded only when nothing failed before, so the first error is the one
    // reported.
    if (close(fd) != 0 && ok) {
      ok = false;
      *error = "cannot write " + temp + ": " + std::strerror(errno);
    }
    // rename replaces the target in one step, so a reader finds either the old file or the
    // complete new one.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
      ok = false;
      *error = "cannot rename " + temp + " to " + target + ": " + std::strerror(errno);
    }
    if (!ok) unlink(temp.c_str());
  }
  unlink(marker.c_str());
  return ok;
}

}  // namespace quill::cqf
