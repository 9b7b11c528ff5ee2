// quill queue add NAME --ppd FILE --uri URI [--filter PATH]
// quill queue remove NAME
//
// Sets up (or removes) a print queue for a Quill server on this host's CUPS: the queue gets the
// vendor PPD with the lines that route command and print jobs through the spooler-side filter, is
// enabled and accepts jobs, and the filter can store its data (see QueueAdmin). The PPD also gets
// the job notes and the watermark list as options that standard print dialogs show (see
// DialogOptions), and the queue the private operation policy when the spooler has it; when it does
// not, one line on standard error says what to add to cupsd.conf. A PPD that cannot be read or is
// compressed, and a --filter that is not an executable file, are refused with the reason; a PPD
// without the vendor extension (or of another format) is installed with one line that says so.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Commands.h"
#include "LoadedPPD.h"
#include "output/DialogOptions.h"
#include "panel/PDEData.h"
#include "ppddata/PPDFileKind.h"
#include "platform/Bundle.h"
#include "platform/ProgramPath.h"
#include "server/QueueAdmin.h"

// Where the package installs the filter: CUPS' own filter folder.
#define QUILL_INSTALLED_FILTER_PATH "/usr/lib/cups/filter/quill-cqf"

namespace quill::cli {
namespace {

struct QueueOptions {
  std::string name;
  std::string ppd;
  std::string uri;
  std::string filter;
};

// The filter the added lines name: --filter, else $QUILL_FILTER_PATH, else the one built next to
// this program while it runs from its build tree, else the installed one.
std::string FilterPath(const QueueOptions& options) {
  if (!options.filter.empty()) return options.filter;
  const char* from_env = std::getenv("QUILL_FILTER_PATH");
  if (from_env != nullptr && *from_env != '\0') return from_env;
#if defined(QUILL_BUILD_TREE_CLI) && defined(QUILL_BUILD_TREE_FILTER)
  if (RunningProgramIs(QUILL_BUILD_TREE_CLI)) return QUILL_BUILD_TREE_FILTER;
#endif
  return QUILL_INSTALLED_FILTER_PATH;
}

int Report(const QueueAdmin::Result& result) {
  if (result) return kExitOk;
  std::fprintf(stderr, "quill: %s\n", result.error.c_str());
  return kExitUsageError;
}

// The dialog-options block for the vendor PPD: its job notes, and the watermark list a print on
// the queue offers, built as printing builds it (the records saved for the queue, else the
// bundle's five). "" for a file that cannot be read, which QueueAdmin::Add then reports.
std::string DialogBlock(const QueueOptions& options) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(options.ppd, error)) return {};
  try {
    LoadedPPD loaded(options.ppd, kParseOrphans | kParseHidden);
    PDEData data(&loaded.ppd(), options.name);
    data.SetBundle(&Bundle::Main());
    data.GetWatermarksFromPreferences();
    data.Watermarks().AddDefaults(
        [](const std::string& key) { return Bundle::Main().LocalizedString(key); });
    return DialogOptionLines(loaded.ppd(), data.Watermarks());
  } catch (const UsageError&) {
    return {};
  }
}

// Why the program at `path` cannot be the filter (the spooler runs it), or "" when it can be.
std::string FilterProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return errno == EACCES ? "no permission to reach it" : "no such file";
  }
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "not executable";
  return {};
}

// The exit status of a refusal (its reason written on standard error), or kExitOk to go on.
int CheckArguments(const QueueOptions& options) {
  if (!options.filter.empty()) {
    if (const std::string why = FilterProblem(options.filter); !why.empty()) {
      std::fprintf(stderr, "quill: cannot use the filter %s: %s\n", options.filter.c_str(),
                   why.c_str());
      return kExitUsageError;
    }
  }
  const PPDFileCheck kind = CheckPPDFile(options.ppd);
  switch (kind.kind) {
    case PPDFileKind::kQuillPPD:
      break;
    case PPDFileKind::kUnreadable:
      std::fprintf(stderr, "quill: cannot read %s: %s\n", options.ppd.c_str(), kind.reason.c_str());
      return kExitUsageError;
    case PPDFileKind::kCompressed:
    case PPDFileKind::kNotPPD:
      std::fprintf(stderr, "quill: %s: %s\n", options.ppd.c_str(), kind.reason.c_str());
      return kExitUsageError;
    case PPDFileKind::kOtherFormat:
    case PPDFileKind::kNotQuillPPD:
      // The spooler prints with it all the same; the panel and the features do not apply.
      std::fprintf(stderr, "quill: %s: %s\n", options.ppd.c_str(), kind.reason.c_str());
      break;
  }
  return kExitOk;
}

int AddQueue(const QueueOptions& options) {
  if (const int refused = CheckArguments(options); refused != kExitOk) return refused;
  const std::string block = DialogBlock(options);
  const QueueAdmin::Result result =
      QueueAdmin::Add(options.name, options.ppd, options.uri, FilterPath(options),
                      [&block](std::string_view text) { return WithDialogOptions(text, block); });
  if (result && !result.privatePolicy) {
    std::fprintf(stderr,
                 "quill: the spooler has no operation policy \"%s\", so every user can read the "
                 "option values of this queue's jobs, job notes included; add to cupsd.conf a "
                 "<Policy %s> section like <Policy default> but with \"JobPrivateAccess default\" "
                 "and \"JobPrivateValues all\" (README.md, on queue add), "
                 "restart cupsd and run queue add again\n",
                 QueueAdmin::kPrivatePolicy, QueueAdmin::kPrivatePolicy);
  }
  return Report(result);
}

}  // namespace

void AddQueueCommands(CLI::App& app, int& status) {
  auto options = std::make_shared<QueueOptions>();
  CLI::App* queue = app.add_subcommand("queue", "Set up or remove a print queue for a Quill server");
  queue->require_subcommand(1);

  CLI::App* add = queue->add_subcommand("add", "Install a queue with a vendor PPD");
  add->add_option("NAME", options->name, "Queue name")->required();
  add->add_option("--ppd", options->ppd, "The vendor PPD file")->required();
  add->add_option("--uri", options->uri, "Device URI of the print server")->required();
  add->add_option("--filter", options->filter,
                  "Installed filter program (default: $QUILL_FILTER_PATH or " QUILL_INSTALLED_FILTER_PATH
                  ")");
  add->callback([options, &status] { status = AddQueue(*options); });

  CLI::App* remove = queue->add_subcommand("remove", "Delete a queue");
  remove->add_option("NAME", options->name, "Queue name")->required();
  remove->callback([options, &status] { status = Report(QueueAdmin::Remove(options->name)); });
}

}  // namespace quill::cli
