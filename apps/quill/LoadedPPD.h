// LoadedPPD: what every PPD-reading subcommand does first: checks that the file can be read,
// parses it, shows the whole tree (display options 3) and applies the --set choices in order.
// Whether a value suits a control is the control's own answer (PPDXControl::CheckValue).
//
// It also reads keys and values as users type them for lp (any letter case, a choice by its
// display text), with a "did you mean" for a slip; those messages name the PPD as ShownAs says,
// so that a queue's PPD, fetched into a temporary file, is named by its queue.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PPDX/KRTPPD.h"

class PPDXControl;

namespace quill::cli {

// A failure that ends the command with exit status 2 and one line on standard error.
struct UsageError {
  std::string message;
};

class LoadedPPD {
 public:
  // Throws UsageError when the file cannot be read.
  LoadedPPD(const std::string& path, _PARSE_OPTIONS_ options);
  ~LoadedPPD();
  LoadedPPD(const LoadedPPD&) = delete;
  LoadedPPD& operator=(const LoadedPPD&) = delete;

  [[nodiscard]] KRTPPD& ppd() { return *ppd_; }
  [[nodiscard]] const std::string& path() const { return path_; }

  // The control of `key` as FindTyped finds it. Throws UsageError as RefuseUnknownKey.
  [[nodiscard]] PPDXControl& Control(const std::string& key);
  // Throws UsageError "no option KEY on QUEUE; did you mean NEAREST?" (Where names the PPD; the
  // question only when a key of the PPD, a job note or one of `more` is close to KEY).
  [[noreturn]] void RefuseUnknownKey(const std::string& key,
                                     const std::vector<std::string>& more = {});
  // Throws UsageError "value "VALUE" for KEYWORD <why>" when the control refuses the value.
  void CheckValue(const PPDXControl& control, const std::string& value) const;
  // Sets "KEY=VALUE" as a user types it (Control, TypedValue, then the control's text setter).
  // Throws UsageError for a text without "=", an unknown key, or a value the control refuses.
  void Set(const std::string& assignment);

  // How the messages of the typed-key functions below name the PPD: "on QUEUE" once set to the
  // queue's name, "in FILE" before.
  void ShowAs(std::string name) { shownAs_ = std::move(name); }

  // The control of `key` as a user types it: the keyword exactly, with or without its leading
  // "*", else ignoring letter case (the first such control in tree order). Null when none.
  [[nodiscard]] PPDXControl* FindTyped(std::string_view key);
  // The keys of every option (job notes left out), or with `notes` of every job note, as -o and
  // --note take them (without "*"), in tree order.
  [[nodiscard]] std::vector<std::string> TypedKeys(bool notes);
  // The value `control` is set to for `typed`: for a pop-up the keyword of the choice that `typed`
  // names by keyword or by display text, in any letter case; for a yes/no option "True" or
  // "False" for true/false, on/off, yes/no or the option's own display texts, in any case; for
  // any other control `typed` itself once the control accepts it. Throws UsageError "no choice
  // TYPED for KEY on QUEUE; did you mean CHOICE? (choices: ...)" (without the question when no
  // choice is close), or the control's own refusal (CheckValue).
  [[nodiscard]] std::string TypedValue(PPDXControl& control, const std::string& typed);
  // "on QUEUE" or "in FILE", as ShowAs says.
  [[nodiscard]] std::string Where() const;

 private:
  std::string path_;
  std::string shownAs_;
  KRTPPD* ppd_;  // reference counted: released by the destructor
  _DISPLAY_OPTIONS_ savedOptions_;
};

// Splits "KEY=VALUE" at its first "="; throws UsageError without one or with an empty key.
std::pair<std::string, std::string> SplitAssignment(const std::string& text);

}  // namespace quill::cli
