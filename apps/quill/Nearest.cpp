#include "Nearest.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "TextCase.h"

namespace quill::cli {
namespace {

// Candidates longer than this are compared on the heap; option keys are at most 40 bytes.
constexpr size_t kStackLength = 64;

// The optimal-string-alignment distance between `a` and `b` (both in lower case), or `limit` + 1
// once it is certain to exceed `limit` (most candidates are rejected after a few rows). `rows`
// holds three rows of b.size() + 1 cells.
size_t Distance(std::string_view a, std::string_view b, size_t limit, size_t* rows) {
  const size_t n = b.size();
  if ((a.size() > n ? a.size() - n : n - a.size()) > limit) return limit + 1;
  size_t* before = rows;
  size_t* previous = rows + (n + 1);
  size_t* current = rows + 2 * (n + 1);
  for (size_t j = 0; j <= n; ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    size_t row_best = current[0];
    const char ai = a[i - 1];
    // Only the cells within `limit` of the diagonal can stay within `limit`.
    const size_t first = i > limit ? i - limit : 1;
    const size_t last = std::min(n, i + limit);
    if (first > 1) current[first - 1] = limit + 1;
    for (size_t j = first; j <= last; ++j) {
      const char bj = b[j - 1];
      const size_t cost = ai == bj ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && ai == b[j - 2] && a[i - 2] == bj) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
      row_best = std::min(row_best, current[j]);
    }
    if (last < n) current[last + 1] = limit + 1;
    if (row_best > limit) return limit + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[n];
}

}  // namespace

std::optional<std::string> Nearest(std::string_view word,
                                   const std::vector<std::string>& candidates) {
  const size_t limit = std::max<size_t>(1, word.size() / 3);
  std::string typed(word);
  for (char& c : typed) c = LowerASCII(c);
  std::optional<std::string> best;
  size_t best_distance = limit + 1;
  for (const std::string& candidate : candidates) {
    const size_t bound = std::min(limit, best_distance);
    size_t distance = 0;
    if (candidate.size() <= kStackLength) {
      size_t rows[3 * (kStackLength + 1)];
      char lowered[kStackLength];
      for (size_t i = 0; i < candidate.size(); ++i) lowered[i] = LowerASCII(candidate[i]);
      distance = Distance(typed, std::string_view(lowered, candidate.size()), bound, rows);
    } else {
      std::vector<size_t> rows(3 * (candidate.size() + 1));
      std::string lowered(candidate);
      for (char& c : lowered) c = LowerASCII(c);
      distance = Distance(typed, lowered, bound, rows.data());
    }
    if (distance == 0 && candidate.size() == word.size()) {
      bool exact = true;
      for (size_t i = 0; i < word.size() && exact; ++i) exact = word[i] == candidate[i];
      if (exact) return std::nullopt;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

}  // namespace quill::cli
