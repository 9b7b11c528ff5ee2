// quill print -d QUEUE [-o KEY=VALUE]... [--note KEY=TEXT]... [--ask-note KEY]...
//             [--note-fd KEY=FD]... [--watermark N] [-t TITLE] [-n COPIES] [--dry-run] FILE...
//
// The print dialog on the command line, in the habits of lp. The choices start from the PPD's
// defaults, then the user's lpoptions defaults for the queue, then the settings saved for the
// queue (the last choices made in the dialog), then the -o options in the order given. A choice
// that the constraints forbid stops the print, naming the options in conflict. A job note that the
// queue requires and that has no text is asked for on the terminal (without echo for passwords and
// PINs); without a terminal the print stops and says which --note to give. --ask-note asks for any
// note without echo and --note-fd reads it from a descriptor, so that a PIN never stands on the
// command line, which every local user can read while the print runs. Then the job ticket is
// built as the dialog builds it, handed to the queue's filter, and the files are submitted with
// the option values as job options and the ticket's key, one job per file (each with its own
// ticket); each job id is printed as lp prints it.
// With --dry-run the ticket and the job options are printed and nothing is sent.
//
// Job notes travel only in the ticket: their texts (passwords among them) are never job options,
// which any user of the spooler may read.
#include <cups/cups.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "LoadedPPD.h"
#include "PPDX/ChoiceConflicts.h"
#include "PPDX/PPDObjects/Controls/PPDXBooleanControl.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/Controls/PPDXPopupControl.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "output/KRTJobNoteList.h"
#include "output/RequiredNotes.h"
#include "panel/DocumentPrinter.h"
#include "panel/PDEData.h"
#include "platform/Bundle.h"
#include "platform/PrintSession.h"
#include "platform/PrintSettings.h"
#include "platform/Printer.h"
#include "platform/SpoolerReach.h"

namespace quill::cli {
namespace {

using quill::DocumentPrinter;

struct PrintOptions {
  std::string queue;
  std::vector<std::string> options;
  std::vector<std::string> notes;
  std::vector<std::string> askNotes;  // KEY: asked on the terminal without echo
  std::vector<std::string> noteFds;   // KEY=FD: the text is the first line read from FD
  int watermark = -1;  // -1: as saved; 0: none; N: the Nth watermark
  std::string title;
  int copies = 0;  // 0: as saved
  bool dryRun = false;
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

void CheckPrintable(const std::string& path) {
  std::string why;
  if (!DocumentPrinter::CheckPrintable(path, &why)) throw UsageError{why};
}

// Every control in tree order with its type.
std::vector<std::pair<PPDXControl*, CNTL_TYPE>> Controls(KRTPPD& ppd) {
  std::vector<std::pair<PPDXControl*, CNTL_TYPE>> controls;
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = ppd.GetControls()->First(type); c != nullptr;
       c = ppd.GetControls()->Next(type)) {
    if (c->Keyword() != nullptr) controls.emplace_back(c, type);
  }
  return controls;
}

// Throws UsageError naming the first choice that the constraints forbid and what forbids it.
void RefuseConflicts(KRTPPD& ppd) {
  if (std::optional<std::string> forbidden = quill::FirstForbiddenChoice(ppd)) {
    throw UsageError{*forbidden + "; nothing was printed"};
  }
}

// Sets a job note's text as typed; the key must name a job note.
void SetNote(LoadedPPD& loaded, const std::string& key, const std::string& text) {
  PPDXControl& control = loaded.Control(key);
  if (control.Type() != kJobNoteControl) throw UsageError{key + " is not a job note"};
  if (HasControlCharacter(text)) {
    throw UsageError{std::string("value for ") + control.Keyword() +
                     " has a control character, which no job note takes"};
  }
  loaded.CheckValue(control, text);
  control.SetCurrentControlWithCFString(text);
}

// Reads one line from the terminal, without echo when `secret`.
std::optional<std::string> ReadLine(bool secret) {
  termios saved{};
  const bool hide = secret && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (hide) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
  }
  if (!got) return std::nullopt;
  return line;
}

// Asks for the job note `key` on the terminal, without echo, until the note takes the text.
void AskForNote(LoadedPPD& loaded, const std::string& key) {
  PPDXControl& control = loaded.Control(key);
  if (control.Type() != kJobNoteControl) throw UsageError{key + " is not a job note"};
  if (!::isatty(STDIN_FILENO)) {
    throw UsageError{"--ask-note " + key + " needs a terminal; give the text with --note-fd " + key +
                     "=FD"};
  }
  auto& note = static_cast<PPDXJobNote&>(control);
  for (;;) {
    std::fprintf(stderr, "%s: ", note.CFStringUserName().c_str());
    std::fflush(stderr);
    std::optional<std::string> text = ReadLine(true);
    if (!text) throw UsageError{"no answer for the job note " + std::string(note.Keyword())};
    try {
      SetNote(loaded, note.Keyword(), *text);
      return;
    } catch (const UsageError& refused) {
      std::fprintf(stderr, "quill: %s\n", refused.message.c_str());
    }
  }
}

// Reads the job note of "KEY=FD" from file descriptor FD: its first line, without the line end.
// The text never appears on the command line, where every local user could read it.
void ReadNoteFromDescriptor(LoadedPPD& loaded, const std::string& assignment) {
  const auto [key, number] = SplitAssignment(assignment);
  int fd = -1;
  const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), fd);
  if (failed != std::errc() || end != number.data() + number.size() || fd < 0) {
    throw UsageError{"--note-fd takes KEY=FD with a file descriptor number, not " + assignment};
  }
  std::string text;
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw UsageError{"cannot read the job note " + key + " from file descriptor " + number + ": " +
                       std::strerror(errno)};
    }
    if (got == 0 || c == '\n') break;
    if (text.size() >= 4096) throw UsageError{"the job note " + key + " read from file descriptor " + number + " is too long"};
    text += c;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  SetNote(loaded, key, text);
}

void AskForNotes(LoadedPPD& loaded) {
  const std::vector<PPDXJobNote*> notes = quill::NotesNeedingText(loaded.ppd());
  if (notes.empty()) return;
  if (!::isatty(STDIN_FILENO)) {
    const PPDXJobNote* note = notes.front();
    throw UsageError{std::string("the queue requires the job note ") + note->Keyword() + " (" +
                     note->CFStringUserName() + "); give it with --note " +
                     (note->Keyword() + 1) + "=TEXT"};
  }
  for (PPDXJobNote* note : notes) {
    for (;;) {
      std::fprintf(stderr, "%s: ", note->CFStringUserName().c_str());
      std::fflush(stderr);
      std::optional<std::string> text = ReadLine(note->IsPassword());
      if (!text) throw UsageError{"no answer for the job note " + std::string(note->Keyword())};
      try {
        if (text->empty()) throw UsageError{"the queue requires a text"};
        SetNote(loaded, note->Keyword(), *text);
        break;
      } catch (const UsageError& refused) {
        std::fprintf(stderr, "quill: %s\n", refused.message.c_str());
      }
    }
  }
}

// The starting choices: lpoptions defaults for the queue, then the saved settings. Returns the
// queue's device URI, which comes with the defaults ("" when the spooler gave none).
std::string ApplyDefaults(LoadedPPD& loaded, const std::string& queue, const PrintSettings& saved) {
  std::string deviceURI;
  if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr)) {
    if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options)) {
      deviceURI = uri;
    }
    for (int i = 0; i < dest->num_options; ++i) {
      const std::string key = std::string("*") + dest->options[i].name;
      PPDXControl* control = loaded.ppd().GetPPDXControlForKey(key);
      if (control == nullptr || control->Type() == kJobNoteControl) continue;
      std::string why;
      if (!control->AcceptsValue(dest->options[i].value, &why)) {
        std::fprintf(stderr, "quill: lpoptions default %s=%s left out: %s\n", dest->options[i].name,
                     dest->options[i].value, why.c_str());
        continue;
      }
      control->SetCurrentControlWithCFString(dest->options[i].value);
    }
    cupsFreeDests(1, dest);
  }
  std::map<std::string, std::string> values;
  for (const auto& [control, type] : Controls(loaded.ppd())) {
    if (type == kSpecialOptionControl) continue;
    if (auto stored = saved.GetString(control->Keyword())) values[control->Keyword()] = *stored;
  }
  loaded.ppd().SetAllValues(values);
  return deviceURI;
}

void SplitOptionWords(const std::vector<std::string>& given, std::vector<std::string>& out) {
  // lp takes several options in one -o, separated by spaces.
  for (const std::string& text : given) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find(' ', start);
      const std::string word = text.substr(start, end == std::string::npos ? end : end - start);
      if (!word.empty()) out.push_back(word);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
}

int RunPrint(const PrintOptions& options) {
  try {
    if (options.files.empty()) throw UsageError{"nothing to print: give one or more files"};
    for (const std::string& file : options.files) CheckPrintable(file);

    // The queue's PPD, fetched into a private copy; why it failed is asked only then.
    Printer printer(options.queue);
    std::string error;
    const PPDCopy copy(printer.CopyPPD(&error));
    if (copy.path.empty()) {
      if (printer.Exists()) throw UsageError{"cannot fetch the PPD of " + options.queue + ": " + error};
      if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || !SpoolerReachable()) {
        // A connection cut by a spooler that stopped reads as "Bad file descriptor": say what it is.
        throw UsageError{UnreachableSpoolerText() + "; nothing was printed"};
      }
      throw UsageError{"no queue named " + options.queue};
    }
    // Nothing goes to the queue until every check has passed: the session data would otherwise
    // store the queue's record of the printer preference list as the dialog does when it opens.
    // A dry run sends nothing at all (no mailbox folder either).
    PrintSession::Current().SetCurrentPrinter(std::nullopt);
    LoadedPPD loaded(copy.path, kParseOrphans | kParseHidden);
    KRTPPD& ppd = loaded.ppd();

    PrintSettings settings;
    if (settings.Load(options.queue, &error) == PrintSettings::LoadResult::kUnreadable) {
      throw UsageError{"saved settings unreadable: " + error};
    }
    const std::string deviceURI = ApplyDefaults(loaded, options.queue, settings);

    std::vector<std::string> words;
    SplitOptionWords(options.options, words);
    for (const std::string& word : words) {
      const auto [key, value] = SplitAssignment(word);
      if (!PrintSettings::IsAcceptableText(value)) {
        throw UsageError{"value for " + key + " holds a control character or is not UTF-8"};
      }
      if (loaded.Control(key).Type() == kJobNoteControl) {
        throw UsageError{key + " is a job note: give it with --note"};
      }
      loaded.Set(word);
    }
    for (const std::string& note : options.notes) {
      const auto [key, text] = SplitAssignment(note);
      SetNote(loaded, key, text);
    }
    for (const std::string& assignment : options.noteFds) ReadNoteFromDescriptor(loaded, assignment);
    for (const std::string& key : options.askNotes) AskForNote(loaded, key);
    RefuseConflicts(ppd);

    PDEData data(&ppd, options.queue);
    data.SetPrintSettings(&settings);
    data.SetBundle(&Bundle::Main());
    data.GetWatermarksFromPreferences();
    data.Watermarks().AddDefaults(
        [](const std::string& key) { return Bundle::Main().LocalizedString(key); });
    data.RestoreNonPSSettings();
    if (options.watermark >= 0) {
      if (options.watermark > data.Watermarks().Count()) {
        throw UsageError{"no watermark " + std::to_string(options.watermark) + " (the queue has " +
                         std::to_string(data.Watermarks().Count()) + ")"};
      }
      data.Watermarks().Select(options.watermark - 1);
    }
    if (options.copies > 0) settings.SetInteger(PDEData::kCopiesKey, options.copies);
    AskForNotes(loaded);
    // The printer address in the ticket comes from the device URI the defaults brought along
    // (one request less); a queue that gave none is asked as before.
    if (!options.dryRun) {
      PrintSession::Current().SetCurrentPrinter(
          deviceURI.empty() ? printer : Printer(options.queue, deviceURI));
    }

    DocumentPrinter printing(ppd, data, settings);
    if (!printing.BuildTicket(&PrintSession::Current(), &error)) throw UsageError{error};

    if (options.dryRun) {
      const std::string* xml = printing.SaveTicket(&error);
      if (xml == nullptr) throw UsageError{error};
      std::fwrite(xml->data(), 1, xml->size(), stdout);
      std::printf("-- job options\n");
      for (const auto& [name, value] : printing.JobOptions()) {
        std::printf("%s=%s\n", name.c_str(), value.c_str());
      }
      return kExitOk;
    }
    // Each file is a job of its own with a ticket of its own, as the dialog prints one document
    // per job; the filter takes the ticket away from the path it was handed over under.
    const auto announce = [&options](const std::string&, int job) {
      std::printf("request id is %s-%d (1 file(s))\n", options.queue.c_str(), job);
    };
    if (!printing.Submit(printer, options.files, options.title, announce, &error)) {
      throw UsageError{error};
    }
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
  cmd->add_option("-d,--destination", options->queue, "The queue")->required();
  cmd->add_option("-o", options->options,
                  "Set KEY=VALUE, KEY with or without its leading * (repeatable; several "
                  "separated by spaces)")
      ->allow_extra_args(false);
  cmd->add_option("--note", options->notes, "Set the job note KEY to TEXT (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--ask-note", options->askNotes,
                  "Ask for the job note KEY on the terminal without echo (repeatable; for PINs)")
      ->allow_extra_args(false);
  cmd->add_option("--note-fd", options->noteFds,
                  "Read the job note KEY from file descriptor FD, one line (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--watermark", options->watermark, "Print watermark N (0 for none)")
      ->check(CLI::Range(0, 20));
  cmd->add_option("-t,--title", options->title, "The job's title (default: the first file's name)");
  cmd->add_option("-n,--copies", options->copies, "Number of copies")->check(CLI::Range(1, 9999));
  cmd->add_flag("--dry-run", options->dryRun,
                "Print the job ticket and the job options instead of submitting");
  cmd->add_option("FILE", options->files, "PostScript or PDF files")->required();
  cmd->callback([options, &status] { status = RunPrint(*options); });
}

}  // namespace quill::cli
