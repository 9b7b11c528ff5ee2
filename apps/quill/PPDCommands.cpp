// quill tree / check / lint: the parsed option tree, constraint questions, and the parse errors,
// of a PPD file or of a queue's PPD. What they print names the target as the user named it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "LoadedPPD.h"
#include "PPDJson.h"
#include "ParseErrorText.h"
#include "TargetPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXBooleanControl.h"
#include "PPDX/PPDObjects/Controls/PPDXPopupControl.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "PPDX/PPDXErrors.h"
#include "ppddata/CupsPPD.h"

namespace quill::cli {
namespace {

// Standard output could not be written (the value of sysexits' EX_IOERR).
constexpr int kExitWriteError = 74;

struct PPDOptions {
  std::string target;  // a PPD file or a queue
  unsigned parse_options = kParseOrphans | kParseHidden;
  std::vector<std::string> sets;
  std::vector<std::string> pairs;
  bool json = false;
  bool conflicts = false;
};

// What a command needs of the target's file before it parses it.
enum class Need {
  kAnyPPD,    // a PPD of the format this parser reads (tree)
  kQuillPPD,  // with the vendor extension too (check)
  kNothing,   // nothing: the body reports what the file is (lint)
};

// Runs `body` with the target and its loaded PPD, turning usage errors into exit status 2 with
// the target named as the user named it.
template <typename Body>
int WithPPD(const PPDOptions& options, Need need, Body body) {
  std::optional<TargetPPD> target;
  try {
    target.emplace(options.target);
    if (need != Need::kNothing) target->Require(need == Need::kQuillPPD);
    if (need == Need::kNothing && !target->kind().IsQuillPPD()) return body(*target, nullptr);
    LoadedPPD loaded(target->path(), options.parse_options);
    if (target->isQueue()) loaded.ShowAs(target->name());
    for (const auto& set : options.sets) loaded.Set(set);
    return body(*target, &loaded);
  } catch (const UsageError& error) {
    return ReportUsageError(target, error);
  }
}

void AddCommonOptions(CLI::App* cmd, PPDOptions& options, bool with_sets) {
  cmd->add_option("TARGET", options.target, "A PPD file or a queue name")->required();
  if (with_sets) {
    cmd->add_option("--set", options.sets,
                    "Set KEY=VALUE before answering; KEY with or without its leading * "
                    "(repeatable)")
        ->allow_extra_args(false);
  }
  cmd->add_flag("--json", options.json, "Print JSON");
}

int RunTree(const PPDOptions& options) {
  return WithPPD(options, Need::kAnyPPD, [&](const TargetPPD& target, LoadedPPD* loaded) {
    if (options.json) {
      // Written while walking the tree: a document of the large trees would cost more than the
      // parse. A failed write (a full disk) is not reported as success.
      if (!WriteTreeJson(loaded->ppd(), target.name(), stdout)) {
        std::fprintf(stderr, "quill: cannot write the tree to standard output\n");
        return kExitWriteError;
      }
    } else {
      std::fputs(TreeOutline(loaded->ppd(), target.name()).c_str(), stdout);
    }
    return kExitOk;
  });
}

struct Answer {
  std::string key;
  std::string option;
  bool constrained;
};

// Every option of every popup and boolean that is constrained under the current choices.
std::vector<Answer> Conflicts(KRTPPD& ppd) {
  std::vector<Answer> answers;
  PPDXControls* controls = ppd.GetControls();
  for (PPDXControl* c = controls->FirstPopupControl(); c != nullptr;
       c = controls->NextPopupControl()) {
    auto* popup = static_cast<PPDXPopupControl*>(c);
    std::vector<std::string> options;
    for (_PopupItem* item = popup->FirstItem(); item != nullptr; item = popup->NextItem()) {
      if (item->Keyword()) options.emplace_back(item->Keyword());
    }
    for (const auto& option : options) {
      if (ppd.IsKVConstrained(c->Keyword(), option.c_str())) {
        answers.push_back({c->Keyword(), option, true});
      }
    }
  }
  for (PPDXControl* c = controls->FirstBooleanControl(); c != nullptr;
       c = controls->NextBooleanControl()) {
    for (const char* option : {"True", "False"}) {
      if (ppd.IsKVConstrained(c->Keyword(), option)) answers.push_back({c->Keyword(), option, true});
    }
  }
  return answers;
}

int RunCheck(const PPDOptions& options) {
  return WithPPD(options, Need::kQuillPPD, [&](const TargetPPD&, LoadedPPD* ppd) {
    LoadedPPD& loaded = *ppd;
    std::vector<Answer> answers;
    if (options.conflicts) {
      answers = Conflicts(loaded.ppd());
    } else {
      if (options.pairs.empty()) throw UsageError{"check needs KEY=OPTION pairs or --conflicts"};
      for (const auto& pair : options.pairs) {
        auto [key, option] = SplitAssignment(pair);
        const PPDXControl& control = loaded.Control(key);
        loaded.CheckValue(control, option);
        // The question names the control and the option as the PPD's constraints do.
        const std::string keyword = control.Keyword();
        const std::string named = control.OptionForValue(option);
        answers.push_back(
            {keyword, named, loaded.ppd().IsKVConstrained(keyword.c_str(), named.c_str())});
      }
    }
    if (options.json) {
      Json out = Json::array();
      for (const auto& a : answers) {
        out.push_back({{"key", a.key}, {"option", a.option}, {"constrained", a.constrained}});
      }
      PrintJson(out);
    } else {
      for (const auto& a : answers) {
        std::printf("%s=%s %s\n", a.key.c_str(), a.option.c_str(),
                    a.constrained ? "constrained" : "allowed");
      }
    }
    return kExitOk;
  });
}

// A file that is no Quill PPD of the format this parser reads, said in one line (JSON: with
// "problem"), without parsing it: its parse errors would only restate that.
int LintKind(const TargetPPD& target, bool json) {
  if (json) {
    PrintJson({{"file", target.name()},
               {"valid_ppd", false},
               {"problem", target.kind().reason},
               {"errors", Json::array()},
               {"cups_error", nullptr},
               {"cups_strict_error", nullptr}});
  } else {
    std::printf("%s: %s\n", target.name().c_str(), target.kind().reason.c_str());
  }
  return kExitNotPPD;
}

// "FILE:LINE: KEYWORD: REASON (NAME)", as compilers report; an error of the whole file (found
// after reading it) has no line, and one that stopped the reading says so.
void PrintParseErrors(KRTPPD& ppd, const std::string& name) {
  PPDXErrors* errors = ppd.GetErrors();
  for (size_t i = 0; errors != nullptr && i < errors->Count(); ++i) {
    PPDXErrorObj* e = errors->At(i);
    const char* error_name = PPDErrName(e->Code());
    const std::string where = e->Line() > 0 ? name + ":" + std::to_string(e->Line()) : name;
    const std::string keyword = e->Keyword() ? std::string(e->Keyword()) + ": " : "";
    std::printf("%s: %s%s%s (%s)\n", where.c_str(), keyword.c_str(), ParseErrorReason(e->Code()),
                e->IsFatal() ? "; reading stopped there" : "",
                error_name ? error_name : ("PPDErr " + std::to_string(e->Code())).c_str());
  }
}

int RunLint(const PPDOptions& options) {
  return WithPPD(options, Need::kNothing, [&](const TargetPPD& target, LoadedPPD* loaded) {
    if (loaded == nullptr) return LintKind(target, options.json);
    KRTPPD& ppd = loaded->ppd();
    const std::string& name = target.name();
    // cupsd reads a queue's PPD with libcups: a file it cannot read gives a queue that refuses
    // every command job, however well this parser reads it. The strict reading is advice.
    // A file the strict reading takes, the lenient one takes too: a valid file is read once. A
    // file libcups cannot read at all is reported with the lenient reading's error in both.
    CupsPPD::Reading strict = CupsPPD::Check(loaded->path(), true);
    const CupsPPD::Reading cups = strict.ok ? strict : CupsPPD::Check(loaded->path(), false);
    if (!cups.ok) strict = cups;
    const bool valid = ppd.IsValidPPD() && cups.ok;
    auto reading_json = [](const CupsPPD::Reading& r) {
      return r.ok ? nlohmann::ordered_json(nullptr)
                  : nlohmann::ordered_json{{"line", r.line}, {"error", r.error}};
    };
    if (options.json) {
      PrintJson({{"file", name},
                 {"valid_ppd", valid},
                 {"problem", nullptr},
                 {"errors", ErrorsJson(ppd)},
                 {"cups_error", reading_json(cups)},
                 {"cups_strict_error", reading_json(strict)}});
    } else {
      PrintParseErrors(ppd, name);
      if (!cups.ok) {
        std::printf("%s:%d: libcups cannot read the file: %s (cupsd will refuse the queue's jobs)\n",
                    name.c_str(), cups.line, cups.error.c_str());
      } else if (!strict.ok) {
        std::printf("%s:%d: warning: libcups' strict reading: %s\n", name.c_str(), strict.line,
                    strict.error.c_str());
      }
      std::printf("%s: %s\n", name.c_str(), valid ? "valid PPD" : "not a valid PPD");
    }
    return valid ? kExitOk : kExitNotPPD;
  });
}

}  // namespace

void AddPPDCommands(CLI::App& app, int& status) {
  auto tree = std::make_shared<PPDOptions>();
  CLI::App* tree_cmd = app.add_subcommand("tree", "Print the option tree of a PPD or a queue's PPD");
  AddCommonOptions(tree_cmd, *tree, true);
  tree_cmd->add_option("--parse-options", tree->parse_options,
                       "Parse options: 1 keep orphans, 2 keep hidden elements (default 3)")
      ->check(CLI::Range(0u, 3u));
  tree_cmd->callback([tree, &status] { status = RunTree(*tree); });

  auto check = std::make_shared<PPDOptions>();
  CLI::App* check_cmd =
      app.add_subcommand("check", "Ask whether options are constrained by the current choices");
  AddCommonOptions(check_cmd, *check, true);
  check_cmd->add_option("PAIRS", check->pairs,
                        "KEY=OPTION pairs to ask about (KEY with or without its leading *)");
  check_cmd->add_flag("--conflicts", check->conflicts,
                      "List every constrained option of every popup and boolean");
  check_cmd->callback([check, &status] { status = RunCheck(*check); });

  auto lint = std::make_shared<PPDOptions>();
  CLI::App* lint_cmd =
      app.add_subcommand("lint", "List the parse errors of a PPD or of a queue's PPD");
  AddCommonOptions(lint_cmd, *lint, false);
  lint_cmd->callback([lint, &status] { status = RunLint(*lint); });
}

}  // namespace quill::cli
