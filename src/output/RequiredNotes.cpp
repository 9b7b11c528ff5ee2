/*
 * Lists the job notes in a PPD's option tree that still lack text and must get one before the job
 * prints. It first reads three account controls to decide whether pop-up notes count. It then
 * walks the controls once, keeping each required note, and each pop-up note when prompting
 * applies, whose text is null or empty.
 */
#include "output/RequiredNotes.h"

#include <optional>
#include <string>

#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"

namespace quill {
namespace {

// The current value of a control by keyword; nullopt without the control.
std::optional<std::string> ValueOf(KRTPPD& ppd, const char* keyword) {
  PPDXControl* control = ppd.GetPPDXControlForKey(keyword);
  if (control == nullptr) return std::nullopt;
  // A present control without a value string reads as "", so only a missing control gives nullopt.
  return control->CopyCurrentControlValueString().value_or("");
}

}  // namespace

std::vector<PPDXJobNote*> NotesNeedingText(KRTPPD& ppd) {
  const std::optional<std::string> tracking = ValueOf(ppd, "*KRDisplayJobTracking");
  const std::optional<std::string> setting = ValueOf(ppd, "*KRAccountSetting");
  // All three controls must exist, but *KRAccountShowLast is only checked for presence, not value;
  // tracking "True" with setting "1" prompts, setting "2" does not.
  const bool prompts = tracking && setting && ValueOf(ppd, "*KRAccountShowLast") &&
                       *tracking == "True" && *setting != "2";
  std::vector<PPDXJobNote*> notes;
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* control = ppd.GetControls()->First(type); control != nullptr;
       control = ppd.GetControls()->Next(type)) {
    // The static_cast below relies on this check that the current control is of the job-note kind.
    if (type != kJobNoteControl || control->Keyword() == nullptr) continue;
    auto* note = static_cast<PPDXJobNote*>(control);
    const char* text = note->GetNotes();
    if (text != nullptr && *text != '\0') continue;
    if (note->IsRequired() || (prompts && note->IsPopupJN())) notes.push_back(note);
  }
  return notes;
}

}  // namespace quill
