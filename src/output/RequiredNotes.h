// RequiredNotes: the job notes that a print must not go out without.
#pragma once

#include <vector>

class KRTPPD;
class PPDXJobNote;

namespace quill {

// The job notes that need a text before the job prints, in tree order: every required note
// without text and, when the queue prompts for accounts at print time (job tracking on, account
// setting other than 2), every pop-up note without text.
[[nodiscard]] std::vector<PPDXJobNote*> NotesNeedingText(KRTPPD& ppd);

}  // namespace quill
