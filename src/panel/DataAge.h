// DataAge: how the two-way commands say how old the data they show is, when they answer with what
// the spooler-side filter wrote earlier instead of waiting for a refresh that is queued behind a
// print job. One wording for the quill command and the panel.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// An age as a person reads it, rounded down: "0 s" .. "59 s", "1 min" .. "59 min", "1 h" ..
// "47 h", then "2 days" and on. A negative age (a clock set back) reads "0 s".
[[nodiscard]] std::string AgeText(double seconds);

// The line shown with data loaded from before while a change or refresh of it waits or runs in
// the background: `what` with the age ("record stored" -> "record stored 3 min ago by the
// filter"; a negative age, unknown, gives "record stored earlier by the filter"), then
// "; " + `pending`, then " (" + `heldBy` + ")" when `heldBy` says what holds the command.
[[nodiscard]] std::string CachedDataNotice(std::string_view what, double ageSeconds,
                                           std::string_view pending, std::string_view heldBy);

// CachedDataNotice for two-way data: "two-way data written 3 min ago by the filter; refreshing in
// the background (the queue is busy with print job 12)".
[[nodiscard]] std::string CachedBidiDataNotice(double ageSeconds, std::string_view heldBy);

}  // namespace quill
