// StandardOptions: the job options that every CUPS queue takes besides its PPD's own (sides,
// media, page-ranges, number-up, job-priority, ...), checked and written as lp passes them, and
// the PPD options that two of them stand for (sides is *Duplex, media is *PageSize), so that the
// constraints see what the user asked for.
//
// Every check throws UsageError with a one-line reason; nothing here talks to the spooler.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::cli {

// What a standard option does in a print.
enum class StandardRole {
  kSides,  // *Duplex when the PPD has it, else a job option
  kMedia,  // *PageSize when it names one of the PPD's sizes, else a job option
  kCopies,  // the print's copies, as -n
  kTitle,   // the job's title, as -t
  kJob,     // a job option, passed as it is (after its check)
};

struct StandardOption {
  std::string_view name;  // as the job carries it: "job-priority"
  StandardRole role;
};

// The standard option that `key` names (any letter case); nullopt when it names none.
[[nodiscard]] std::optional<StandardOption> FindStandardOption(std::string_view key);

// The names of every standard option, for suggestions.
[[nodiscard]] std::vector<std::string> StandardOptionNames();

// The value that the job carries for `value` of the standard option `name` (as FindStandardOption
// gives it): yes/no options read "true", "on", "yes" and their opposites in any case and carry
// "true" or "false"; orientation-requested takes portrait, landscape, reverse-landscape and
// reverse-portrait as well as 3 to 6 and carries the number. Throws UsageError "value "V" for
// NAME ..." for a value the option cannot take (a priority outside 1..100, number-up other than
// 1, 2, 4, 6, 9 or 16, a malformed page list or hold time, an empty value).
[[nodiscard]] std::string CheckStandardValue(std::string_view name, std::string_view value);

// The *Duplex keyword that a sides value stands for (None, DuplexNoTumble, DuplexTumble);
// nullopt for any other text.
[[nodiscard]] std::optional<std::string_view> DuplexForSides(std::string_view sides);

// The PPD size names that a media name of the standard list stands for ("iso_a4_210x297mm" is
// A4, "na_letter_8.5x11in" Letter; any letter case), most usual first; empty for any other name.
[[nodiscard]] std::vector<std::string_view> PageSizesForMedia(std::string_view media);

// The job options of lp's -H WHEN: "hold" holds the job (job-hold-until=indefinite), "resume"
// and "release" do not, "immediate" prints it first (no-hold and job-priority 100), anything else
// is a job-hold-until value (checked as CheckStandardValue does). Throws UsageError for "restart",
// which needs a job that is already queued, and for a value job-hold-until refuses.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> HoldOptions(std::string_view when);

}  // namespace quill::cli
