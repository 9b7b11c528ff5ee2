// quill ticket QUEUE|PPD [-o KEY=VALUE]... [--set KEY=VALUE]... [--note KEY=TEXT]...
//              [--watermark N|RECORD] [--output FILE] [--json]
//
// Builds the job ticket that printing would hand to the spooler-side filter, on the print path of
// `quill print` (DocumentPrinter) and from the same starting choices: for a queue the user's
// lpoptions defaults and the settings saved for it (QueueDefaults), then --set and -o as print
// takes -o, the job notes and the watermark; choices that the constraints forbid are refused as
// print refuses them. It prints the ticket: the XML property list the filter receives, or with
// --json an array of {"site", "text"} ("hex" instead of "text" for bytes that are not UTF-8).
// Nothing is sent to the spooler: a mailbox destination shows its path without its command job.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "JobNotesInput.h"
#include "LoadedPPD.h"
#include "PrintChoices.h"
#include "QueueDefaults.h"
#include "TargetPPD.h"
#include "TicketPieces.h"
#include "PPDX/ChoiceConflicts.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "output/KRTJobNoteList.h"
#include "output/KRTJobTicket.h"
#include "output/KRTWatermarkList.h"
#include "panel/DocumentPrinter.h"
#include "panel/PDEData.h"
#include "platform/PrintSession.h"
#include "platform/PrintSettings.h"

namespace quill::cli {
namespace {

struct TicketOptions {
  std::string target;
  std::vector<std::string> options;  // -o, as print takes it
  std::vector<std::string> sets;
  std::vector<std::string> notes;
  std::string watermark;  // a number (1 the first, 0 none) or a record text
  std::string output;
  bool json = false;
};

// The -o options as print takes them. A text without "=" that looks like a file name is most
// likely the output file of the time when -o named it.
void SetOptionWords(LoadedPPD& loaded, const std::vector<std::string>& given) {
  for (const std::string& text : given) {
    if (text.find('=') == std::string::npos && text.find_first_of("./") != std::string::npos) {
      throw UsageError{"-o takes KEY=VALUE as print does, not \"" + text +
                       "\"; write the ticket to a file with --output FILE"};
    }
  }
  JobRequest ignored;  // a ticket has no job: the standard job options have nothing to change
  ApplyOptionTexts(loaded, given, ignored);
}

// --watermark: a number picks from the session's list as print's does; anything else is a
// record text, added to the list and chosen.
void ChooseWatermark(KRTWatermarkList& list, const std::string& given) {
  if (given.empty()) return;
  if (given.find_first_not_of("0123456789") == std::string::npos) {
    int number = 0;
    const auto [end, failed] = std::from_chars(given.data(), given.data() + given.size(), number);
    SelectWatermark(list, failed == std::errc() ? number : -1);
    return;
  }
  std::string why;
  if (!list.Add(given.c_str(), &why)) throw UsageError{"watermark refused: " + why};
  list.Select(list.Count() - 1);
}

// Why a file cannot be written, in words.
std::string WriteFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no such folder";
    case EACCES:
    case EPERM:
    case EROFS:
      return "no permission to write it";
    case EISDIR:
      return "it is a folder";
    case ENOSPC:
      return "the disk is full";
    default:
      return std::strerror(error);
  }
}

void WriteOutput(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw UsageError{"cannot write " + path + ": " + WriteFailure(errno)};
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int error = errno;
  if (std::fclose(file) != 0 || !written) {
    throw UsageError{"cannot write " + path + ": " + WriteFailure(written ? errno : error)};
  }
}

std::string BuildTicket(const TicketOptions& options, const TargetPPD& target) {
  // Nothing goes to the queue: its PPD was fetched, and the session has no printer from here on
  // (as a dry run of print has none), so no command job and no preference record is sent.
  PrintSession::Current().SetCurrentPrinter(std::nullopt);
  LoadedPPD loaded(target.path(), kParseOrphans | kParseHidden);
  if (target.isQueue()) loaded.ShowAs(target.name());
  KRTPPD& ppd = loaded.ppd();

  PrintSettings settings;
  if (target.isQueue()) {
    std::string error;
    if (settings.Load(target.queue(), &error) == PrintSettings::LoadResult::kUnreadable) {
      throw UsageError{"saved settings unreadable: " + error};
    }
    (void)ApplyQueueDefaults(loaded, target.queue(), settings);
  }
  for (const auto& set : options.sets) loaded.Set(set);
  SetOptionWords(loaded, options.options);
  for (const auto& note : options.notes) {
    const auto [key, text] = SplitAssignment(note);
    SetNote(loaded, key, text);
  }
  if (std::optional<std::string> forbidden = quill::FirstForbiddenChoice(ppd)) {
    throw UsageError{*forbidden};
  }

  PDEData data(&ppd, target.queue());
  StartPrintSession(data, settings);
  ChooseWatermark(data.Watermarks(), options.watermark);

  DocumentPrinter printing(ppd, data, settings);
  std::string error;
  if (!printing.BuildTicket(&PrintSession::Current(), &error)) throw UsageError{error};
  const std::string* xml = printing.SaveTicket(&error);
  if (xml == nullptr) throw UsageError{error};
  return options.json ? PiecesJson(*printing.Ticket()->Pieces()).dump(2) + "\n" : *xml;
}

int RunTicket(const TicketOptions& options) {
  std::optional<TargetPPD> target;
  try {
    target.emplace(options.target);
    target->Require(true);
    const std::string text = BuildTicket(options, *target);
    if (options.output.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      WriteOutput(options.output, text);
    }
    return kExitOk;
  } catch (const UsageError& error) {
    return ReportUsageError(target, error);
  }
}

}  // namespace

void AddTicketCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<TicketOptions>();
  CLI::App* cmd = app.add_subcommand(
      "ticket", "Build the job ticket printing would hand to the filter");
  cmd->add_option("TARGET", options->target, "A queue name or a PPD file")->required();
  cmd->add_option("-o", options->options,
                  "Set KEY=VALUE as print -o does, KEY with or without its leading * "
                  "(repeatable; several separated by spaces)")
      ->allow_extra_args(false);
  cmd->add_option("--set", options->sets,
                  "Set KEY=VALUE first; KEY with or without its leading * (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--note", options->notes,
                  "Set the job note KEY to TEXT (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--watermark", options->watermark,
                  "Watermark N of the list (1 the first, 0 none), or one given as its record text");
  cmd->add_option("--output", options->output, "Write to FILE instead of standard output");
  cmd->add_flag("--json", options->json, "Print the pieces as JSON");
  cmd->callback([options, &status] { status = RunTicket(*options); });
}

}  // namespace quill::cli
