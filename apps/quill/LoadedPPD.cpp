#include "LoadedPPD.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Nearest.h"
#include "TextCase.h"
#include "PPDX/PPDObjects/Controls/PPDXBooleanControl.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXPopupControl.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "foundation/ProcessGlobals.h"

namespace quill::cli {
namespace {

// A main keyword as users type it: without its leading "*".
std::string_view Typed(const char* keyword) {
  std::string_view text = keyword != nullptr ? keyword : "";
  if (!text.empty() && text.front() == '*') text.remove_prefix(1);
  return text;
}

// The choices a message lists: the first dozen, and how many more there are.
std::string ChoiceList(const std::vector<std::string>& choices) {
  constexpr size_t kShown = 12;
  std::string list;
  for (size_t i = 0; i < choices.size() && i < kShown; ++i) {
    if (i > 0) list += ", ";
    list += choices[i];
  }
  if (choices.size() > kShown) list += " and " + std::to_string(choices.size() - kShown) + " more";
  return list;
}

// The keyword of the pop-up's choice that `typed` names by keyword or display text, ignoring
// case (a keyword first); nullopt when none.
std::optional<std::string> PopupChoice(PPDXPopupControl& popup, const std::string& typed) {
  for (_PopupItem* item = popup.FirstItem(); item != nullptr; item = popup.NextItem()) {
    if (item->Keyword() != nullptr && typed == item->Keyword()) return typed;
  }
  for (_PopupItem* item = popup.FirstItem(); item != nullptr; item = popup.NextItem()) {
    if (item->Keyword() != nullptr && SameIgnoringCase(item->Keyword(), typed)) return item->Keyword();
  }
  for (_PopupItem* item = popup.FirstItem(); item != nullptr; item = popup.NextItem()) {
    const std::optional<std::string>& label = item->LocalizedName();
    if (item->Keyword() != nullptr && label && SameIgnoringCase(*label, typed)) return item->Keyword();
  }
  return std::nullopt;
}

// "True" or "False" for what `typed` says of a yes/no option; nullopt for anything else.
std::optional<std::string> BooleanChoice(const PPDXBooleanControl& control, const std::string& typed) {
  for (const char* yes : {"True", "On", "Yes"}) {
    if (SameIgnoringCase(typed, yes)) return "True";
  }
  for (const char* no : {"False", "Off", "No"}) {
    if (SameIgnoringCase(typed, no)) return "False";
  }
  if (const char* label = control.TrueDisplayText(); label != nullptr && SameIgnoringCase(typed, label)) {
    return "True";
  }
  if (const char* label = control.FalseDisplayText(); label != nullptr && SameIgnoringCase(typed, label)) {
    return "False";
  }
  return std::nullopt;
}

}  // namespace

std::pair<std::string, std::string> SplitAssignment(const std::string& text) {
  const auto at = text.find('=');
  if (at == std::string::npos || at == 0) {
    throw UsageError{"expected KEY=VALUE, got \"" + text + "\""};
  }
  return {text.substr(0, at), text.substr(at + 1)};
}

LoadedPPD::LoadedPPD(const std::string& path, _PARSE_OPTIONS_ options)
    : path_(path), savedOptions_(KRTPPD::Options()) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || !std::ifstream(path).good()) {
    throw UsageError{"cannot read " + path};
  }
  Globals().currentPPDPath = path;
  ppd_ = new KRTPPD(path, options);
  ppd_->Retain();
  // Everything the file defines is shown and can be set, orphans and hidden elements included.
  KRTPPD::Options(kDisplayOrphans | kDisplayHidden);
}

LoadedPPD::~LoadedPPD() {
  ppd_->Release();
  KRTPPD::Options(savedOptions_);
}

PPDXControl& LoadedPPD::Control(const std::string& key) {
  if (PPDXControl* control = FindTyped(key)) return *control;
  RefuseUnknownKey(key);
}

void LoadedPPD::RefuseUnknownKey(const std::string& key, const std::vector<std::string>& more) {
  std::vector<std::string> candidates = TypedKeys(false);
  const std::vector<std::string> notes = TypedKeys(true);
  candidates.insert(candidates.end(), notes.begin(), notes.end());
  candidates.insert(candidates.end(), more.begin(), more.end());
  std::string text = "no option " + key + " " + Where();
  if (const std::optional<std::string> nearest = Nearest(Typed(key.c_str()), candidates)) {
    text += "; did you mean " + *nearest + "?";
  }
  throw UsageError{text};
}

void LoadedPPD::CheckValue(const PPDXControl& control, const std::string& value) const {
  if (std::string why; !control.AcceptsValue(value, &why)) {
    throw UsageError{"value \"" + value + "\" for " + control.Keyword() + " " + why};
  }
}

void LoadedPPD::Set(const std::string& assignment) {
  auto [key, value] = SplitAssignment(assignment);
  PPDXControl& control = Control(key);
  // A choice by its keyword or label in any case; for a job note its plain text as typed, not
  // the enciphered form of presets.
  control.SetCurrentControlWithCFString(TypedValue(control, value));
}

std::string LoadedPPD::Where() const {
  return shownAs_.empty() ? "in " + path_ : "on " + shownAs_;
}

PPDXControl* LoadedPPD::FindTyped(std::string_view key) {
  const std::string exact(key);
  if (PPDXControl* control = ppd_->GetPPDXControlForKey(exact)) return control;
  if (!exact.empty() && exact[0] != '*') {
    if (PPDXControl* control = ppd_->GetPPDXControlForKey("*" + exact)) return control;
  }
  const std::string_view wanted = Typed(exact.c_str());
  PPDXControls* controls = ppd_->GetControls();
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = controls->First(type); c != nullptr; c = controls->Next(type)) {
    if (c->Keyword() != nullptr && SameIgnoringCase(Typed(c->Keyword()), wanted)) return c;
  }
  return nullptr;
}

std::vector<std::string> LoadedPPD::TypedKeys(bool notes) {
  std::vector<std::string> keys;
  PPDXControls* controls = ppd_->GetControls();
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = controls->First(type); c != nullptr; c = controls->Next(type)) {
    if ((type == kJobNoteControl) == notes && c->Keyword() != nullptr) {
      keys.emplace_back(Typed(c->Keyword()));
    }
  }
  return keys;
}

std::string LoadedPPD::TypedValue(PPDXControl& control, const std::string& typed) {
  std::vector<std::string> choices;
  std::vector<std::string> labels;  // the display text of each choice, "" for none
  if (control.Type() == kPopupControl) {
    auto& popup = static_cast<PPDXPopupControl&>(control);
    if (std::optional<std::string> choice = PopupChoice(popup, typed)) return *choice;
    // A colour-profile list takes names of its own as well.
    if (control.AcceptsValue(typed)) return typed;
    for (_PopupItem* item = popup.FirstItem(); item != nullptr; item = popup.NextItem()) {
      if (item->Keyword() == nullptr) continue;
      choices.emplace_back(item->Keyword());
      labels.push_back(item->LocalizedName().value_or(""));
    }
  } else if (control.Type() == kBooleanControl) {
    const auto& boolean = static_cast<const PPDXBooleanControl&>(control);
    if (std::optional<std::string> choice = BooleanChoice(boolean, typed)) return *choice;
    choices = {"True", "False"};
    labels = {"On", "Off"};
  } else {
    CheckValue(control, typed);
    return typed;
  }
  // A slip of the keyboard in a keyword or a display text: suggest the choice it most likely was.
  std::vector<std::string> candidates = choices;
  candidates.insert(candidates.end(), labels.begin(), labels.end());
  std::string text = "no choice " + typed + " for " + std::string(Typed(control.Keyword())) + " " +
                     Where();
  if (std::optional<std::string> nearest = Nearest(typed, candidates)) {
    // A display text stands for its choice's keyword, which is what -o takes most surely.
    const size_t at = static_cast<size_t>(
        std::find(candidates.begin(), candidates.end(), *nearest) - candidates.begin());
    text += "; did you mean " + (at < choices.size() ? choices[at] : choices[at - choices.size()]) + "?";
  }
  throw UsageError{text + " (choices: " + ChoiceList(choices) + ")"};
}

}  // namespace quill::cli
