#include "output/DialogOptions.h"

#include <algorithm>
#include <cstring>

#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "TextConverter/TextConverter.h"
#include "foundation/UTF8.h"
#include "output/KRTWatermark.h"
#include "output/KRTWatermarkList.h"
#include "platform/DialogNoteOptions.h"
#include "platform/TextEncoding.h"

// The quill backend finds the block by its first line without this library.
static_assert(quill::kDialogOptionsStartLine == quill::dialog_notes::kBlockStart);

namespace quill {
namespace {

constexpr std::string_view kEndMarker = "*% End of PPD file";
constexpr std::string_view kRecordPrefix = "*%QuillWatermarkRecord ";
constexpr std::string_view kOpenUIPrefix = "*OpenUI ";
constexpr std::string_view kHexDigits = "0123456789abcdef";

// Label bounds: libcups keeps 80 bytes of an option's text (as UTF-8); the written form stays short
// enough that every line of the block keeps within the 255 characters libcups reads.
constexpr std::size_t kMaxLabelUTF8 = 80;
constexpr std::size_t kMaxLabelWritten = 150;
// Hexadecimal digits of a record per comment line.
constexpr std::size_t kRecordDigitsPerLine = 200;
// The reader's bounds.
constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kMaxBlockBytes = 1 << 20;
constexpr std::size_t kMaxKeywords = 1000;

bool IsKeywordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// A main keyword without its "*" that the block can use: plain characters, short enough for the
// *ParamCustom line.
bool IsPlainKeyword(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDialogOptionKeyword &&
         std::all_of(name.begin(), name.end(), IsKeywordCharacter);
}

TextEncodingId LabelEncoding(const char* languageEncoding) {
  const TextEncodingId encoding = TextConverter::LanguageStringToEncoding(languageEncoding);
  return encoding == kEncodingUnknown ? kEncodingISOLatin1 : encoding;
}

// The bytes of one character in `encoding`; nullopt when the encoding lacks it.
std::optional<std::string> EncodeCharacter(char32_t c, TextEncodingId encoding) {
  std::string utf8;
  AppendUTF8(utf8, c);
  if (encoding == kEncodingUTF8) return utf8;
  if (encoding == kEncodingISOLatin1) {
    if (c > 0xFF) return std::nullopt;
    return std::string(1, static_cast<char>(c));
  }
  std::optional<std::string> bytes = TextEncoding::Convert(utf8, kEncodingUTF8, encoding);
  if (bytes && bytes->empty()) return std::nullopt;
  return bytes;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A label as a PPD translation string: see DialogOptionLines. "" when nothing of `utf8` fits.
std::string EncodeLabel(std::string_view utf8, TextEncodingId encoding) {
  std::string out;
  std::size_t utf8_bytes = 0;
  bool open = false;  // inside a hexadecimal substring
  for (const char32_t c : DecodeUTF8(utf8)) {
    std::string piece;  // plain characters
    std::string bytes;  // bytes written in hexadecimal
    if (IsControl(c)) {
      piece = "?";
    } else if (c < 0x80) {
      if (c == ':' || c == '/' || c == '<' || c == '>') {
        bytes = std::string(1, static_cast<char>(c));
      } else {
        piece = std::string(1, static_cast<char>(c));
      }
    } else if (std::optional<std::string> encoded = EncodeCharacter(c, encoding)) {
      bytes = *encoded;
    } else {
      piece = "?";
    }
    std::string as_utf8;
    AppendUTF8(as_utf8, piece.empty() ? c : U'?');
    const std::size_t written =
        piece.empty() ? (open ? 0 : 1) + 2 * bytes.size() + 1 : (open ? 1 : 0) + piece.size();
    if (utf8_bytes + as_utf8.size() > kMaxLabelUTF8 || out.size() + written > kMaxLabelWritten)
      break;
    utf8_bytes += as_utf8.size();
    if (piece.empty()) {
      if (!open) out += '<';
      open = true;
      static constexpr char kUpper[] = "0123456789ABCDEF";
      for (const char b : bytes) {
        out += kUpper[static_cast<unsigned char>(b) >> 4];
        out += kUpper[static_cast<unsigned char>(b) & 0x0F];
      }
    } else {
      if (open) out += '>';
      open = false;
      out += piece;
    }
  }
  if (open) out += '>';
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    out += kHexDigits[static_cast<unsigned char>(b) >> 4];
    out += kHexDigits[static_cast<unsigned char>(b) & 0x0F];
  }
  return out;
}

// The *OpenUI line through the *DefaultKEY and "None" lines of option `name` (without "*").
void OpenOption(std::string& out, std::string_view name, std::string_view label) {
  const std::string key(name);
  out += "*OpenUI *" + key + "/" + std::string(label) + ": PickOne\n";
  out += "*OrderDependency: 100 AnySetup *" + key + "\n";
  out += "*Default" + key + ": " + std::string(kNoneChoice) + "\n";
  out += "*" + key + " " + std::string(kNoneChoice) + "/" + std::string(kNoneChoice) + ": \"\"\n";
}

// The custom parameter of a note, as "TYPE MIN MAX".
std::string ParameterOf(const PPDXJobNote& note) {
  const JobNoteFlag flags = note.Flags();
  const bool digits_only =
      (flags & (kJobNoteCharacterFlags | kJobNoteLCD | kJobNoteHyphen)) == kJobNoteNumeric;
  const long max_length = note.MaxLength() > 0 ? note.MaxLength() : 255;
  if (digits_only && !note.IsPassword() && max_length <= 9) {
    long top = 1;
    for (long i = 0; i < max_length; ++i) top *= 10;
    return "int 0 " + std::to_string(top - 1);
  }
  long min_length = note.MinLength() > 0 ? note.MinLength() : (note.IsRequired() ? 1 : 0);
  min_length = std::min(min_length, max_length);
  const char* type = note.IsPassword() ? (digits_only ? "passcode" : "password") : "string";
  return std::string(type) + " " + std::to_string(min_length) + " " + std::to_string(max_length);
}

// `text` without the blanks at either end.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void AppendNote(std::string& out, const PPDXJobNote& note, TextEncodingId encoding) {
  const std::string_view name = std::string_view(note.Keyword()).substr(1);
  std::string label = EncodeLabel(Trimmed(note.CFStringUserName()), encoding);
  if (label.empty()) label = std::string(name);
  const std::string key(name);
  OpenOption(out, name, label);
  out += "*CloseUI: *" + key + "\n";
  // libcups gives the option its custom choice only for lines outside the OpenUI block; inside it
  // the option would have the one choice "None", which the dialogs do not show at all.
  out += "*Custom" + key + " True/" + label + ": \"\"\n";
  out += "*ParamCustom" + key + " Text/" + label + ": 1 " + ParameterOf(note) + "\n";
}

void AppendWatermarks(std::string& out, const KRTWatermarkList& watermarks,
                      TextEncodingId encoding) {
  const std::string_view name = kWatermarkOptionKeyword.substr(1);
  const std::string key(name);
  const std::vector<std::string> lines = watermarks.StoredLines();
  out += "*OpenGroup: QuillWatermark/Watermark\n";
  OpenOption(out, name, "Watermark");
  for (int i = 0; i < watermarks.Count(); ++i) {
    const std::string choice = "W" + std::to_string(i + 1);
    std::string label = EncodeLabel(Trimmed(watermarks.At(i)->Text()), encoding);
    if (label.empty()) label = choice;
    out += "*" + key + " " + choice + "/" + label + ": \"\"\n";
    const std::string digits = Hex(static_cast<std::size_t>(i) < lines.size() ? lines[i] : "");
    std::size_t at = 0;
    do {
      out += std::string(kRecordPrefix) + choice + ": " + digits.substr(at, kRecordDigitsPerLine) +
             "\n";
      at += kRecordDigitsPerLine;
    } while (at < digits.size());
  }
  out += "*CloseUI: *" + key + "\n";
  out += "*CloseGroup: QuillWatermark\n";
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Steps through the lines of a text; a line is given without its line end (LF, CR LF or CR).
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = at_;
    while (end < text_.size() && !IsLineEnd(text_[end])) ++end;
    line = text_.substr(at_, end - at_);
    at_ = end;
    ended_ = at_ < text_.size();
    if (ended_) {
      const bool pair = text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n';
      at_ += pair ? 2 : 1;
    }
    return true;
  }
  // Where the line after the one given last begins.
  [[nodiscard]] std::size_t Position() const { return at_; }
  // Whether the line given last had a line end (the last line of a cut text has none).
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// The line end of the text's first line; LF when it has none.
std::string_view LineEndOf(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos || text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

// Start of the last line of `text` that is exactly `line`; npos when none. Searches from the
// end, one candidate per occurrence of the line's first byte.
std::size_t FindLastLine(std::string_view text, std::string_view line) {
  std::size_t end = text.size();
  while (end > 0) {
    const void* hit = ::memrchr(text.data(), line.front(), end);
    if (hit == nullptr) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if ((at == 0 || IsLineEnd(text[at - 1])) && text.substr(at, line.size()) == line) {
      const std::size_t after = at + line.size();
      if (after == text.size() || IsLineEnd(text[after])) return at;
    }
    end = at;
  }
  return std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of an even number of hexadecimal digits; nullopt for anything else.
std::optional<std::string> Unhex(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexValue(digits[i]);
    const int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

// "W" and a number from 1 to 99 without leading zeros.
bool IsWatermarkChoice(std::string_view choice) {
  if (choice.size() < 2 || choice.size() > 3 || choice[0] != 'W' || choice[1] == '0') return false;
  return std::all_of(choice.begin() + 1, choice.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The main keyword of an *OpenUI line ("*KRAccount"); empty when it is not a plain one.
std::string_view OpenUIKeyword(std::string_view line) {
  std::string_view rest = line.substr(kOpenUIPrefix.size());
  const std::size_t end = rest.find_first_of("/:");
  if (end == std::string_view::npos || rest.empty() || rest[0] != '*') return {};
  const std::string_view keyword = rest.substr(0, end);
  return IsPlainKeyword(keyword.substr(1)) ? keyword : std::string_view();
}

// The lines of one record. It is complete once a line that does not go on with it has been read:
// a block cut inside a record would otherwise give a shorter record that may well be valid.
struct RecordLines {
  std::string choice;
  std::string digits;
  bool bad = false;
  bool complete = false;
};

// Takes a line of the block into `records`; `open` is the record whose lines are being read
// (null before the first and after any other line).
void TakeLine(std::string_view line, std::vector<RecordLines>& records, RecordLines*& open) {
  std::string_view choice;
  std::string_view rest;
  if (line.substr(0, kRecordPrefix.size()) == kRecordPrefix) {
    rest = line.substr(kRecordPrefix.size());
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && IsWatermarkChoice(rest.substr(0, colon))) {
      choice = rest.substr(0, colon);
      rest.remove_prefix(colon + 1);
    }
  }
  if (open != nullptr && open->choice != choice) {
    open->complete = true;
    open = nullptr;
  }
  if (choice.empty()) return;
  std::string_view digits = rest;
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
    digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
    digits.remove_suffix(1);
  if (open == nullptr) {
    // A choice whose lines came earlier and stopped does not start again.
    const bool seen = std::any_of(records.begin(), records.end(),
                                  [choice](const RecordLines& r) { return r.choice == choice; });
    if (seen || records.size() >= KRTWatermarkList::kMaxWatermarks) return;
    records.push_back({std::string(choice), {}, false, false});
    open = &records.back();
  }
  if (open->digits.size() + digits.size() > 2 * KRTWatermark::kMaxRecordText) {
    open->bad = true;
    return;
  }
  open->digits.append(digits);
}

}  // namespace

std::string DialogOptionLines(KRTPPD& ppd, const KRTWatermarkList& watermarks) {
  const TextEncodingId encoding = LabelEncoding(ppd.LanguageEncoding());
  std::string notes;
  std::vector<std::string_view> seen = {kWatermarkOptionKeyword};
  if (PPDXControls* controls = ppd.GetControls(); controls != nullptr) {
    for (PPDXControl* control = controls->FirstJobNote(); control != nullptr;
         control = controls->NextJobNote()) {
      const char* keyword = control->Keyword();
      if (control->Type() != kJobNoteControl || keyword == nullptr || keyword[0] != '*' ||
          !IsPlainKeyword(keyword + 1) ||
          std::find(seen.begin(), seen.end(), std::string_view(keyword)) != seen.end()) {
        continue;
      }
      seen.emplace_back(keyword);
      AppendNote(notes, *static_cast<PPDXJobNote*>(control), encoding);
    }
  }
  if (notes.empty() && watermarks.Empty()) return {};

  std::string out;
  out += kDialogOptionsStartLine;
  out += '\n';
  out += kDialogOptionsVersionLine;
  out += '\n';
  if (!notes.empty()) {
    out += "*OpenGroup: QuillJobNotes/Job Notes\n";
    out += notes;
    out += "*CloseGroup: QuillJobNotes\n";
  }
  if (!watermarks.Empty()) AppendWatermarks(out, watermarks, encoding);
  out += kDialogOptionsEndLine;
  out += '\n';
  return out;
}

std::string WithDialogOptions(std::string_view ppdText, std::string_view block) {
  std::string out;
  out.reserve(ppdText.size() + block.size() + 64);
  bool has_marker = false;
  bool in_block = false;
  Lines lines(ppdText);
  std::size_t at = 0;
  std::string_view line;
  while (lines.Next(line)) {
    const std::size_t next = lines.Position();
    if (in_block) {
      in_block = line != kDialogOptionsEndLine;
    } else if (line == kDialogOptionsStartLine) {
      in_block = true;
    } else {
      out.append(ppdText.substr(at, next - at));
      has_marker = has_marker || line.substr(0, kEndMarker.size()) == kEndMarker;
    }
    at = next;
  }
  if (block.empty()) return out;

  // The line ends of the lines kept, so that a second run writes what the first did.
  const std::string_view eol = LineEndOf(out);
  if (!out.empty() && !IsLineEnd(out.back())) out += eol;
  if (!has_marker) {
    out += kEndMarker;
    out += eol;
  }
  Lines block_lines(block);
  while (block_lines.Next(line)) {
    out += line;
    out += eol;
  }
  return out;
}

std::optional<DialogOptions> ReadDialogOptions(std::string_view ppdText) {
  const std::size_t start = FindLastLine(ppdText, kDialogOptionsStartLine);
  if (start == std::string_view::npos) return std::nullopt;
  Lines lines(ppdText.substr(start, kMaxBlockBytes));
  std::string_view line;
  (void)lines.Next(line);  // the start line
  if (!lines.Next(line) || line != kDialogOptionsVersionLine) return std::nullopt;

  DialogOptions options;
  std::vector<RecordLines> records;
  records.reserve(KRTWatermarkList::kMaxWatermarks);  // `open` points into it
  RecordLines* open = nullptr;
  while (lines.Next(line)) {
    if (line == kDialogOptionsEndLine) {
      if (open != nullptr) open->complete = true;
      break;
    }
    if (!lines.Ended()) break;              // where the text was cut: the line may be a part
    if (line.size() > kMaxLine) line = {};  // taken as a line of no meaning
    TakeLine(line, records, open);
    if (line.substr(0, kOpenUIPrefix.size()) != kOpenUIPrefix) continue;
    const std::string_view keyword = OpenUIKeyword(line);
    if (keyword.empty() || options.keywords.size() >= kMaxKeywords ||
        std::find(options.keywords.begin(), options.keywords.end(), keyword) !=
            options.keywords.end()) {
      continue;
    }
    options.keywords.emplace_back(keyword);
  }
  for (RecordLines& record : records) {
    if (record.bad || !record.complete) continue;
    std::optional<std::string> text = Unhex(record.digits);
    if (!text || !KRTWatermark::CheckRecordText(*text)) continue;
    options.watermarks.emplace_back(std::move(record.choice), std::move(*text));
  }
  return options;
}

}  // namespace quill
