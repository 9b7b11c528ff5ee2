/*
 * Keeps a queue's print settings as an ordered list of named libplist nodes, with a
 * key-to-position map for lookup, and reads and writes them as an XML property list in the user's
 * config folder. Each entry owns its node: the setters hand a new node to SetValue, which frees
 * any node it replaces, and Remove, Clear and the destructor free what they drop. The typed
 * getters read a node only when its type fits, and GetInteger and GetBoolean also convert between
 * reals, integers and booleans. Load goes through PathForQueue, a size check and FromXML, which
 * keeps only entries whose strings are valid UTF-8 without control characters. Save writes ToXML
 * into a temporary file and renames it into place.
 */
#include "platform/PrintSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Log.h"
#include "platform/PlistLimits.h"
#include "platform/TextEncoding.h"
#include "platform/UserFolders.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// The text of a string node, NUL bytes included (libplist's own copy asserts on them).
std::string_view string_of(plist_t node) {
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  // A node with no string text gives an empty view; the view borrows the node's own text, so it is
  // valid only while the node lives.
  return text != nullptr ? std::string_view(text, static_cast<std::size_t>(length))
                         : std::string_view();
}

// C0 controls (tab, newline and NUL included) and DEL are caught byte by byte, then C1 controls by
// their two-byte UTF-8 form; for example "a\tb" and the bytes C2 85 both count, while C2 A0 does
// not.
bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  // C1 controls U+0080..U+009F are C2 80..C2 9F in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC2 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// True when every string below `node` (keys of dictionaries included) is acceptable text.
bool node_text_acceptable(plist_t node, int depth = 0) {
  // A tree deeper than 64 levels is refused as a whole rather than walked, which also bounds the
  // recursion.
  if (depth > 64) return false;  // no settings value nests this deep
  switch (plist_get_node_type(node)) {
    case PLIST_STRING:
      return PrintSettings::IsAcceptableText(string_of(node));
    case PLIST_ARRAY: {
      const uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        if (!node_text_acceptable(plist_array_get_item(node, i), depth + 1)) return false;
      }
      return true;
    }
    case PLIST_DICT: {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      bool ok = true;
      // The walk stops at the first bad key or value; each key comes as a malloc'd copy that is
      // freed after its check, and the iterator is freed once the walk ends.
      while (ok) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (key == nullptr) break;
        ok = PrintSettings::IsAcceptableText(key) && node_text_acceptable(value, depth + 1);
        std::free(key);
      }
      std::free(it);
      return ok;
    }
    // Any other node type holds no string and passes.
    default:
      return true;
  }
}

}  // namespace

PrintSettings::PrintSettings() = default;

// Clear frees every node that the entries own.
PrintSettings::~PrintSettings() { Clear(); }

PrintSettings::PrintSettings(const PrintSettings& other) { *this = other; }

// Deep copy: each node is duplicated with plist_copy so that the two objects never share a node
// that both would free; the index can be copied as it is because the positions match.
PrintSettings& PrintSettings::operator=(const PrintSettings& other) {
  // Without this guard, Clear would free the nodes before they are copied.
  if (this == &other) return *this;
  Clear();
  entries_.reserve(other.entries_.size());
  for (const Entry& e : other.entries_) entries_.push_back({e.key, plist_copy(e.value)});
  index_ = other.index_;
  return *this;
}

PrintSettings::PrintSettings(PrintSettings&& other) noexcept
    : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
  // The source is left with no entries, so its own Clear cannot free the moved nodes a second
  // time.
  other.entries_.clear();
  other.index_.clear();
}

PrintSettings& PrintSettings::operator=(PrintSettings&& other) noexcept {
  if (this == &other) return *this;
  // The nodes this object held are freed before it takes over the source's nodes.
  Clear();
  entries_ = std::move(other.entries_);
  index_ = std::move(other.index_);
  other.entries_.clear();
  other.index_.clear();
  return *this;
}

// Takes ownership of `value`. A null value removes the key; an existing key keeps its position and
// only its node is replaced, with the old node freed; a new key is appended at the end, so
// insertion order carries into Keys and ToXML.
void PrintSettings::SetValue(std::string_view key, plist_t value) {
  if (value == nullptr) {
    Remove(key);
    return;
  }
  if (auto it = index_.find(std::string(key)); it != index_.end()) {
    plist_free(entries_[it->second].value);
    entries_[it->second].value = value;
    return;
  }
  // entries_.size() before the push is the position that the new entry takes.
  index_.emplace(std::string(key), entries_.size());
  entries_.push_back({std::string(key), value});
}

void PrintSettings::SetString(std::string_view key, std::string_view text) {
  SetValue(key, plist_new_string(std::string(text).c_str()));
}
void PrintSettings::SetInteger(std::string_view key, int64_t number) {
  // The number is stored as an unsigned node; GetInteger casts it back, so -1 comes back as -1.
  SetValue(key, plist_new_uint(static_cast<uint64_t>(number)));
}
void PrintSettings::SetBoolean(std::string_view key, bool flag) {
  SetValue(key, plist_new_bool(flag ? 1 : 0));
}
void PrintSettings::SetReal(std::string_view key, double number) {
  SetValue(key, plist_new_real(number));
}
void PrintSettings::SetStringArray(std::string_view key, const std::vector<std::string>& texts) {
  plist_t array = plist_new_array();
  for (const std::string& t : texts) plist_array_append_item(array, plist_new_string(t.c_str()));
  SetValue(key, array);
}

// The pointer points into entries_ and holds only until the next SetValue that appends, Remove or
// Clear.
const PrintSettings::Entry* PrintSettings::Find(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

plist_t PrintSettings::GetValue(std::string_view key) const {
  const Entry* e = Find(key);
  return e == nullptr ? nullptr : e->value;
}

std::optional<std::string> PrintSettings::GetString(std::string_view key) const {
  plist_t node = GetValue(key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  return std::string(string_of(node));
}

// An integer node is read as it is, a real is truncated toward zero (2.9 gives 2, -2.9 gives -2),
// and a boolean gives 0 or 1; strings and other types give nullopt.
std::optional<int64_t> PrintSettings::GetInteger(std::string_view key) const {
  plist_t node = GetValue(key);
  if (node == nullptr) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      // The bounds sit just inside ±2^63 (about 9.22e18), so the conversion cannot overflow; NaN
      // fails both comparisons.
      if (!(v > -9.2e18 && v < 9.2e18)) return std::nullopt;  // NaN or beyond int64
      return static_cast<int64_t>(v);
    }
    case PLIST_BOOLEAN: {
      uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return v != 0 ? 1 : 0;
    }
    default:
      return std::nullopt;
  }
}

// A boolean node is read directly; otherwise any value that GetInteger accepts counts, with
// nonzero meaning true, so a real 0.5 truncates to 0 and gives false.
std::optional<bool> PrintSettings::GetBoolean(std::string_view key) const {
  plist_t node = GetValue(key);
  if (node != nullptr && plist_get_node_type(node) == PLIST_BOOLEAN) {
    uint8_t v = 0;
    plist_get_bool_val(node, &v);
    return v != 0;
  }
  if (auto n = GetInteger(key)) return *n != 0;
  return std::nullopt;
}

// Items that are not strings are skipped, so ["a", 3, "b"] gives {"a", "b"}; an empty array gives
// an empty vector rather than nullopt.
std::optional<std::vector<std::string>> PrintSettings::GetStringArray(std::string_view key) const {
  plist_t node = GetValue(key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::string> texts;
  const uint32_t n = plist_array_get_size(node);
  for (uint32_t i = 0; i < n; ++i) {
    plist_t item = plist_array_get_item(node, i);
    if (plist_get_node_type(item) != PLIST_STRING) continue;
    texts.emplace_back(string_of(item));
  }
  return texts;
}

bool PrintSettings::Remove(std::string_view key) {
  auto it = index_.find(std::string(key));
  if (it == index_.end()) return false;
  plist_free(entries_[it->second].value);
  // Erasing shifts every later entry down by one, so the whole index is rebuilt rather than
  // patched.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  Reindex();
  return true;
}

void PrintSettings::Clear() {
  for (Entry& e : entries_) plist_free(e.value);
  entries_.clear();
  index_.clear();
}

// Keys in entries_ are unique because SetValue never appends a key that is already indexed, so
// each emplace inserts.
void PrintSettings::Reindex() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

std::vector<std::string> PrintSettings::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const Entry& e : entries_) keys.push_back(e.key);
  return keys;
}

std::string PrintSettings::ToXML() const {
  // The dictionary borrows our nodes for the moment of writing: copies keep ownership simple.
  plist_t dict = plist_new_dict();
  for (const Entry& e : entries_) plist_dict_set_item(dict, e.key.c_str(), plist_copy(e.value));
  char* xml = nullptr;
  uint32_t length = 0;
  // If the conversion fails, xml stays null and the result is an empty string.
  plist_to_xml(dict, &xml, &length);
  std::string text = xml != nullptr ? std::string(xml, length) : std::string();
  plist_to_xml_free(xml);
  // plist_dict_set_item made the dictionary own the copies, so this frees them without touching
  // the entries' own nodes.
  plist_free(dict);
  return text;
}

std::optional<PrintSettings> PrintSettings::FromXML(std::string_view text, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<PrintSettings> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  // Empty or oversized text is refused before parsing, and ParsePlist receives the same limit.
  if (text.empty() || text.size() > kMaxFileSize) return fail("not a property list");
  plist_t root = ParsePlist(text, kMaxFileSize);
  if (root == nullptr) return fail("not a property list");
  if (plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    return fail("not a dictionary of settings");
  }
  PrintSettings settings;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root, it, &key, &value);
    if (key == nullptr) break;
    // An entry with a bad key or bad text is dropped and logged instead of failing the whole file,
    // so a file with no good entries still loads as empty settings.
    if (value != nullptr && IsAcceptableText(key) && node_text_acceptable(value)) {
      // A copy is taken because the root, and with it `value`, is freed below.
      settings.SetValue(key, plist_copy(value));
    } else {
      PanelLog("PrintSettings::FromXML: entry left out (control characters or not UTF-8)");
    }
    std::free(key);
  }
  std::free(it);
  plist_free(root);
  return settings;
}

// Refuses names that could reach outside the folder or make odd file names: empty, ".", "..", any
// '/', control characters, or more than 255 bytes; an empty result means refusal. For example
// "Office" gives the config folder plus "/Office.plist".
std::string PrintSettings::PathForQueue(std::string_view queue) {
  if (queue.empty() || queue == "." || queue == ".." || queue.find('/') != std::string_view::npos ||
      has_control_character(queue) || queue.size() > 255) {
    return {};
  }
  return UserConfigFolder() + "/" + std::string(queue) + ".plist";
}

// A missing file clears the settings and returns kMissing; any other failure leaves the current
// contents untouched and returns kUnreadable with a one-line reason.
PrintSettings::LoadResult PrintSettings::Load(std::string_view queue, std::string* error) {
  auto unreadable = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return LoadResult::kUnreadable;
  };
  const std::string path = PathForQueue(queue);
  if (path.empty()) return unreadable("queue name cannot name a settings file");
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Clear();
    return LoadResult::kMissing;
  }
  const auto size = fs::file_size(path, ec);
  if (ec) return unreadable(path + ": " + ec.message());
  // The size is checked before the file is read, so an oversized file is never read into memory.
  if (size > kMaxFileSize) return unreadable(path + ": larger than the settings limit");
  std::ifstream in(path, std::ios::binary);
  if (!in) return unreadable(path + ": " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto loaded = FromXML(text, &why);
  if (!loaded) return unreadable(path + ": " + why);
  *this = std::move(*loaded);
  return LoadResult::kLoaded;
}

// The folder is created with mode 0700 and the temporary file with 0600, next to the target so
// that rename replaces it in one step: the path then holds either the old file or the complete new
// one. On any failure the temporary file is removed.
bool PrintSettings::Save(std::string_view queue, std::string* error) const {
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  const std::string path = PathForQueue(queue);
  if (path.empty()) return fail("queue name cannot name a settings file");
  const std::string folder = UserConfigFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(folder + ": " + ec.message());
  ::chmod(folder.c_str(), 0700);

  std::string temp = path + ".XXXXXX";
  // mkstemp replaces the six X's in place, which is why the string's own buffer is passed.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(folder + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);
  const std::string xml = ToXML();
  std::size_t written = 0;
  while (written < xml.size()) {
    const ssize_t n = ::write(fd, xml.data() + written, xml.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also ends the loop, leaving `written` short so that `complete` is false.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool complete = written == xml.size() && ::fsync(fd) == 0;
  // close may change errno, so the error from write or fsync is kept for the message; after a
  // complete write, errno at rename time describes the rename failure instead.
  const int saved_errno = errno;
  ::close(fd);
  if (!complete || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(complete ? errno : saved_errno);
    ::unlink(temp.c_str());
    return fail(path + ": " + why);
  }
  return true;
}

// Valid UTF-8 with no C0 control, DEL or C1 control.
bool PrintSettings::IsAcceptableText(std::string_view text) {
  return TextEncoding::IsValidUTF8(text) && !has_control_character(text);
}

}  // namespace quill
