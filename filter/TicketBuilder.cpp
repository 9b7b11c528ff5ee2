#include "TicketBuilder.h"

#include <cups/cups.h>

#include <cstring>
#include <optional>
#include <string>

#include "PPDX/ChoiceConflicts.h"
#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "QueuePPD.h"
#include "output/DialogOptions.h"
#include "output/RequiredNotes.h"
#include "panel/DocumentPrinter.h"
#include "panel/PDEData.h"
#include "platform/PrintSession.h"
#include "platform/PrintSettings.h"

namespace quill::cqf {
namespace {

constexpr std::string_view kCustomPrefix = "Custom.";
constexpr char kWatermarkOption[] = "QuillWatermark";
// The dialogs' billing field, then IPP's account attribute.
constexpr const char* kAccountOptions[] = {"job-billing", "job-account-id"};

// The job's options, parsed once.
class JobOptions {
 public:
  explicit JobOptions(const std::string& text) { count_ = cupsParseOptions(text.c_str(), 0, &options_); }
  ~JobOptions() { cupsFreeOptions(count_, options_); }
  JobOptions(const JobOptions&) = delete;
  JobOptions& operator=(const JobOptions&) = delete;

  [[nodiscard]] const char* Get(const char* name) const { return cupsGetOption(name, count_, options_); }

 private:
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};

// "Account Number (KRAccount)": how the owner recognises a note in the job's state.
std::string NoteName(const PPDXJobNote& note) {
  const std::string keyword = note.Keyword() + (note.Keyword()[0] == '*' ? 1 : 0);
  const std::string shown = note.CFStringUserName();
  return shown.empty() || shown == keyword ? keyword : shown + " (" + keyword + ")";
}

// Why a note refuses a text, in words that never quote the text (it may be a PIN).
std::string RefusalWords(const PPDXJobNote& note, ValueRefusal refusal) {
  switch (refusal) {
    case kValueTooLong:
      return "is longer than " + std::to_string(note.MaxLength()) + " characters";
    case kValueCharacterRefused:
      return "has a character that the note does not take";
    case kValueNotText:
      return "is not plain text (a control character, a line end or invalid UTF-8)";
    default:
      return note.MinLength() > 0
                 ? "is shorter than " + std::to_string(note.MinLength()) + " characters"
                 : "is refused";
  }
}

// The text the job gives for `note`: the custom choice of its dialog option, a plain value
// typed with lp, or for the account number the billing field. Nullopt when the job gives none
// ("None", or a custom choice without its value as some dialogs send it).
std::optional<std::string> GivenText(const JobOptions& options, const PPDXJobNote& note) {
  const std::string name = note.Keyword() + (note.Keyword()[0] == '*' ? 1 : 0);
  if (const char* value = options.Get(name.c_str())) {
    const std::string_view text = value;
    if (text.substr(0, kCustomPrefix.size()) == kCustomPrefix) {
      if (text.size() > kCustomPrefix.size()) return std::string(text.substr(kCustomPrefix.size()));
    } else if (text != "None" && text != "Custom" && !text.empty()) {
      return std::string(text);
    }
  }
  if (std::strcmp(note.Keyword(), kAccountNoteKeyword) == 0) {
    for (const char* option : kAccountOptions) {
      if (const char* value = options.Get(option); value != nullptr && *value != '\0') return value;
    }
  }
  return std::nullopt;
}

BuiltTicket Held(std::string reason) {
  BuiltTicket held;
  held.status = BuiltTicket::Status::kHeld;
  held.reason = std::move(reason);
  return held;
}

// Sets every note's text that the job gives; the reason when one is refused.
std::optional<std::string> SetNotes(KRTPPD& ppd, const JobOptions& options) {
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* control = ppd.GetControls()->First(type); control != nullptr;
       control = ppd.GetControls()->Next(type)) {
    if (type != kJobNoteControl || control->Keyword() == nullptr) continue;
    auto* note = static_cast<PPDXJobNote*>(control);
    const std::optional<std::string> text = GivenText(options, *note);
    if (!text) continue;
    std::string why;
    if (const ValueRefusal refusal = note->CheckValue(*text, &why); refusal != kValueAccepted) {
      return "the job note " + NoteName(*note) + " " + RefusalWords(*note, refusal);
    }
    note->SetCurrentControlWithCFString(*text);
  }
  return std::nullopt;
}

// Selects the watermark the job names; the reason when it names none of the queue's.
std::optional<std::string> SelectWatermark(PDEData& data, const JobOptions& options,
                                           const DialogOptions& dialog) {
  const char* choice = options.Get(kWatermarkOption);
  if (choice == nullptr || std::strcmp(choice, "None") == 0) return std::nullopt;
  for (const auto& [name, record] : dialog.watermarks) {
    if (name != choice) continue;
    std::string why;
    if (!data.Watermarks().Add(record.c_str(), &why)) {
      return std::string("the watermark ") + choice + " of the queue is refused: " + why;
    }
    data.Watermarks().Select(data.Watermarks().Count() - 1);
    return std::nullopt;
  }
  return std::string("the watermark choice ") + kWatermarkOption + "=" + choice +
         " names no watermark of the queue";
}

}  // namespace

std::vector<KRTJobTicket::Piece> DialogOptionSuppression(std::string_view ppdText) {
  std::vector<KRTJobTicket::Piece> pieces;
  const std::optional<DialogOptions> dialog = ReadDialogOptions(ppdText);
  if (!dialog) return pieces;
  for (const std::string& keyword : dialog->keywords) {
    pieces.push_back({kSiteBareKeyword, keyword});
    // A custom choice comes as its own feature block, with the value in clear.
    pieces.push_back({kSiteBareKeyword, "*Custom" + keyword.substr(keyword[0] == '*' ? 1 : 0)});
  }
  return pieces;
}

BuiltTicket BuildTicket(const FilterJob& job, std::string_view ppdText) {
  const std::optional<DialogOptions> dialog = ReadDialogOptions(ppdText);
  if (!dialog) return {};
  const ParsedPPD ppd = ParseQueuePPD(job.ppdPath);
  const JobOptions options(job.options);

  // The choices as the job sets them, sides as the PPD's own duplex option.
  ApplyJobOptions(*ppd, job.options);
  if (const char* sides = options.Get("sides")) {
    const std::string_view value = sides;
    const char* duplex = value == "one-sided"             ? "Duplex=None"
                         : value == "two-sided-long-edge" ? "Duplex=DuplexNoTumble"
                         : value == "two-sided-short-edge" ? "Duplex=DuplexTumble"
                                                           : nullptr;
    if (duplex != nullptr) ApplyJobOptions(*ppd, duplex);
  }
  if (std::optional<std::string> refused = SetNotes(*ppd, options)) return Held(*refused);

  const std::vector<PPDXJobNote*> missing = NotesNeedingText(*ppd);
  if (!missing.empty()) {
    std::string names;
    std::string notes;
    std::string settings;
    for (const PPDXJobNote* note : missing) {
      names += (names.empty() ? "" : ", ") + NoteName(*note);
      const std::string keyword = note->Keyword() + (note->Keyword()[0] == '*' ? 1 : 0);
      notes += " --note " + keyword + "=TEXT";
      settings += (settings.empty() ? "" : " ") + keyword + "=Custom.TEXT";
    }
    // quill jobs keeps the texts out of the job's attributes; lp is there where quill is not.
    return Held("the job waits for the job note" + std::string(missing.size() > 1 ? "s " : " ") +
                names + " (quill jobs release " + job.jobId + notes + ", or lp -i " + job.jobId +
                " -o '" + settings + "' -H resume)");
  }

  PrintSettings settings;
  // Commands the output would send (a mailbox's) have no printer here: the filter is the end
  // they would reach.
  PrintSession& session = PrintSession::Current();
  session.SetCurrentPrinter(std::nullopt);
  PDEData data(ppd.get(), "");
  data.SetPrintSettings(&settings);
  if (std::optional<std::string> refused = SelectWatermark(data, options, *dialog)) {
    return Held(*refused);
  }
  DocumentPrinter printing(*ppd, data, settings);
  std::string error;
  if (!printing.BuildTicket(&session, &error)) return Held(error);

  BuiltTicket built;
  built.status = BuiltTicket::Status::kBuilt;
  built.pieces = DialogOptionSuppression(ppdText);
  const std::vector<KRTJobTicket::Piece>& pieces = *printing.Ticket()->Pieces();
  built.pieces.insert(built.pieces.end(), pieces.begin(), pieces.end());
  return built;
}

}  // namespace quill::cqf
