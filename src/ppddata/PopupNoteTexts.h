// PopupNoteTexts: where the texts of a user's pop-up job-note record live.
//
// The record (three flag bytes, then a keyword line and a text line for each of five slots) is
// stored for every user in the queue's PPD, which any user of the spooler can download. Its texts
// (account numbers and the like) are the user's own: they stay in the user's settings folder,
// "<config>/popup-notes/<queue>" (mode 0600), and the PPD's record carries the flags and keywords
// with every text line empty. Reading joins the two again: a slot takes the kept text when its
// keyword is the same.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// `record` with every text line emptied (the flags and keywords kept).
[[nodiscard]] std::string PopupRecordWithoutTexts(std::string_view record);

// Keeps `record` (with its texts) as the user's record for queue `queue`; false when it cannot be
// written or the queue name cannot name a file.
bool KeepPopupNoteTexts(const std::string& queue, std::string_view record);

// `record` (as the PPD gives it) with the texts kept for `queue` in the slots whose keyword is
// the kept record's; `record` unchanged without a kept record.
[[nodiscard]] std::string PopupRecordWithKeptTexts(const std::string& queue, std::string_view record);

}  // namespace quill
