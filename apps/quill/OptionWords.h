// OptionWords: the text of one -o read as lp reads it, so that `quill print` takes what users
// already type for lp: several options separated by spaces, values quoted or escaped, and lp's
// bare-name shorthand for yes/no options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

// One option of an -o text.
struct OptionWord {
  std::string key;
  std::string value;

  friend bool operator==(const OptionWord&, const OptionWord&) = default;
};

// The options of `text` in order. Options are separated by spaces (and tabs); each is
// KEY=VALUE, where the value may be quoted with ' or " (the quotes go, a backslash takes the next
// character as it is) or take a backslash before a space; a bare NAME stands for NAME=true and
// noNAME for NAME=false, as lp reads them. Line ends and other control characters separate
// nothing: they stay in the value, for the caller to refuse. Throws UsageError for a text with
// an empty key ("=VALUE").
[[nodiscard]] std::vector<OptionWord> SplitOptionText(std::string_view text);

}  // namespace quill::cli
