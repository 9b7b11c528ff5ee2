// TicketBuilder: the job ticket of a print job that arrives without one, built on the spooler.
//
// A job printed from another application's dialog, or with lp, carries only CUPS options: the
// PPD's choices, the texts of the job notes as the custom choices of the options that `quill
// queue add` made for them ("KRAccount=Custom.1234"), the watermark as "QuillWatermark=W2", and
// the dialog's billing field ("job-billing", or "job-account-id") for the account number. From
// them and the queue's defaults the filter builds the ticket as the print command does: the same
// session data, the same feature code, job-note output (enciphered under this host's keys where
// the note asks for it) and watermark. The ticket also takes out the feature blocks that CUPS
// wrote for those options, so no note's text stays in the job in clear.
//
// Only a queue whose PPD holds the dialog options gets a built ticket; any other job prints as
// it came.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "FilterJob.h"
#include "output/KRTJobTicket.h"

class KRTPPD;

namespace quill::cqf {

// The job note whose text the dialogs' billing field gives.
inline constexpr char kAccountNoteKeyword[] = "*KRAccount";

struct BuiltTicket {
  enum class Status {
    kNotBuilt,  // the queue's PPD has no dialog options: the job prints as it came
    kBuilt,     // `pieces` holds the ticket
    kHeld,      // the job cannot print as it is; `reason` says why (what is missing or refused)
  };
  Status status = Status::kNotBuilt;
  std::vector<KRTJobTicket::Piece> pieces;
  // One line for the job's owner; it names notes and options, never a note's text.
  std::string reason;
};

// The keywords whose CUPS feature blocks the filter takes out of every job on a queue with dialog
// options (each as a bare-keyword piece: "*KRAccount", "*CustomKRAccount", "*QuillWatermark",
// ...); empty when the PPD at `ppdPath` has none.
[[nodiscard]] std::vector<KRTJobTicket::Piece> DialogOptionSuppression(std::string_view ppdText);

// Builds the ticket of `job` from its options and the PPD at job.ppdPath (whose text is
// `ppdText`).
[[nodiscard]] BuiltTicket BuildTicket(const FilterJob& job, std::string_view ppdText);

}  // namespace quill::cqf
