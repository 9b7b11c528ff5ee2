// quill print [-d QUEUE] [-o OPTIONS]... [--note KEY=TEXT]... [--ask-note KEY]...
//             [--note-fd KEY=FD]... [--watermark N] [-t TITLE] [-n COPIES] [-q PRIORITY]
//             [-H WHEN] [-P PAGES] [-s] [--dry-run [--json]] [FILE|-]...
//
// The print dialog on the command line, in the habits of lp. The queue is -d, else the user's
// default destination as lp finds it; with no file, or "-", standard input is printed. The
// choices start from the PPD's defaults, then the user's lpoptions defaults for the queue, then
// the settings saved for the queue (the last choices made in the dialog), then the -o options in
// the order given: the PPD's options by keyword in any letter case, values by keyword or display
// text, and CUPS' standard job options as lp passes them (sides and media set the PPD's own
// *Duplex and *PageSize, so that the constraints see them). A choice that the constraints forbid
// stops the print, naming the options in conflict. A job note that the queue requires and that
// has no text is asked for on the terminal (without echo for passwords and PINs); without a
// terminal the print stops and says which --note to give. --ask-note asks for any note without
// echo and --note-fd reads it from a descriptor, so that a PIN never stands on the command line,
// which every local user can read while the print runs. Then the job ticket is built as the
// dialog builds it, handed to the queue's filter, and the documents are submitted with the option
// values as job options and the ticket's key, one job per document (each with its own ticket);
// each job id is printed as lp prints it. With --dry-run what would be sent is printed (one line
// each, or JSON with --json) and nothing is sent.
//
// Job notes travel only in the ticket: their texts (passwords among them) are never job options,
// which any user of the spooler may read.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Destination.h"
#include "DryRunReport.h"
#include "JobNotesInput.h"
#include "LoadedPPD.h"
#include "PPDX/ChoiceConflicts.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "PrintChoices.h"
#include "QueueDefaults.h"
#include "StandardOptions.h"
#include "output/KRTWatermarkList.h"
#include "panel/DocumentPrinter.h"
#include "panel/PDEData.h"
#include "platform/PrintSession.h"
#include "platform/PrintSettings.h"
#include "platform/Printer.h"

namespace quill::cli {
namespace {

using quill::DocumentPrinter;

struct PrintOptions {
  std::string queue;  // "" for the default destination
  std::vector<std::string> options;
  std::vector<std::string> notes;
  std::vector<std::string> askNotes;  // KEY: asked on the terminal without echo
  std::vector<std::string> noteFds;   // KEY=FD: the text is the first line read from FD
  int watermark = -1;  // -1: as saved; 0: none; N: the Nth watermark
  std::string title;
  int copies = 0;  // 0: as saved
  std::string priority;
  std::string hold;
  std::string pages;
  bool silent = false;
  bool dryRun = false;
  bool json = false;
  std::vector<std::string> files;
};

// A private copy of a queue's PPD, removed when it goes.
struct PPDCopy {
  std::string path;
  explicit PPDCopy(std::string copied) : path(std::move(copied)) {}
  ~PPDCopy() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  PPDCopy(const PPDCopy&) = delete;
  PPDCopy& operator=(const PPDCopy&) = delete;
};

// The documents named on the command line, each checked; "-" (or no name at all) is standard
// input, whose first bytes are read to judge it.
std::vector<DocumentPrinter::Document> Documents(const std::vector<std::string>& files) {
  if (std::count(files.begin(), files.end(), "-") > 1) {
    throw UsageError{"standard input can be printed only once"};
  }
  std::vector<DocumentPrinter::Document> documents;
  for (const std::string& file : files.empty() ? std::vector<std::string>{"-"} : files) {
    std::string why;
    if (file != "-") {
      if (!DocumentPrinter::CheckPrintable(file, &why)) throw UsageError{why};
      documents.push_back({file, -1, {}});
      continue;
    }
    DocumentPrinter::Document input{DocumentPrinter::kStandardInputName, STDIN_FILENO, {}};
    if (!DocumentPrinter::CheckPrintableStream(input, &why)) throw UsageError{why};
    documents.push_back(std::move(input));
  }
  return documents;
}

bool ReadsStandardInput(const std::vector<DocumentPrinter::Document>& documents) {
  for (const DocumentPrinter::Document& document : documents) {
    if (document.fd == STDIN_FILENO) return true;
  }
  return false;
}

// lp's own flags, as the standard options they stand for.
void ApplyFlags(const PrintOptions& options, JobRequest& request) {
  if (!options.priority.empty()) {
    request.jobOptions.emplace_back("job-priority",
                                    CheckStandardValue("job-priority", options.priority));
  }
  if (!options.pages.empty()) {
    request.jobOptions.emplace_back("page-ranges",
                                    CheckStandardValue("page-ranges", options.pages));
  }
  if (!options.hold.empty()) {
    for (auto& option : HoldOptions(options.hold)) request.jobOptions.push_back(std::move(option));
  }
  if (options.copies > 0) request.copies = options.copies;
  if (!options.title.empty()) request.title = options.title;
}

DryRun Report(const std::string& queue, const std::vector<DocumentPrinter::Document>& documents,
              const std::string& title, KRTPPD& ppd, PDEData& data, const PrintSettings& settings,
              const DocumentPrinter& printing) {
  DryRun run;
  run.queue = queue;
  for (const DocumentPrinter::Document& document : documents) run.documents.push_back(document.name);
  run.title = title;
  run.copies = static_cast<int>(settings.GetInteger(PDEData::kCopiesKey).value_or(1));
  run.options = printing.JobOptions();
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = ppd.GetControls()->First(type); c != nullptr;
       c = ppd.GetControls()->Next(type)) {
    if (type != kJobNoteControl || c->Keyword() == nullptr) continue;
    auto* note = static_cast<PPDXJobNote*>(c);
    std::optional<std::string> text = note->CopyNotes();
    if (!text || text->empty()) continue;
    const std::string key = note->Keyword();
    run.notes.push_back({key[0] == '*' ? key.substr(1) : key, note->CFStringUserName(), *text});
  }
  if (const KRTWatermark* mark = data.Watermarks().Selected()) {
    run.watermark = DryRun::Watermark{data.Watermarks().SelectedIndex() + 1, mark->Text()};
  }
  if (printing.Ticket() != nullptr) run.ticket = *printing.Ticket()->Pieces();
  return run;
}

int RunPrint(const PrintOptions& options) {
  try {
    if (options.json && !options.dryRun) throw UsageError{"--json goes with --dry-run"};
    const std::vector<DocumentPrinter::Document> documents = Documents(options.files);
    const std::string queue = ResolveQueue(options.queue);

    // The queue's PPD, fetched into a private copy; why it failed is asked only then.
    Printer printer(queue);
    std::string error;
    const PPDCopy copy(printer.CopyPPD(&error));
    if (copy.path.empty()) {
      if (printer.Exists()) throw UsageError{"cannot fetch the PPD of " + queue + ": " + error};
      RefuseUnknownQueue(queue);
    }
    // Nothing goes to the queue until every check has passed: the session data would otherwise
    // store the queue's record of the printer preference list as the dialog does when it opens.
    // A dry run sends nothing at all (no mailbox folder either).
    PrintSession::Current().SetCurrentPrinter(std::nullopt);
    LoadedPPD loaded(copy.path, kParseOrphans | kParseHidden);
    loaded.ShowAs(queue);
    KRTPPD& ppd = loaded.ppd();

    PrintSettings settings;
    if (settings.Load(queue, &error) == PrintSettings::LoadResult::kUnreadable) {
      throw UsageError{"saved settings unreadable: " + error};
    }
    const std::string deviceURI = ApplyQueueDefaults(loaded, queue, settings);

    JobRequest request;
    ApplyOptionTexts(loaded, options.options, request);
    ApplyFlags(options, request);
    for (const std::string& note : options.notes) {
      const auto [key, text] = SplitAssignment(note);
      SetNote(loaded, key, text);
    }
    for (const std::string& assignment : options.noteFds) ReadNoteFromDescriptor(loaded, assignment);
    // Standard input that carries the document cannot answer questions as well.
    const bool terminal = ::isatty(STDIN_FILENO) != 0 && !ReadsStandardInput(documents);
    for (const std::string& key : options.askNotes) AskForNote(loaded, key, terminal);
    if (std::optional<std::string> forbidden = quill::FirstForbiddenChoice(ppd)) {
      throw UsageError{*forbidden + "; nothing was printed"};
    }

    PDEData data(&ppd, queue);
    StartPrintSession(data, settings);
    if (options.watermark >= 0) SelectWatermark(data.Watermarks(), options.watermark);
    if (request.copies) settings.SetInteger(PDEData::kCopiesKey, *request.copies);
    AskForRequiredNotes(loaded, terminal);
    // The printer address in the ticket comes from the device URI the defaults brought along
    // (one request less); a queue that gave none is asked as before.
    if (!options.dryRun) {
      PrintSession::Current().SetCurrentPrinter(deviceURI.empty() ? printer
                                                                  : Printer(queue, deviceURI));
    }

    DocumentPrinter printing(ppd, data, settings);
    for (const auto& [name, value] : request.jobOptions) printing.AddJobOption(name, value);
    if (!printing.BuildTicket(&PrintSession::Current(), &error)) throw UsageError{error};
    const std::string title = request.title.value_or("");

    if (options.dryRun) {
      if (printing.SaveTicket(&error) == nullptr) throw UsageError{error};
      const DryRun run = Report(queue, documents, title, ppd, data, settings, printing);
      const std::string text = options.json ? DryRunJson(run) : DryRunText(run);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return kExitOk;
    }
    // Each document is a job of its own with a ticket of its own, as the dialog prints one
    // document per job; the filter takes the ticket away from the path it was handed over under.
    const auto announce = [&](const std::string&, int job) {
      if (!options.silent) std::printf("request id is %s-%d (1 file(s))\n", queue.c_str(), job);
    };
    if (!printing.Submit(printer, documents, title, announce, &error)) throw UsageError{error};
    return kExitOk;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quill: %s\n", e.message.c_str());
    return kExitUsageError;
  }
}

}  // namespace

void AddPrintCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<PrintOptions>();
  CLI::App* cmd = app.add_subcommand("print", "Print files on a queue with its features (as lp)");
  cmd->add_option("-d,--destination", options->queue,
                  "The queue (default: the default destination, as for lp)");
  cmd->add_option("-o", options->options,
                  "Set KEY=VALUE: an option of the queue's PPD (any letter case, with or without "
                  "its *; the value by keyword or label) or a standard job option such as sides, "
                  "media or page-ranges (repeatable; several separated by spaces)")
      ->allow_extra_args(false);
  cmd->add_option("--note", options->notes, "Set the job note KEY to TEXT (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--ask-note", options->askNotes,
                  "Ask for the job note KEY on the terminal without echo (repeatable; for PINs)")
      ->allow_extra_args(false);
  cmd->add_option("--note-fd", options->noteFds,
                  "Read the job note KEY from file descriptor FD, one line (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--watermark", options->watermark,
                  "Print watermark N of the list (1 the first, 0 for none)");
  cmd->add_option("-t,--title", options->title, "The job's title (default: the document's name)");
  cmd->add_option("-n,--copies", options->copies, "Number of copies")->check(CLI::Range(1, 9999));
  cmd->add_option("-q", options->priority, "The job's priority, 1 to 100 (as lp -q)");
  cmd->add_option("-H", options->hold,
                  "When to print: hold, immediate, resume, HH:MM or a period (as lp -H)");
  cmd->add_option("-P", options->pages, "The pages to print, such as 1-4,7 (as lp -P)");
  cmd->add_flag("-s,--silent", options->silent, "Do not print the job ids");
  cmd->add_flag("--dry-run", options->dryRun,
                "Print what would be sent (one line each) instead of submitting");
  cmd->add_flag("--json", options->json, "With --dry-run: print it as JSON");
  cmd->add_option("FILE", options->files,
                  "PostScript or PDF files; - or none for standard input");
  cmd->callback([options, &status] { status = RunPrint(*options); });
}

}  // namespace quill::cli
