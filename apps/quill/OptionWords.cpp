/*
 * Splits one -o text into key/value words in a single left-to-right pass with `at` as the only
 * cursor: spaces and tabs between words are skipped, a key runs to a separator or "=", and a value
 * runs to the next separator that is not quoted or escaped.
 */
#include "OptionWords.h"

#include "LoadedPPD.h"

namespace quill::cli {
namespace {

bool Separator(char c) { return c == ' ' || c == '\t'; }

// Needs more than two characters, so "no" alone stays a name and gives no=true, while "nocollate"
// gives collate=false.
bool StartsWithNo(std::string_view name) {
  return name.size() > 2 && (name[0] == 'n' || name[0] == 'N') && (name[1] == 'o' || name[1] == 'O');
}

}  // namespace

std::vector<OptionWord> SplitOptionText(std::string_view text) {
  std::vector<OptionWord> words;
  size_t at = 0;
  while (at < text.size()) {
    if (Separator(text[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < text.size() && !Separator(text[at]) && text[at] != '=') ++at;
    std::string key(text.substr(start, at - start));
    // Reached only when a word starts with "=", since separators were skipped above.
    if (key.empty()) throw UsageError{"expected KEY=VALUE, got \"" + std::string(text) + "\""};
    if (at >= text.size() || text[at] != '=') {
      // lp's shorthand: "fit-to-page" is fit-to-page=true, "nocollate" is collate=false.
      if (StartsWithNo(key)) {
        words.push_back({key.substr(2), "false"});
      } else {
        words.push_back({std::move(key), "true"});
      }
      continue;
    }
    ++at;  // the "="
    std::string value;
    while (at < text.size() && !Separator(text[at])) {
      const char c = text[at];
      if (c == '\'' || c == '"') {
        // A quote can open mid-value, so a=x'y z' gives "xy z"; an unclosed quote takes the rest
        // of the text.
        for (++at; at < text.size() && text[at] != c; ++at) {
          if (text[at] == '\\' && at + 1 < text.size()) ++at;
          value += text[at];
        }
        if (at < text.size()) ++at;  // the closing quote
      } else if (c == '\\' && at + 1 < text.size()) {
        value += text[at + 1];
        at += 2;
      } else {
        value += c;
        ++at;
      }
    }
    words.push_back({std::move(key), std::move(value)});
  }
  return words;
}

}  // namespace quill::cli
