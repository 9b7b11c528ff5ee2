/*
 * Builds the state a print on a queue starts from, shared by the commands that print and that show
 * the ticket. ApplyQueueDefaults fetches the queue's destination from the spooler, pushes each
 * lpoptions value its PPD control accepts into that control, then applies the values saved in
 * PrintSettings on top. StartPrintSession attaches the settings, the bundle and the watermark list
 * to PDEData before restoring the tables and the watermark selection. SelectWatermark turns the
 * 1-based number the commands use into the list's own index.
 */
#include "QueueDefaults.h"

#include <cups/cups.h>

#include <cstdio>
#include <map>

#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "output/KRTWatermarkList.h"
#include "panel/PDEData.h"
#include "platform/Bundle.h"
#include "platform/PrintSettings.h"

namespace quill::cli {

std::string ApplyQueueDefaults(LoadedPPD& loaded, const std::string& queue,
                               const PrintSettings& saved) {
  std::string deviceURI;
  // A null destination (unknown queue or no spooler) skips the lpoptions step, so the URI stays ""
  // and only the saved values apply.
  if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr)) {
    if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options)) {
      deviceURI = uri;
    }
    for (int i = 0; i < dest->num_options; ++i) {
      // lpoptions names lack the PPD keyword's leading "*": option Duplex is looked up as *Duplex.
      const std::string key = std::string("*") + dest->options[i].name;
      PPDXControl* control = loaded.ppd().GetPPDXControlForKey(key);
      if (control == nullptr || control->Type() == kJobNoteControl) continue;
      std::string why;
      if (!control->AcceptsValue(dest->options[i].value, &why)) {
        std::fprintf(stderr, "quill: lpoptions default %s=%s left out: %s\n", dest->options[i].name,
                     dest->options[i].value, why.c_str());
        continue;
      }
      control->SetCurrentControlWithCFString(dest->options[i].value);
    }
    // One destination came from cupsGetNamedDest, so one is freed.
    cupsFreeDests(1, dest);
  }
  std::map<std::string, std::string> values;
  KRTPPD& ppd = loaded.ppd();
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = ppd.GetControls()->First(type); c != nullptr;
       c = ppd.GetControls()->Next(type)) {
    // First and Next write each control's type into `type`, which is how special-option controls
    // are told apart and skipped.
    if (c->Keyword() == nullptr || type == kSpecialOptionControl) continue;
    if (auto stored = saved.GetString(c->Keyword())) values[c->Keyword()] = *stored;
  }
  // Runs after the lpoptions step, so a saved value replaces the lpoptions default for the same
  // keyword.
  ppd.SetAllValues(values);
  return deviceURI;
}

void StartPrintSession(PDEData& data, PrintSettings& settings) {
  data.SetPrintSettings(&settings);
  data.SetBundle(&Bundle::Main());
  data.GetWatermarksFromPreferences();
  data.Watermarks().AddDefaults(
      [](const std::string& key) { return Bundle::Main().LocalizedString(key); });
  // Comes last: it restores from the settings and the watermark list attached above.
  data.RestoreNonPSSettings();
}

void SelectWatermark(KRTWatermarkList& list, int number) {
  // With 5 watermarks, 5 selects index 4 and 0 selects index -1, the "none" the commands count as
  // 0; 6 or -1 throw.
  if (number < 0 || number > list.Count()) {
    throw UsageError{"no watermark " + std::to_string(number) + " (the list has " +
                     std::to_string(list.Count()) + "; 0 for none)"};
  }
  list.Select(number - 1);
}

}  // namespace quill::cli
