// QueueDefaults: what a print on a queue starts from before the user's own choices, in one place
// so that `quill ticket QUEUE` shows exactly what `quill print` hands over: the user's lpoptions
// defaults for the queue, then the settings saved for it, and the session data (watermark list,
// tables, watermark selection) restored as the dialog restores it.
#pragma once

#include <string>

#include "LoadedPPD.h"

class KRTWatermarkList;
class PDEData;

namespace quill {
class PrintSettings;
}

namespace quill::cli {

// The starting choices: the lpoptions defaults of `queue` (a default the PPD's control refuses is
// left out, with one line on standard error; job notes are never taken from there), then the
// option values stored in `saved`. Returns the queue's device URI, which comes with the defaults
// ("" when the spooler gave none).
std::string ApplyQueueDefaults(LoadedPPD& loaded, const std::string& queue,
                               const PrintSettings& saved);

// Readies the session of a print: `settings` as its print settings, the bundle's texts, the
// watermark list (the records saved for the queue, else the bundle's), and the tables and the
// watermark selection restored from `settings`.
void StartPrintSession(PDEData& data, PrintSettings& settings);

// Selects watermark `number` of `list`, counted as every command counts them: 1 for the first,
// 0 for none. Throws UsageError "no watermark N (the list has COUNT; 0 for none)" for a number
// past the list's end or below 0.
void SelectWatermark(KRTWatermarkList& list, int number);

}  // namespace quill::cli
