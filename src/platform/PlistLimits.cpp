#include "platform/PlistLimits.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quill {
namespace {

bool Fail(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Counts open <array> and <dict> elements of an XML property list. Comments, processing
// instructions, the document type and CDATA are skipped whole, so a tag inside them counts nothing.
bool XmlDepthWithin(std::string_view xml, size_t maxDepth, std::string* why) {
  size_t depth = 0;
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    std::string_view end = ">";
    if (StartsWith(xml, at, "<!--")) {
      end = "-->";
    } else if (StartsWith(xml, at, "<![CDATA[")) {
      end = "]]>";
    } else if (StartsWith(xml, at, "<?")) {
      end = "?>";
    }
    const size_t close = xml.find(end, at + 1);
    if (close == std::string_view::npos) return true;  // cut off: the parser refuses it
    const std::string_view tag = xml.substr(at + 1, close - at - 1);
    at = close + end.size();
    if (end != ">" || tag.empty() || tag.front() == '!') continue;
    const bool closing = tag.front() == '/';
    const std::string_view name = tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\r\n/", 1) -
                                                                   (closing ? 1 : 0));
    if (name != "array" && name != "dict") continue;
    if (closing) {
      if (depth > 0) --depth;
    } else if (tag.back() != '/') {
      if (++depth > maxDepth) return Fail(why, "property list nested too deep");
    }
  }
  return true;
}

uint64_t BigEndian(const unsigned char* p, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
  return value;
}

// Walks the object graph of a binary property list from its top object with an explicit stack and
// refuses a path of more than `maxDepth` arrays and dictionaries (or a cycle, which has no depth).
bool BinaryDepthWithin(std::string_view bytes, size_t maxDepth, std::string* why) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 8 + 32) return Fail(why, "not a property list");
  const unsigned char* trailer = data + size - 32;
  const size_t offset_size = trailer[6];
  const size_t ref_size = trailer[7];
  const uint64_t objects = BigEndian(trailer + 8, 8);
  const uint64_t top = BigEndian(trailer + 16, 8);
  const uint64_t table = BigEndian(trailer + 24, 8);
  if (offset_size == 0 || offset_size > 8 || ref_size == 0 || ref_size > 8 || objects == 0 ||
      top >= objects || table >= size || objects > (size - table) / offset_size) {
    return Fail(why, "not a property list");
  }
  auto offset_of = [&](uint64_t index) {
    return BigEndian(data + table + index * offset_size, offset_size);
  };
  // Each entry: an object and the depth of the containers above it.
  struct Visit {
    uint64_t index;
    size_t depth;
  };
  std::vector<Visit> stack = {{top, 0}};
  std::vector<size_t> seen_at(objects, SIZE_MAX);
  size_t steps = 0;
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    if (++steps > 4 * objects + 16) return Fail(why, "property list with a cycle");
    const uint64_t offset = offset_of(visit.index);
    if (offset >= table) return Fail(why, "not a property list");
    const unsigned char marker = data[offset];
    const unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xD) continue;  // not an array or dictionary
    if (visit.depth + 1 > maxDepth) return Fail(why, "property list nested too deep");
    if (seen_at[visit.index] != SIZE_MAX && seen_at[visit.index] >= visit.depth + 1) continue;
    seen_at[visit.index] = visit.depth + 1;
    uint64_t count = marker & 0x0F;
    uint64_t at = offset + 1;
    if (count == 0x0F) {
      if (at >= table || (data[at] >> 4) != 0x1) return Fail(why, "not a property list");
      const size_t int_size = size_t{1} << (data[at] & 0x0F);
      if (int_size > 8 || at + 1 + int_size > table) return Fail(why, "not a property list");
      count = BigEndian(data + at + 1, int_size);
      at += 1 + int_size;
    }
    const uint64_t refs = kind == 0xD ? count * 2 : count;
    if (refs > (table - at) / ref_size) return Fail(why, "not a property list");
    for (uint64_t i = 0; i < refs; ++i) {
      const uint64_t child = BigEndian(data + at + i * ref_size, ref_size);
      if (child >= objects) return Fail(why, "not a property list");
      stack.push_back({child, visit.depth + 1});
    }
  }
  return true;
}

}  // namespace

bool WithinPlistLimits(std::string_view bytes, size_t maxSize, size_t maxDepth, std::string* why) {
  if (bytes.empty()) return Fail(why, "empty property list");
  if (bytes.size() > maxSize || bytes.size() > UINT32_MAX) return Fail(why, "property list too large");
  if (bytes.substr(0, 8) == "bplist00") return BinaryDepthWithin(bytes, maxDepth, why);
  // libplist mishandles a NUL byte inside XML text (its string lengths then run past it).
  if (bytes.find('\0') != std::string_view::npos) return Fail(why, "NUL byte in property list");
  return XmlDepthWithin(bytes, maxDepth, why);
}

plist_t ParsePlist(std::string_view bytes, size_t maxSize, bool binary, size_t maxDepth) {
  if (!WithinPlistLimits(bytes, maxSize, maxDepth)) return nullptr;
  plist_t root = nullptr;
  if (bytes.substr(0, 8) == "bplist00") {
    if (!binary) return nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  } else {
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  }
  return root;
}

}  // namespace quill
