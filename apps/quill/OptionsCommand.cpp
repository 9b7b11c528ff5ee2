// quill options: the option keys of a queue's PPD, or one option's choices, one a line, in the form
// `quill print -o` and `lp -o` take them. Made for scripts and for shell completion, so it prints
// nothing but the names.
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Commands.h"
#include "LoadedPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXPopupControl.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "TargetPPD.h"

namespace quill::cli {
namespace {

struct OptionsRequest {
  std::string target;
  std::string key;
  bool notes = false;
};

// A main keyword as users type it: without its leading "*".
std::string Typed(const char* keyword) {
  std::string text = keyword != nullptr ? keyword : "";
  if (!text.empty() && text.front() == '*') text.erase(0, 1);
  return text;
}

void PrintKeys(KRTPPD& ppd, bool notes) {
  PPDXControls* controls = ppd.GetControls();
  std::set<std::string> keys;  // sorted, and a keyword shown by two controls once
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = controls->First(type); c != nullptr; c = controls->Next(type)) {
    const bool is_note = type == kJobNoteControl;
    if (is_note == notes && c->Keyword() != nullptr) keys.insert(Typed(c->Keyword()));
  }
  for (const std::string& key : keys) std::printf("%s\n", key.c_str());
}

void PrintChoices(PPDXControl& control) {
  if (control.Type() == kBooleanControl) {
    std::printf("True\nFalse\n");
    return;
  }
  if (control.Type() != kPopupControl) return;  // ranges and texts have no list of choices
  auto& popup = static_cast<PPDXPopupControl&>(control);
  for (_PopupItem* item = popup.FirstItem(); item != nullptr; item = popup.NextItem()) {
    if (item->Keyword() != nullptr) std::printf("%s\n", item->Keyword());
  }
}

int RunOptions(const OptionsRequest& request) {
  std::optional<TargetPPD> target_holder;
  try {
    target_holder.emplace(request.target);
    const TargetPPD& target = *target_holder;
    target.Require(true);
    LoadedPPD loaded(target.path(), kParseOrphans | kParseHidden);
    if (request.key.empty()) {
      PrintKeys(loaded.ppd(), request.notes);
    } else {
      PrintChoices(loaded.Control(request.key));
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitUsageError;
  } catch (const UsageError& error) {
    return ReportUsageError(target_holder, error);
  }
}

}  // namespace

void AddOptionsCommand(CLI::App& app, int& status) {
  auto request = std::make_shared<OptionsRequest>();
  CLI::App* cmd = app.add_subcommand(
      "options", "List a queue's option keys, or one option's choices, one a line (for scripts)");
  cmd->add_option("TARGET", request->target, "Queue name or PPD file")->required();
  cmd->add_option("KEY", request->key, "Option key (with or without its leading *)");
  cmd->add_flag("--notes", request->notes, "List the job notes' keys (for --note) instead");
  cmd->callback([request, &status] { status = RunOptions(*request); });
}

}  // namespace quill::cli
