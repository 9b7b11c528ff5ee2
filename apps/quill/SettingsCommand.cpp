// quill settings: the values a user carries from one print to the next for a queue (option values,
// the tables outside the PPD options, the quick-access list, the watermark selection), as the
// panel's session restores them; --set changes options, --save stores them for the queue.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "LoadedPPD.h"
#include "TargetPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "panel/PDEData.h"
#include "panel/PPDTree.h"
#include "panel/SessionText.h"
#include "panel/SpoolerChannel.h"
#include "panel/UI_Panel.h"
#include "platform/Bundle.h"
#include "platform/PrintSession.h"
#include "platform/PrintSettings.h"
#include "platform/Printer.h"

namespace quill::cli {
namespace {

// The parsed command line: a queue name or PPD path, the --set assignments in the order given, and
// the two flags.
struct SettingsOptions {
  std::string target;
  std::vector<std::string> sets;
  bool save = false;
  bool json = false;
};

// Every control in tree order with the value stored for it; password job notes are never stored.
std::vector<std::pair<std::string, std::string>> OptionValues(KRTPPD& ppd) {
  // First and Next write each control's type into `type`; a control with no preset value is left
  // out of the list.
  std::vector<std::pair<std::string, std::string>> values;
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = ppd.GetControls()->First(type); c != nullptr;
       c = ppd.GetControls()->Next(type)) {
    if (c->Keyword() == nullptr || type == kSpecialOptionControl) continue;
    // The cast rests on kJobNoteControl being the type reported for job-note controls.
    if (type == kJobNoteControl && static_cast<PPDXJobNote*>(c)->IsPassword()) continue;
    if (auto value = c->CopyPresetValueString()) values.emplace_back(c->Keyword(), *value);
  }
  return values;
}

// Each pair becomes a two-element array [key, value], each side converted with NarrowToUTF8 using
// the limit 1u << 20.
nlohmann::json TableJson(const KeyValueTable& table) {
  nlohmann::json pairs = nlohmann::json::array();
  for (int32_t i = 0; i < table.Count(); ++i) {
    const KeyValueTable::Pair* p = table.At(static_cast<std::size_t>(i));
    pairs.push_back({NarrowToUTF8(p->key, 1u << 20), NarrowToUTF8(p->value, 1u << 20)});
  }
  return pairs;
}

int RunSettings(const SettingsOptions& options) {
  // Declared outside the try so the catch can pass whatever target was built, empty when TargetPPD
  // itself threw, to ReportUsageError.
  std::optional<TargetPPD> target_holder;
  try {
    target_holder.emplace(options.target);
    const TargetPPD& target = *target_holder;
    target.Require(true);
    LoadedPPD loaded(target.path(), kParseOrphans | kParseHidden);
    if (target.isQueue()) loaded.ShowAs(target.name());
    KRTPPD& ppd = loaded.ppd();

    PrintSettings settings;
    std::string error;
    // Only an unreadable file fails; every other load result continues with what was loaded.
    if (settings.Load(target.queue(), &error) == PrintSettings::LoadResult::kUnreadable) {
      throw UsageError{"saved settings unreadable: " + error};
    }
    PDEData data(&ppd, target.queue());
    data.SetPrintSettings(&settings);
    data.SetBundle(&Bundle::Main());
    data.GetWatermarksFromPreferences();
    data.Watermarks().AddDefaults(
        [](const std::string& key) { return Bundle::Main().LocalizedString(key); });

    // Saved option values first, then the tables and the watermark selection.
    std::map<std::string, std::string> saved;
    for (const auto& [keyword, value] : OptionValues(ppd)) {
      if (auto stored = settings.GetString(keyword)) saved[keyword] = *stored;
    }
    // Only keywords of this PPD's controls are taken from the saved settings, so stored keys of
    // other PPDs are ignored.
    ppd.SetAllValues(saved);
    data.RestoreNonPSSettings();
    PPDTree tree;
    // The tree is built only for its shortcuts, the quick-access list printed below.
    UI_Panel(&data).PopulatePPDTreeStructure(tree);

    // Each value is checked before it is applied; the first bad one throws before anything is
    // written back or saved.
    for (const std::string& set : options.sets) {
      const auto [key, value] = SplitAssignment(set);
      if (!PrintSettings::IsAcceptableText(value)) {
        throw UsageError{"value for " + key + " holds a control character or is not UTF-8"};
      }
      loaded.Set(set);
    }

    // The current values, --set changes included, go back into the settings, and SaveNonPSSettings
    // adds the tables and watermark selection, so both --save and the printout show the changed
    // state.
    for (const auto& [keyword, value] : OptionValues(ppd)) settings.SetString(keyword, value);
    data.SaveNonPSSettings();

    if (options.save && !settings.Save(target.queue(), &error)) {
      throw UsageError{"cannot save the settings: " + error};
    }

    if (options.json) {
      nlohmann::json out;
      out["queue"] = target.queue();
      out["ppd"] = options.target;
      nlohmann::json values = nlohmann::json::object();
      for (const auto& [keyword, value] : OptionValues(ppd)) values[keyword] = value;
      out["options"] = values;
      out["tables"] = {{"mixedMedia", TableJson(data.MixedMedia())},
                       {"padCover", TableJson(data.PadCover())},
                       {"coverPage", TableJson(data.CoverPage())},
                       {"slipSheet", TableJson(data.SlipSheet())},
                       {"paperCatalog", TableJson(data.PaperCatalog())}};
      nlohmann::json quick = nlohmann::json::array();
      for (const PPDTreeShortcut& s : tree.shortcuts) quick.push_back(s.keyword);
      out["quickAccess"] = quick;
      const KRTWatermark* selected = data.Watermarks().Selected();
      // Counted as --watermark of print and ticket counts: 1 the first, 0 none.
      out["watermark"] = {{"selected", data.Watermarks().SelectedIndex() + 1},
                          {"count", data.Watermarks().Count()},
                          {"firstPageOnly", selected != nullptr && selected->FirstPageOnly()},
                          {"text", selected != nullptr ? selected->Text() : ""}};
      out["saved"] = options.save;
      std::printf("%s\n", out.dump(2).c_str());
    } else {
      // A key holding neither a string nor an integer prints nothing.
      for (const std::string& key : settings.Keys()) {
        if (auto text = settings.GetString(key)) {
          std::printf("%s=%s\n", key.c_str(), text->c_str());
        } else if (auto number = settings.GetInteger(key)) {
          std::printf("%s=%lld\n", key.c_str(), static_cast<long long>(*number));
        }
      }
      std::printf("quick-access:");
      for (const PPDTreeShortcut& s : tree.shortcuts) std::printf(" %s", s.keyword.c_str());
      std::printf("\n");
    }
    return kExitOk;
  } catch (const UsageError& e) {
    return ReportUsageError(target_holder, e);
  }
}

}  // namespace

void AddSettingsCommand(CLI::App& app, int& status) {
  // Shared because both the option bindings and the callback use the same object, which the
  // callback keeps alive after this function returns.
  auto options = std::make_shared<SettingsOptions>();
  CLI::App* cmd = app.add_subcommand(
      "settings", "The values a user carries to the next print of a queue (or a PPD file)");
  cmd->add_option("TARGET", options->target, "Queue name, or the path of a PPD file")->required();
  // With extra arguments refused, each --set takes one assignment; repeat the option for more.
  cmd->add_option("--set", options->sets,
                  "Set KEY=VALUE; KEY with or without its leading * (repeatable)")
      ->allow_extra_args(false);
  cmd->add_flag("--save", options->save, "Store the values for the queue");
  cmd->add_flag("--json", options->json, "Print JSON");
  cmd->callback([options, &status] { status = RunSettings(*options); });
}

}  // namespace quill::cli
