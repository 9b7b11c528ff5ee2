/*
 * Formats how old cached two-way data is: AgeText rounds seconds down to the largest fitting unit,
 * and CachedDataNotice wraps that age with what was stored, what is pending and what holds the
 * command.
 */
#include "panel/DataAge.h"

#include <cmath>

namespace quill {

std::string AgeText(double seconds) {
  // Up to a million years; more is a clock gone wrong and reads as that.
  constexpr double kLongest = 3.2e13;
  // Non-positive, NaN and infinite ages become 0, and capping before the cast keeps it within long
  // long; 7199.9 gives 7199, which reads "1 h".
  const long long whole = seconds > 0 && std::isfinite(seconds)
                              ? static_cast<long long>(seconds < kLongest ? seconds : kLongest)
                              : 0;
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 60 * 60) return std::to_string(whole / 60) + " min";
  // Hours run to 47, so the first day count shown is 2: 172800 seconds reads "2 days".
  if (whole < 48 * 60 * 60) return std::to_string(whole / (60 * 60)) + " h";
  return std::to_string(whole / (24 * 60 * 60)) + " days";
}

std::string CachedDataNotice(std::string_view what, double ageSeconds, std::string_view pending,
                             std::string_view heldBy) {
  std::string text(what);
  text += ageSeconds >= 0 ? " " + AgeText(ageSeconds) + " ago" : std::string(" earlier");
  text += " by the filter";
  if (!pending.empty()) text += "; " + std::string(pending);
  if (!heldBy.empty()) text += " (" + std::string(heldBy) + ")";
  return text;
}

std::string CachedBidiDataNotice(double ageSeconds, std::string_view heldBy) {
  return CachedDataNotice("two-way data written", ageSeconds, "refreshing in the background",
                          heldBy);
}

}  // namespace quill
