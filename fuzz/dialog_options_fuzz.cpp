// Feeds arbitrary text to the dialog-options reader as a queue's PPD, as the spooler-side filter
// reads it for every job. What it answers must keep within the reader's bounds; putting a block
// into the text must remove every earlier one, change nothing when done twice, and read back as
// the block alone. With the first byte odd, the rest is a watermark text instead, whose block
// lines must keep within what libcups reads and give the record back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PPDX/KRTPPD.h"
#include "output/DialogOptions.h"
#include "output/KRTWatermark.h"
#include "output/KRTWatermarkList.h"

namespace {

bool IsPlainKeyword(std::string_view keyword) {
  if (keyword.size() < 2 || keyword.size() > 1 + quill::kMaxDialogOptionKeyword ||
      keyword[0] != '*') {
    return false;
  }
  for (const char c : keyword.substr(1)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

void CheckAnswer(const std::optional<quill::DialogOptions>& options) {
  if (!options) return;
  if (options->keywords.size() > 1000) std::abort();
  for (std::size_t i = 0; i < options->keywords.size(); ++i) {
    if (!IsPlainKeyword(options->keywords[i])) std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      if (options->keywords[j] == options->keywords[i]) std::abort();
    }
  }
  if (options->watermarks.size() > KRTWatermarkList::kMaxWatermarks) std::abort();
  for (const auto& [choice, record] : options->watermarks) {
    if (choice.size() < 2 || choice.size() > 3 || choice[0] != 'W') std::abort();
    if (record.size() > KRTWatermark::kMaxRecordText) std::abort();
    if (!KRTWatermark::CheckRecordText(record)) std::abort();
  }
}

bool Same(const std::optional<quill::DialogOptions>& a,
          const std::optional<quill::DialogOptions>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->keywords == b->keywords && a->watermarks == b->watermarks);
}

const std::string& FixedBlock() {
  static const std::string block = [] {
    KRTWatermarkList list;
    list.Add("0,0,0,192,192,192,0,0,0,450,0,0,96,Helvetica-Bold,DRAFT");
    KRTPPD ppd(kParseOrphans | kParseHidden);
    return quill::DialogOptionLines(ppd, list);
  }();
  return block;
}

void FuzzWatermarkText(std::string_view text) {
  const std::string record =
      "0,0,0,192,192,192,0,0,0,450,0,0,96,Helvetica-Bold," + std::string(text);
  KRTWatermarkList list;
  if (!list.Add(record.c_str())) return;
  KRTPPD ppd(kParseOrphans | kParseHidden);
  const std::string block = quill::DialogOptionLines(ppd, list);
  std::size_t at = 0;
  while (at < block.size()) {
    const std::size_t end = block.find('\n', at);
    if (end == std::string::npos || end - at > 255) std::abort();
    at = end + 1;
  }
  const std::optional<quill::DialogOptions> read = quill::ReadDialogOptions(block);
  if (!read || read->watermarks.size() != 1 ||
      read->watermarks[0].second != list.StoredLines()[0]) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    FuzzWatermarkText(text);
    return 0;
  }
  CheckAnswer(quill::ReadDialogOptions(text));

  if (quill::ReadDialogOptions(quill::WithDialogOptions(text, ""))) std::abort();
  const std::string& block = FixedBlock();
  const std::string once = quill::WithDialogOptions(text, block);
  if (quill::WithDialogOptions(once, block) != once) std::abort();
  if (!Same(quill::ReadDialogOptions(once), quill::ReadDialogOptions(block))) std::abort();
  return 0;
}
