// DialogOptions: the job notes and the watermark list as options that the standard print dialogs
// (GTK, Qt, LibreOffice, lp) show and send, written into a queue's PPD as one block of lines.
//
// The vendor's job notes are comment lines ("*%KRTJobNote") that libcups never reads. `quill queue
// add` appends a block at the very end of the PPD, below the end marker "*% End of PPD file", so
// that libcups (which reads the whole file) sees it and this system's own parser (which stops at
// the marker) does not; the vendor's lines stay as they are. Each job note becomes a pick-one
// option with a "None" choice and a custom choice of one text parameter (the dialog sends
// KEY=Custom.TEXT; libcups makes the choice "Custom" only from lines after the option's *CloseUI);
// the watermark list becomes the option *QuillWatermark with one choice per record ("W1", "W2",
// ...), whose record line the block carries as hexadecimal comment lines:
//
//   *% ===== Options for standard print dialogs (made by quill queue add; replaced when it runs again) =====
//   *%QuillDialogOptions: 1
//   *OpenGroup: QuillJobNotes/Job Notes
//   *OpenUI *KRAccount/Account Number: PickOne
//   *OrderDependency: 100 AnySetup *KRAccount
//   *DefaultKRAccount: None
//   *KRAccount None/None: ""
//   *CloseUI: *KRAccount
//   *CustomKRAccount True/Account Number: ""
//   *ParamCustomKRAccount Text/Account Number: 1 string 1 16
//   *CloseGroup: QuillJobNotes
//   *OpenGroup: QuillWatermark/Watermark
//   *OpenUI *QuillWatermark/Watermark: PickOne
//   *OrderDependency: 100 AnySetup *QuillWatermark
//   *DefaultQuillWatermark: None
//   *QuillWatermark None/None: ""
//   *QuillWatermark W1/CONFIDENTIAL: ""
//   *%QuillWatermarkRecord W1: 302c302c...
//   *CloseUI: *QuillWatermark
//   *CloseGroup: QuillWatermark
//   *%QuillDialogOptionsEnd
//
// libcups refuses a file with a line over 255 characters, so a record longer than fits one line
// goes on in further "*%QuillWatermarkRecord" lines of the same choice, which join in order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KRTPPD;
class KRTWatermarkList;

namespace quill {

// The first, second and last line of a block.
inline constexpr std::string_view kDialogOptionsStartLine =
    "*% ===== Options for standard print dialogs (made by quill queue add; replaced when it runs "
    "again) =====";
inline constexpr std::string_view kDialogOptionsVersionLine = "*%QuillDialogOptions: 1";
inline constexpr std::string_view kDialogOptionsEndLine = "*%QuillDialogOptionsEnd";
// The watermark option and the choice that every option of the block has for "nothing".
inline constexpr std::string_view kWatermarkOptionKeyword = "*QuillWatermark";
inline constexpr std::string_view kNoneChoice = "None";
// Longest job-note keyword (without its "*") that gets an option: libcups reads main keywords of
// at most 40 characters, and the parameter line's keyword is "ParamCustom" and the note's.
inline constexpr std::size_t kMaxDialogOptionKeyword = 29;

// What a block tells the spooler-side filter.
struct DialogOptions {
  // Every main keyword of the block, with its "*", in block order: "*KRAccount", ...,
  // "*QuillWatermark".
  std::vector<std::string> keywords;
  // Watermark choice ("W1") and its stored record line, in block order.
  std::vector<std::pair<std::string, std::string>> watermarks;
};

// The block for the job notes of `ppd` (every one, in tree order) and the records of
// `watermarks` (in list order), each line ended by a line feed; "" when there are neither. A note
// whose keyword is not a plain PPD keyword (letters, digits, "_", "-", "." only, at most
// kMaxDialogOptionKeyword bytes) or repeats an earlier note's is left out.
//
// A note's parameter: "passcode" for a digits-only note that is a password, "password" for any
// other password, "int" from 0 to 10^MaxLength - 1 for a digits-only note of MaxLength 1 to 9,
// else "string"; the lengths of the text types are MinLength (else 1 for a required note, else
// 0) to MaxLength (255 when the note has none). Labels are the notes' display names (the keyword
// without "*" when a note has none but blanks) and the watermark texts (the choice when blank),
// without blanks at either end, in the PPD's *LanguageEncoding
// (ISO Latin-1 when it has none or one this system does not know): ASCII as it is, other bytes
// as hexadecimal substrings ("<E9>"), a character the encoding lacks as "?". ":", "/", "<" and ">"
// are always written in hexadecimal and control characters become "?". A label is cut to 80
// bytes of UTF-8 (what libcups keeps) and 150 characters as written, on a character boundary.
[[nodiscard]] std::string DialogOptionLines(KRTPPD& ppd, const KRTWatermarkList& watermarks);

// `ppdText` with every earlier block removed (each from its start line to its end line, or to the
// end of the text when its end line is missing) and `block` appended at the very end, after the
// end marker line "*% End of PPD file", which is appended first when no line starts with it. The
// other lines stay byte for byte as they are. The appended lines take the line ends of the first
// line kept (LF, CR LF or CR; LF when there is none); a last line without a line end gets one
// first. An empty `block` only removes. Running it again with the same block changes nothing.
[[nodiscard]] std::string WithDialogOptions(std::string_view ppdText, std::string_view block);

// The block of `ppdText`: the last start line (found from the end), followed by the version
// line, up to the end line. nullopt when there is no start line or its next line is not the
// version line. A block without its end line (a cut file) gives what it holds up to the end of
// the text. Lines over 255 bytes, and lines that do not parse, are skipped; at most 1 MiB of block
// is read, at most 1000 keywords and KRTWatermarkList::kMaxWatermarks records are kept, and a
// record whose hexadecimal is malformed, which would exceed KRTWatermark::kMaxRecordText bytes,
// which would not make a valid watermark, or whose lines the text ends in (a cut file) is left
// out. LF, CR LF and CR line ends are read.
[[nodiscard]] std::optional<DialogOptions> ReadDialogOptions(std::string_view ppdText);

}  // namespace quill
