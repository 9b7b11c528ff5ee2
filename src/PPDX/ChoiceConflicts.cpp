/*
 * Finds the first pop-up or boolean control whose current value the PPD's constraints forbid, and
 * names the other choices that cause it; it also sets a job's CUPS options onto those controls.
 * Choices gathers the controls in tree order, and Partners tries each other control's remaining
 * options one at a time, asking IsKVConstrained after each trial and then putting the saved value
 * back. FirstForbiddenChoice judges whatever values the controls hold, so job options are checked
 * only if ApplyJobOptions runs first.
 */
#include "PPDX/ChoiceConflicts.h"

#include <cups/cups.h>

#include <utility>
#include <vector>

#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXPopupControl.h"
#include "PPDX/PPDObjects/PPDXControls.h"

namespace quill {
namespace {

using Choice = std::pair<PPDXControl*, CNTL_TYPE>;

// Every pop-up and boolean control in tree order.
std::vector<Choice> Choices(KRTPPD& ppd) {
  std::vector<Choice> choices;
  // First and Next write each control's kind into type, which the test below reads; controls
  // without a keyword are left out.
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = ppd.GetControls()->First(type); c != nullptr;
       c = ppd.GetControls()->Next(type)) {
    if (c->Keyword() != nullptr && (type == kPopupControl || type == kBooleanControl)) {
      choices.emplace_back(c, type);
    }
  }
  return choices;
}

std::vector<std::string> OptionsOf(PPDXControl* control, CNTL_TYPE type) {
  // Booleans have no item list, so their two options are fixed here.
  if (type == kBooleanControl) return {"True", "False"};
  std::vector<std::string> options;
  // Choices pairs a control with kPopupControl only when it is a pop-up, which makes this cast
  // hold.
  auto* popup = static_cast<PPDXPopupControl*>(control);
  for (_PopupItem* item = popup->FirstItem(); item != nullptr; item = popup->NextItem()) {
    if (item->Keyword() != nullptr) options.emplace_back(item->Keyword());
  }
  return options;
}

std::string Current(PPDXControl* control) {
  // An empty result means the control has no value, and FirstForbiddenChoice skips such controls.
  return control->CopyCurrentControlValueString().value_or("");
}

// The choices whose current values take part in forbidding `control`'s current value: those
// that, changed to any other of their options, would lift the constraint.
std::vector<std::string> Partners(KRTPPD& ppd, PPDXControl* control, const std::vector<Choice>& all) {
  const std::string value = Current(control);
  std::vector<std::string> partners;
  for (const auto& [other, type] : all) {
    if (other == control) continue;
    const std::string saved = Current(other);
    bool lifts = false;
    for (const std::string& option : OptionsOf(other, type)) {
      if (option == saved) continue;
      // The trial value stays set while IsKVConstrained runs, so the check sees it.
      other->SetCurrentControlWithCFString(option);
      lifts = !ppd.IsKVConstrained(control->Keyword(), value.c_str());
      if (lifts) break;
    }
    // The saved value goes back whether or not an option lifted the constraint, so the PPD ends
    // with the choices it started with.
    other->SetCurrentControlWithCFString(saved);
    if (lifts) partners.push_back(std::string(other->Keyword()) + "=" + saved);
  }
  return partners;
}

}  // namespace

std::optional<std::string> FirstForbiddenChoice(KRTPPD& ppd) {
  const std::vector<Choice> all = Choices(ppd);
  for (const auto& [control, type] : all) {
    const std::string value = Current(control);
    if (value.empty() || !ppd.IsKVConstrained(control->Keyword(), value.c_str())) continue;
    std::string message = std::string(control->Keyword()) + "=" + value + " is not allowed";
    const std::vector<std::string> partners = Partners(ppd, control, all);
    // For partners ["*Duplex=DuplexTumble", "*KRStaple=1"], the message ends " with
    // *Duplex=DuplexTumble, *KRStaple=1".
    for (size_t i = 0; i < partners.size(); ++i) message += (i == 0 ? " with " : ", ") + partners[i];
    return message;
  }
  return std::nullopt;
}

void ApplyJobOptions(KRTPPD& ppd, std::string_view options) {
  const std::string text(options);
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  for (int i = 0; i < count; ++i) {
    // Job options name a control without its asterisk, so one is added for the lookup.
    const std::string keyword = std::string("*") + parsed[i].name;
    PPDXControl* control = ppd.GetPPDXControlForKey(keyword);
    if (control == nullptr) continue;
    const CNTL_TYPE type = control->Type();
    if (type != kPopupControl && type != kBooleanControl) continue;
    // A refused value is skipped, and the control keeps its earlier value.
    if (!control->AcceptsValue(parsed[i].value, nullptr)) continue;
    control->SetCurrentControlWithCFString(parsed[i].value);
  }
  cupsFreeOptions(count, parsed);
}

}  // namespace quill
