// ChoiceConflicts: which current choice of a parsed PPD its constraints forbid, and what forbids
// it, in the words a user reads ("*PageSize=SRA3 is not allowed with *Duplex=DuplexTumble").
// The print command asks before it submits; the filter asks again for every job, whatever client
// sent it, since CUPS itself does not enforce a PPD's constraints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class KRTPPD;

namespace quill {

// The first pop-up or boolean choice (in tree order) that the current choices forbid, as
// "KEY=VALUE is not allowed with KEY=VALUE, ..." (the partners are the choices that, changed,
// would lift it); nullopt when every choice is allowed.
[[nodiscard]] std::optional<std::string> FirstForbiddenChoice(KRTPPD& ppd);

// Sets the choices of a CUPS option text ("Duplex=DuplexTumble KRStaple=1 copies=2 ...") on the
// PPD's pop-up and boolean controls: names without their asterisk, as job options carry them.
// Options that name no such control, and values the control does not offer, are left alone.
void ApplyJobOptions(KRTPPD& ppd, std::string_view options);

}  // namespace quill
