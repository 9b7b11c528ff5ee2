// Nearest: the known name a mistyped one most likely meant, for "did you mean ...?" suggestions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

// The candidate closest to `word` by edit distance (insertions, deletions, substitutions and
// swaps of neighbours, ignoring ASCII case), when it is close enough to be a likely slip: at most
// a third of the word's length, and at least 1; ties go to the earlier candidate. nullopt when no
// candidate is that close, or `word` is one of them.
[[nodiscard]] std::optional<std::string> Nearest(std::string_view word,
                                                 const std::vector<std::string>& candidates);

}  // namespace quill::cli
