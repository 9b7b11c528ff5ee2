// DialogNoteOptions: taking the job notes' options out of a job's option text before it goes
// where other users can read it.
//
// The job notes come to a queue with dialog options as CUPS options ("KRAccount=Custom.1234").
// The filter has put them into the job's ticket, enciphered where they must be; the network
// backend that sends the job on needs none of them, and its arguments stand in /proc for every
// local user to read as long as it sends. The quill backend therefore hands it the options without
// them. Header only: the backend links nothing else.
//
// The option text is CUPS' own form: name=value pairs separated by blanks, a value quoted with '
// or " or in braces, a backslash escaping the next character; it is read as libcups reads it, so
// that no pair the network backend would see escapes the judgement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill::dialog_notes {

// The line that starts the dialog options of a PPD (written by `quill queue add`).
inline constexpr std::string_view kBlockStart =
    "*% ===== Options for standard print dialogs (made by quill queue add; replaced when it runs "
    "again) =====";
// How much of a PPD's end is read for the block (it lies at the very end).
inline constexpr size_t kTailBytes = 256 * 1024;

// The keywords (without "*") of the job-note options of the dialog block in `ppdTail` (the end of
// a PPD): every "*OpenUI *KEY/..." after the block's start line but the watermark's. Empty when
// there is no block.
inline std::vector<std::string> NoteOptionNames(std::string_view ppdTail) {
  std::vector<std::string> names;
  const size_t start = ppdTail.rfind(kBlockStart);
  if (start == std::string_view::npos) return names;
  constexpr std::string_view kOpen = "*OpenUI *";
  for (size_t at = ppdTail.find(kOpen, start); at != std::string_view::npos;
       at = ppdTail.find(kOpen, at + kOpen.size())) {
    if (at > 0 && ppdTail[at - 1] != '\n' && ppdTail[at - 1] != '\r') continue;
    const size_t from = at + kOpen.size();
    size_t end = from;
    while (end < ppdTail.size() && ppdTail[end] != '/' && ppdTail[end] != ':' &&
           ppdTail[end] != ' ' && ppdTail[end] != '\n' && ppdTail[end] != '\r') {
      ++end;
    }
    const std::string_view name = ppdTail.substr(from, end - from);
    if (!name.empty() && name != "QuillWatermark") names.emplace_back(name);
  }
  return names;
}

namespace internal {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// The end of the value that starts at `at` (just after "="), read as libcups reads it: a value
// that starts with a quote runs to the matching quote, one that starts with a brace to the
// matching brace (either to the end of the text when unmatched); then, as every other value, to
// the next blank. A backslash takes the next character as it is; quotes and braces later in the
// value are ordinary characters.
inline size_t ValueEnd(std::string_view text, size_t at) {
  if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
    const char quote = text[at++];
    for (; at < text.size() && text[at] != quote; ++at) {
      if (text[at] == '\\') ++at;
    }
    if (at < text.size()) ++at;
  } else if (at < text.size() && text[at] == '{') {
    int depth = 0;
    for (; at < text.size(); ++at) {
      if (text[at] == '\\') {
        ++at;
      } else if (text[at] == '{') {
        ++depth;
      } else if (text[at] == '}' && --depth == 0) {
        ++at;
        break;
      }
    }
  }
  for (; at < text.size() && !IsBlank(text[at]); ++at) {
    if (text[at] == '\\') ++at;
  }
  return at < text.size() ? at : text.size();
}

}  // namespace internal

// `options` without the pairs named in `names` (compared ignoring ASCII case, as CUPS does); the
// other pairs as they stood, separated by one blank.
inline std::string WithoutOptions(std::string_view options, const std::vector<std::string>& names) {
  std::string kept;
  size_t at = 0;
  while (at < options.size()) {
    while (at < options.size() && internal::IsBlank(options[at])) ++at;
    if (at >= options.size()) break;
    const size_t start = at;
    while (at < options.size() && options[at] != '=' && !internal::IsBlank(options[at])) ++at;
    const std::string_view name = options.substr(start, at - start);
    if (at < options.size() && options[at] == '=') at = internal::ValueEnd(options, at + 1);
    bool drop = false;
    for (const std::string& dropped : names) drop = drop || internal::SameName(name, dropped);
    if (!drop) {
      if (!kept.empty()) kept += ' ';
      kept.append(options.substr(start, at - start));
    }
  }
  return kept;
}

}  // namespace quill::dialog_notes
