/*
 * Sends each KEY=VALUE word of the -o texts to one of three places: a PPD control set on the
 * loaded tree, a standard job option recorded in the JobRequest, or a refusal. Standard sides and
 * media are first offered to the PPD's *Duplex and *PageSize. They become job options only when
 * the PPD lacks that control or refuses every candidate value. Problems surface as UsageError,
 * thrown from the helpers out to the caller.
 */
#include "PrintChoices.h"

#include <charconv>

#include "OptionWords.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "StandardOptions.h"
#include "platform/PrintSettings.h"

namespace quill::cli {
namespace {

// Used only for messages, for example "*Duplex" becomes "Duplex"; an empty key stays empty.
std::string Bare(const std::string& key) { return !key.empty() && key[0] == '*' ? key.substr(1) : key; }

// The control that the PPD names exactly `key` (with or without its "*"); null when none.
PPDXControl* ExactControl(LoadedPPD& loaded, const std::string& key) {
  if (PPDXControl* control = loaded.ppd().GetPPDXControlForKey(key)) return control;
  // The "*" is added only when it is missing, so "Duplex" also finds "*Duplex"; an empty key gets
  // null without a second lookup.
  if (!key.empty() && key[0] != '*') return loaded.ppd().GetPPDXControlForKey("*" + key);
  return nullptr;
}

void SetControl(LoadedPPD& loaded, PPDXControl& control, const std::string& key,
                const std::string& value) {
  // Job notes cannot be set from -o, for example "PIN is a job note: give it with --note
  // PIN=TEXT".
  if (control.Type() == kJobNoteControl) {
    throw UsageError{Bare(key) + " is a job note: give it with --note " + Bare(key) + "=TEXT"};
  }
  // A value the control refuses throws UsageError out of TypedValue, which SetIfAccepted relies on
  // to move to its next candidate.
  control.SetCurrentControlWithCFString(loaded.TypedValue(control, value));
}

// A PPD control that accepts one of `values` is set to it; false when there is none.
bool SetIfAccepted(LoadedPPD& loaded, const char* keyword, const std::vector<std::string>& values) {
  PPDXControl* control = ExactControl(loaded, keyword);
  if (control == nullptr) return false;
  // Candidates are tried in order and the first accepted one wins, so callers list the preferred
  // name first.
  for (const std::string& value : values) {
    try {
      control->SetCurrentControlWithCFString(loaded.TypedValue(*control, value));
      return true;
    } catch (const UsageError&) {
      // Not one of this PPD's choices: try the next, then leave it to the job option.
    }
  }
  return false;
}

void ApplyStandard(LoadedPPD& loaded, const StandardOption& option, const std::string& value,
                   JobRequest& request) {
  const std::string name(option.name);
  // From here on, every role uses the checked value rather than the raw text.
  const std::string checked = CheckStandardValue(option.name, value);
  switch (option.role) {
    case StandardRole::kSides:
      // With no *Duplex mapping, no *Duplex control, or a refused choice, this falls through to
      // break, and sides is kept as a job option.
      if (const auto duplex = DuplexForSides(checked);
          duplex && SetIfAccepted(loaded, "*Duplex", {std::string(*duplex)})) {
        return;
      }
      break;
    case StandardRole::kMedia: {
      // The media name as given is tried before the page sizes PageSizesForMedia derives from it.
      std::vector<std::string> sizes = {checked};
      for (std::string_view size : PageSizesForMedia(checked)) sizes.emplace_back(size);
      if (SetIfAccepted(loaded, "*PageSize", sizes)) return;
      break;
    }
    case StandardRole::kCopies: {
      int copies = 0;
      // Reads the leading decimal digits, for example "3" gives 3; with no digits, copies keeps
      // its initial 0.
      std::from_chars(checked.data(), checked.data() + checked.size(), copies);
      request.copies = copies;
      return;
    }
    case StandardRole::kTitle:
      request.title = checked;
      return;
    case StandardRole::kJob:
      break;
  }
  // Reached for kJob and for sides or media that the PPD did not take, under the standard name.
  request.jobOptions.emplace_back(name, checked);
}

}  // namespace

void ApplyOptionTexts(LoadedPPD& loaded, const std::vector<std::string>& texts,
                      JobRequest& request) {
  for (const std::string& text : texts) {
    // Several words may share one text; each is applied at once, so a later word for the same PPD
    // option sets it again.
    for (const OptionWord& word : SplitOptionText(text)) {
      // The check comes before any lookup, so even an unknown key's value is tested first.
      if (!PrintSettings::IsAcceptableText(word.value)) {
        throw UsageError{"value for " + Bare(word.key) +
                         " holds a control character or is not UTF-8"};
      }
      if (PPDXControl* control = ExactControl(loaded, word.key)) {
        SetControl(loaded, *control, word.key, word.value);
      } else if (const std::optional<StandardOption> standard = FindStandardOption(word.key)) {
        ApplyStandard(loaded, *standard, word.value, request);
      } else if (PPDXControl* typed = loaded.FindTyped(word.key)) {
        SetControl(loaded, *typed, word.key, word.value);
      } else {
        loaded.RefuseUnknownKey(word.key, StandardOptionNames());
      }
    }
  }
}

}  // namespace quill::cli
