// PrintChoices: the -o options of a print (or of a ticket) read as lp users type them and put
// where they belong: the PPD's own options set on the tree, so that its constraints see them, and
// CUPS' standard job options checked and kept for the job. Two standard options stand for PPD
// options when the PPD has them: sides for *Duplex, media for *PageSize.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LoadedPPD.h"

namespace quill::cli {

// What the standard options add to a job besides the tree's values.
struct JobRequest {
  // In the order given; a later one of the same name replaces an earlier one in the job.
  std::vector<std::pair<std::string, std::string>> jobOptions;
  std::optional<int> copies;
  std::optional<std::string> title;
};

// Applies every option of the -o texts in order (several options may share one text, as lp
// reads them). A key is, in this order: an option of the PPD by its keyword (with or without its
// "*"), a standard option (any letter case), an option of the PPD in another letter case. Values
// of PPD options go through LoadedPPD::TypedValue (keyword or display text, any case). Throws
// UsageError for a value with a control character, a job note (those are given with --note), a
// value the option refuses and an unknown key (with the nearest known one).
void ApplyOptionTexts(LoadedPPD& loaded, const std::vector<std::string>& texts,
                      JobRequest& request);

}  // namespace quill::cli
