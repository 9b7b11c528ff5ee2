// quill: inspect a queue's PPD and its job features from the command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Nearest.h"
#include "platform/HeapPages.h"

#ifndef QUILL_VERSION
#define QUILL_VERSION "unknown"
#endif

namespace {

// The heap a command on the largest PPDs uses (a parse of 3 MB of PPD holds about 6 MiB).
constexpr std::size_t kHeapPages = std::size_t{16} << 20;

using AddCommands = void (*)(CLI::App&, int&);

// The subcommands each registration adds, by the name a user types first.
struct CommandGroup {
  const char* name;
  AddCommands add;
};
constexpr CommandGroup kCommandGroups[] = {
    {"header", quill::cli::AddHeaderCommand},     {"tree", quill::cli::AddPPDCommands},
    {"check", quill::cli::AddPPDCommands},        {"lint", quill::cli::AddPPDCommands},
    {"queue", quill::cli::AddQueueCommands},      {"server-data", quill::cli::AddSpoolerCommands},
    {"blocks", quill::cli::AddSpoolerCommands},   {"address", quill::cli::AddSpoolerCommands},
    {"ticket", quill::cli::AddTicketCommand},     {"settings", quill::cli::AddSettingsCommand},
    {"properties", quill::cli::AddPropertiesCommand}, {"print", quill::cli::AddPrintCommand},
    {"options", quill::cli::AddOptionsCommand},   {"jobs", quill::cli::AddJobsCommand},
};

// For a command line whose words name no command ("quill prnt", "quill queue ad"): says so in
// one line, with the command most likely meant, and returns true. False when every command word
// is known (the error is then the command's own).
bool SaidNoSuchCommand(CLI::App& app, int argc, char** argv) {
  CLI::App* level = &app;
  std::string path;  // the command words before the unknown one, each with a space after it
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') return false;
    std::vector<std::string> names;
    for (const CLI::App* sub : level->get_subcommands([](CLI::App*) { return true; })) {
      names.push_back(sub->get_name());
    }
    if (names.empty()) return false;  // a command's own arguments
    if (std::find(names.begin(), names.end(), word) != names.end()) {
      level = level->get_subcommand(word);
      path += word + " ";
      continue;
    }
    if (const std::optional<std::string> meant = quill::cli::Nearest(word, names)) {
      std::fprintf(stderr, "quill: no command %s%s; did you mean %s%s?\n", path.c_str(),
                   word.c_str(), path.c_str(), meant->c_str());
    } else {
      std::fprintf(stderr, "quill: no command %s%s; see quill %s--help\n", path.c_str(),
                   word.c_str(), path.c_str());
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  quill::PrepareHeapPages(kHeapPages);
  // Usage lines name the program as users type it, not the path it was started by.
  CLI::App app{"quill: job features of Quill print queues", "quill"};
  app.set_version_flag("--version", "quill " QUILL_VERSION);
  app.require_subcommand(1);
  int status = quill::cli::kExitOk;
  // Only the chosen command's options are built when the first argument names one (building every
  // command's options costs a short command such as lint a tenth of its start); anything else
  // (--help, no command, a mistyped one) gets them all, so that help and errors list every one.
  AddCommands chosen = nullptr;
  for (const CommandGroup& group : kCommandGroups) {
    if (argc > 1 && std::strcmp(argv[1], group.name) == 0) chosen = group.add;
  }
  if (chosen != nullptr) {
    chosen(app, status);
  } else {
    quill::cli::AddHeaderCommand(app, status);
    quill::cli::AddPPDCommands(app, status);
    quill::cli::AddQueueCommands(app, status);
    quill::cli::AddSpoolerCommands(app, status);
    quill::cli::AddTicketCommand(app, status);
    quill::cli::AddSettingsCommand(app, status);
    quill::cli::AddPropertiesCommand(app, status);
    quill::cli::AddPrintCommand(app, status);
    quill::cli::AddOptionsCommand(app, status);
    quill::cli::AddJobsCommand(app, status);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and the version are parse "errors" that succeed; a mistyped command is answered with
    // the nearest one rather than CLI11's "A subcommand is required".
    if (e.get_exit_code() != 0 && SaidNoSuchCommand(app, argc, argv)) {
      return quill::cli::kExitUsageError;
    }
    const int rc = app.exit(e);
    return rc == 0 ? 0 : quill::cli::kExitUsageError;
  }
  return status;
}
