/*
 * Checks and normalizes the values of the job options that every queue accepts, and maps two of
 * them to PPD keywords. Each option name in kOptions is paired with a check function.
 * CheckStandardValue finds the entry by name in any letter case and runs its check, which either
 * returns the text the job carries or throws UsageError through Refuse. DuplexForSides and
 * PageSizesForMedia turn sides and media values into *Duplex and *PageSize names, and HoldOptions
 * expands lp's -H word into job options, reusing the job-hold-until check.
 */
#include "StandardOptions.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "LoadedPPD.h"
#include "TextCase.h"

namespace quill::cli {
namespace {

// Builds messages such as: value "0" for copies is not a number from 1 to 9999. It never returns,
// so a check needs no return statement after calling it.
[[noreturn]] void Refuse(std::string_view name, std::string_view value, std::string_view why) {
  throw UsageError{"value \"" + std::string(value) + "\" for " + std::string(name) + " " +
                   std::string(why)};
}

// A whole number of digits only; nullopt for anything else (signs and spaces included).
std::optional<int> Number(std::string_view text) {
  // The first-character test rejects the leading '-' that from_chars would accept for an int. A
  // value past the int range fails with result_out_of_range, and text like "12a" stops short of
  // the end; both give nullopt.
  int number = 0;
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Each check returns the value the job carries, or refuses.
using Check = std::string (*)(std::string_view name, std::string_view value);

// An unknown option name reaches this check too, through CheckStandardValue, so every option at
// least refuses an empty value.
std::string AnyText(std::string_view name, std::string_view value) {
  if (value.empty()) Refuse(name, value, "is empty");
  return std::string(value);
}

// The words match in any letter case, so "YES" and "On" both carry "true".
std::string YesNo(std::string_view name, std::string_view value) {
  for (const char* yes : {"true", "on", "yes"}) {
    if (SameIgnoringCase(value, yes)) return "true";
  }
  for (const char* no : {"false", "off", "no"}) {
    if (SameIgnoringCase(value, no)) return "false";
  }
  Refuse(name, value, "is not true or false");
}

// Only the three exact lower-case spellings pass, because DuplexForSides compares without folding
// case; the value is carried unchanged.
std::string Sides(std::string_view name, std::string_view value) {
  if (!DuplexForSides(value)) {
    Refuse(name, value, "is not one-sided, two-sided-long-edge or two-sided-short-edge");
  }
  return std::string(value);
}

std::string Copies(std::string_view name, std::string_view value) {
  const std::optional<int> copies = Number(value);
  if (!copies || *copies < 1 || *copies > 9999) Refuse(name, value, "is not a number from 1 to 9999");
  // The value is rebuilt from the parsed number, which drops leading zeros: "007" carries "7".
  // Priority and NumberUp do the same.
  return std::to_string(*copies);
}

std::string Priority(std::string_view name, std::string_view value) {
  const std::optional<int> priority = Number(value);
  if (!priority || *priority < 1 || *priority > 100) {
    Refuse(name, value, "is not a number from 1 to 100");
  }
  return std::to_string(*priority);
}

std::string NumberUp(std::string_view name, std::string_view value) {
  const std::optional<int> up = Number(value);
  constexpr std::array kUps = {1, 2, 4, 6, 9, 16};
  if (!up || std::find(kUps.begin(), kUps.end(), *up) == kUps.end()) {
    Refuse(name, value, "is not 1, 2, 4, 6, 9 or 16");
  }
  return std::to_string(*up);
}

std::string Orientation(std::string_view name, std::string_view value) {
  constexpr std::array<std::string_view, 4> kNames = {"portrait", "landscape", "reverse-landscape",
                                                      "reverse-portrait"};
  for (size_t i = 0; i < kNames.size(); ++i) {
    // The names map by position to 3 through 6: portrait 3, landscape 4, reverse-landscape 5,
    // reverse-portrait 6, so "Landscape" carries "4".
    if (SameIgnoringCase(value, kNames[i])) return std::to_string(3 + i);
  }
  const std::optional<int> number = Number(value);
  if (!number || *number < 3 || *number > 6) {
    Refuse(name, value, "is not portrait, landscape, reverse-landscape, reverse-portrait or 3 to 6");
  }
  return std::to_string(*number);
}

// "1-4,7,10-": pages and ranges of pages counted from 1, each range in order.
std::string PageRanges(std::string_view name, std::string_view value) {
  // Walks the comma-separated pieces. Each piece is a page or FIRST-LAST, and a trailing dash
  // leaves LAST open, which is then taken as FIRST. For "1-4,7,10-", the pieces give 1 and 4, then
  // 7 and 7, then 10 and 10.
  size_t at = 0;
  do {
    // With no comma left, find gives npos, and the piece runs to the end of the value.
    const size_t end = std::min(value.find(',', at), value.size());
    const std::string_view range = value.substr(at, end - at);
    const size_t dash = range.find('-');
    const std::optional<int> first = Number(range.substr(0, dash));
    const bool open = dash != std::string_view::npos && dash + 1 == range.size();
    const std::optional<int> last =
        dash == std::string_view::npos ? first : open ? first : Number(range.substr(dash + 1));
    // An empty piece (an empty value, "1,,2" or a trailing comma) and a piece like "-3" parse no
    // first page and are refused. So are a descending range like "5-3" and page 0.
    if (!first || !last || *first < 1 || *last < *first) {
      Refuse(name, value, "is not a list of pages such as 1-4,7,10-");
    }
    // Steps past the comma. After the last piece, at becomes size()+1 and ends the loop, while a
    // trailing comma leaves at equal to size() for one more, empty, piece.
    at = end + 1;
  } while (at <= value.size());
  return std::string(value);
}

// A named period or a time of day in UTC, HH:MM or HH:MM:SS.
std::string HoldUntil(std::string_view name, std::string_view value) {
  constexpr std::array<std::string_view, 8> kPeriods = {
      "no-hold", "indefinite", "day-time", "evening", "night", "second-shift", "third-shift",
      "weekend"};
  // The periods must match exactly, letter case included, unlike the yes/no words.
  for (std::string_view period : kPeriods) {
    if (value == period) return std::string(value);
  }
  // Reads the two characters at `at` as a number no greater than `most`; a position that runs past
  // the end reads as no number.
  const auto part = [&value](size_t at, int most) {
    const std::optional<int> number = at + 2 <= value.size() ? Number(value.substr(at, 2)) : std::nullopt;
    return number && *number <= most;
  };
  // The length test comes first, so value[2] and value[5] are read only when the value is 5 or 8
  // characters long. "09:30" and "23:59:59" pass, while "24:00", "9:30" and "09:30:60" are
  // refused.
  const bool time = (value.size() == 5 || (value.size() == 8 && value[5] == ':' && part(6, 59))) &&
                    value[2] == ':' && part(0, 23) && part(3, 59);
  if (!time) {
    Refuse(name, value,
           "is not no-hold, indefinite, day-time, evening, night, second-shift, third-shift, "
           "weekend or a time HH:MM");
  }
  return std::string(value);
}

struct Entry {
  StandardOption option;
  Check check;
};

// The options lp users pass to CUPS queues whatever their PPD, in alphabetical order.
constexpr Entry kOptions[] = {
    {{"collate", StandardRole::kJob}, YesNo},
    {{"copies", StandardRole::kCopies}, Copies},
    {{"cpi", StandardRole::kJob}, AnyText},
    {{"finishings", StandardRole::kJob}, AnyText},
    {{"fit-to-page", StandardRole::kJob}, YesNo},
    {{"job-cancel-after", StandardRole::kJob}, AnyText},
    {{"job-hold-until", StandardRole::kJob}, HoldUntil},
    {{"job-name", StandardRole::kTitle}, AnyText},
    {{"job-priority", StandardRole::kJob}, Priority},
    {{"job-sheets", StandardRole::kJob}, AnyText},
    {{"landscape", StandardRole::kJob}, YesNo},
    {{"lpi", StandardRole::kJob}, AnyText},
    {{"media", StandardRole::kMedia}, AnyText},
    {{"mirror", StandardRole::kJob}, YesNo},
    {{"multiple-document-handling", StandardRole::kJob}, AnyText},
    {{"natural-scaling", StandardRole::kJob}, AnyText},
    {{"number-up", StandardRole::kJob}, NumberUp},
    {{"number-up-layout", StandardRole::kJob}, AnyText},
    {{"orientation-requested", StandardRole::kJob}, Orientation},
    {{"output-order", StandardRole::kJob}, AnyText},
    {{"outputorder", StandardRole::kJob}, AnyText},
    {{"page-border", StandardRole::kJob}, AnyText},
    {{"page-bottom", StandardRole::kJob}, AnyText},
    {{"page-left", StandardRole::kJob}, AnyText},
    {{"page-ranges", StandardRole::kJob}, PageRanges},
    {{"page-right", StandardRole::kJob}, AnyText},
    {{"page-set", StandardRole::kJob}, AnyText},
    {{"page-top", StandardRole::kJob}, AnyText},
    {{"position", StandardRole::kJob}, AnyText},
    {{"ppi", StandardRole::kJob}, AnyText},
    {{"prettyprint", StandardRole::kJob}, YesNo},
    {{"print-color-mode", StandardRole::kJob}, AnyText},
    {{"print-quality", StandardRole::kJob}, AnyText},
    {{"print-scaling", StandardRole::kJob}, AnyText},
    {{"printer-resolution", StandardRole::kJob}, AnyText},
    {{"scaling", StandardRole::kJob}, AnyText},
    {{"sides", StandardRole::kSides}, Sides},
};

// A linear scan in any letter case. The alphabetical order of kOptions affects only the order that
// StandardOptionNames returns.
const Entry* FindEntry(std::string_view key) {
  for (const Entry& entry : kOptions) {
    if (SameIgnoringCase(key, entry.option.name)) return &entry;
  }
  return nullptr;
}

// Media names of the standard list and the PPD size names they stand for.
struct MediaName {
  std::string_view media;
  std::array<std::string_view, 2> sizes;  // empty: none
};

// Where one size name appears under two media, the order sets which media prefers it: iso_b4 gives
// ISOB4 before B4, and jis_b4 gives B4 before JISB4.
constexpr MediaName kMedia[] = {
    {"iso_a3_297x420mm", {"A3", ""}},
    {"iso_a4_210x297mm", {"A4", ""}},
    {"iso_a5_148x210mm", {"A5", ""}},
    {"iso_a6_105x148mm", {"A6", ""}},
    {"iso_b4_250x353mm", {"ISOB4", "B4"}},
    {"iso_b5_176x250mm", {"ISOB5", "B5"}},
    {"iso_c5_162x229mm", {"EnvC5", ""}},
    {"iso_dl_110x220mm", {"EnvDL", ""}},
    {"iso_ra3_305x430mm", {"RA3", ""}},
    {"iso_sra3_320x450mm", {"SRA3", ""}},
    {"jis_b4_257x364mm", {"B4", "JISB4"}},
    {"jis_b5_182x257mm", {"B5", "JISB5"}},
    {"na_executive_7.25x10.5in", {"Executive", ""}},
    {"na_ledger_11x17in", {"Tabloid", "Ledger"}},
    {"na_legal_8.5x14in", {"Legal", ""}},
    {"na_letter_8.5x11in", {"Letter", ""}},
    {"na_number-10_4.125x9.5in", {"Env10", ""}},
    {"na_invoice_5.5x8.5in", {"Statement", ""}},
};

}  // namespace

std::optional<StandardOption> FindStandardOption(std::string_view key) {
  if (const Entry* entry = FindEntry(key)) return entry->option;
  return std::nullopt;
}

std::vector<std::string> StandardOptionNames() {
  std::vector<std::string> names;
  for (const Entry& entry : kOptions) names.emplace_back(entry.option.name);
  return names;
}

std::string CheckStandardValue(std::string_view name, std::string_view value) {
  const Entry* entry = FindEntry(name);
  // A known option's check gets the table's spelling of the name, so an error for "COPIES" names
  // "copies". An unknown name is checked as any non-empty text and reported as typed.
  return entry != nullptr ? entry->check(entry->option.name, value) : AnyText(name, value);
}

std::optional<std::string_view> DuplexForSides(std::string_view sides) {
  if (sides == "one-sided") return "None";
  if (sides == "two-sided-long-edge") return "DuplexNoTumble";
  if (sides == "two-sided-short-edge") return "DuplexTumble";
  return std::nullopt;
}

std::vector<std::string_view> PageSizesForMedia(std::string_view media) {
  for (const MediaName& known : kMedia) {
    if (!SameIgnoringCase(media, known.media)) continue;
    std::vector<std::string_view> sizes;
    for (std::string_view size : known.sizes) {
      // Empty second slots are dropped, so most media give a single size.
      if (!size.empty()) sizes.push_back(size);
    }
    return sizes;
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> HoldOptions(std::string_view when) {
  // WHEN is matched exactly, letter case included, before it falls back to the hold-until check.
  if (when == "hold") return {{"job-hold-until", "indefinite"}};
  if (when == "resume" || when == "release") return {{"job-hold-until", "no-hold"}};
  if (when == "immediate") return {{"job-hold-until", "no-hold"}, {"job-priority", "100"}};
  if (when == "restart") throw UsageError{"-H restart restarts a queued job; quill print has none"};
  // Passing "-H" as the name makes a refusal read: value "X" for -H.
  return {{"job-hold-until", HoldUntil("-H", when)}};
}

}  // namespace quill::cli
