// quill jobs [list] [-d QUEUE] [--json]
// quill jobs release JOB [--note KEY=TEXT]... [--note-fd KEY=FD]... [--ask-note KEY]...
// quill jobs cancel JOB
//
// The user's jobs that a quill queue's filter held because a job note was missing or refused
// (printed with lp or another application's dialog): the list names each job and the notes it
// waits for, by key and display name; release gives the notes, checked against their rules as
// `quill print` checks them (asked on the terminal for what is still missing), and releases the
// job; cancel cancels it. JOB is the job id, alone or as lp prints it (QUEUE-ID). The notes go to
// the job inside a job ticket handed to the queue's filter, never as job attributes, which other
// users of the spooler may read (see HeldJobs).
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Destination.h"
#include "JobNotesInput.h"
#include "JsonTextWriter.h"
#include "LoadedPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "panel/HeldJobs.h"
#include "platform/SpoolerReach.h"

namespace quill::cli {
namespace {

struct ListRequest {
  std::string queue;
  bool json = false;
};

struct JobArgs {
  std::string job;
  std::vector<std::string> notes;
  std::vector<std::string> noteFds;   // KEY=FD: the text is the first line read from FD
  std::vector<std::string> askNotes;  // KEY: asked on the terminal without echo
};

// A job as the command line names it: "12", or "office-12" as lp and the list print it.
struct JobName {
  int id = 0;
  std::string queue;  // "" when only the number was given
};

JobName ParseJob(const std::string& text) {
  const size_t dash = text.rfind('-');
  const std::string digits = dash == std::string::npos ? text : text.substr(dash + 1);
  JobName name;
  const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), name.id);
  if (digits.empty() || digits[0] == '+' || failed != std::errc() ||
      end != digits.data() + digits.size() || name.id <= 0 || dash == 0) {
    throw UsageError{"a job is named by its number (12) or as lp names it (QUEUE-12), not \"" +
                     text + "\""};
  }
  if (dash != std::string::npos) name.queue = text.substr(0, dash);
  return name;
}

// Throws the library's failure as the command's one line (a job that is not there named as the
// user named it).
void Check(const HeldJobs::Error& error, const std::string& job = "") {
  if (error.failure == HeldJobs::Failure::kNoSuchJob && !job.empty()) {
    throw UsageError{"there is no job " + job};
  }
  // A spooler that is down is named as every command names it.
  if (error.failure == HeldJobs::Failure::kSpooler && !SpoolerReachable()) {
    throw UsageError{UnreachableSpoolerText()};
  }
  if (error) throw UsageError{error.message};
}

// A title as one line on a terminal: control characters as "?".
std::string Shown(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

void PrintText(const std::vector<HeldJob>& jobs) {
  for (const HeldJob& job : jobs) {
    std::string line = job.queue + "-" + std::to_string(job.id) + " " + Shown(job.title) + ": ";
    if (job.notes.empty()) {
      line +=
          "held: " + (job.reason.empty() ? std::string("the job waits for its owner") : job.reason);
    } else {
      line += "needs ";
      for (size_t i = 0; i < job.notes.size(); ++i) {
        const WaitingNote& note = job.notes[i];
        line += (i > 0 ? ", " : "") + note.key + " (" + Shown(note.name) +
                (note.refused ? "; the text given is refused)" : ")");
      }
    }
    std::printf("%s\n", line.c_str());
  }
}

void PrintJson(const std::vector<HeldJob>& jobs) {
  JsonTextWriter w(stdout);
  w.BeginArray();
  for (const HeldJob& job : jobs) {
    w.BeginObject();
    w.Key("job");
    w.Integer(job.id);
    w.Key("queue");
    w.String(job.queue);
    w.Key("title");
    w.String(job.title);
    w.Key("reason");
    w.String(job.reason);
    w.Key("notes");
    w.BeginArray();
    for (const WaitingNote& note : job.notes) {
      w.BeginObject();
      w.Key("key");
      w.String(note.key);
      w.Key("name");
      w.String(note.name);
      w.Key("refused");
      w.Bool(note.refused);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  (void)w.Finish(true);
}

int RunList(const ListRequest& request) {
  try {
    std::vector<HeldJob> jobs;
    const HeldJobs::Error error = HeldJobs::List(request.queue, &jobs);
    if (error.failure == HeldJobs::Failure::kNoSuchQueue) RefuseUnknownQueue(request.queue);
    Check(error);
    if (request.json) {
      PrintJson(jobs);
    } else {
      PrintText(jobs);
    }
    return kExitOk;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quill: %s\n", e.message.c_str());
    return kExitUsageError;
  }
}

// Every note the job waits for that still has no text is asked for on the terminal; without one
// the release stops naming the --note to give.
void AskForWaitingNotes(LoadedPPD& loaded, const HeldJob& job, bool terminal) {
  AskForRequiredNotes(loaded, terminal);
  for (const WaitingNote& note : job.notes) {
    const std::optional<std::string> text =
        loaded.Control(note.key).CopyCurrentControlValueString();
    if (text && !text->empty()) continue;
    if (!terminal) {
      throw UsageError{"job " + std::to_string(job.id) + " waits for the job note " + note.key +
                       " (" + note.name + "); give it with --note " + note.key + "=TEXT"};
    }
    AskForNote(loaded, note.key, true);
  }
}

int RunRelease(const JobArgs& request) {
  try {
    const JobName name = ParseJob(request.job);
    HeldJobs::Error error;
    const std::unique_ptr<HeldJobRelease> release = HeldJobRelease::Open(name.id, &error);
    Check(error, request.job);
    const HeldJob& job = release->Job();
    if (!name.queue.empty() && name.queue != job.queue)
      throw UsageError{"there is no job " + request.job};

    LoadedPPD loaded(release->PPDPath(), kParseOrphans | kParseHidden);
    loaded.ShowAs(job.queue);
    release->ApplyJobChoices(loaded.ppd());
    for (const std::string& note : request.notes) {
      const auto [key, text] = SplitAssignment(note);
      SetNote(loaded, key, text);
    }
    for (const std::string& assignment : request.noteFds)
      ReadNoteFromDescriptor(loaded, assignment);
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    for (const std::string& key : request.askNotes) AskForNote(loaded, key, terminal);
    AskForWaitingNotes(loaded, job, terminal);
    Check(release->Release(loaded.ppd()));
    return kExitOk;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quill: %s\n", e.message.c_str());
    return kExitUsageError;
  }
}

int RunCancel(const JobArgs& request) {
  try {
    const JobName name = ParseJob(request.job);
    Check(HeldJobs::Cancel(name.id, name.queue), request.job);
    return kExitOk;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quill: %s\n", e.message.c_str());
    return kExitUsageError;
  }
}

void AddNoteOptions(CLI::App* cmd, JobArgs& request) {
  cmd->add_option("--note", request.notes, "Set the job note KEY to TEXT (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--note-fd", request.noteFds,
                  "Read the job note KEY from file descriptor FD, one line (repeatable)")
      ->allow_extra_args(false);
  cmd->add_option("--ask-note", request.askNotes,
                  "Ask for the job note KEY on the terminal without echo (repeatable; for PINs)")
      ->allow_extra_args(false);
}

}  // namespace

void AddJobsCommand(CLI::App& app, int& status) {
  auto list = std::make_shared<ListRequest>();
  const auto add_list_options = [list](CLI::App* cmd) {
    cmd->add_option("-d,--destination", list->queue, "Only the jobs of this queue");
    cmd->add_flag("--json", list->json, "Print the list as JSON");
  };
  CLI::App* cmd = app.add_subcommand(
      "jobs", "List your held jobs that wait for job notes (as jobs list); release or cancel one");
  add_list_options(cmd);
  cmd->require_subcommand(0, 1);

  CLI::App* list_cmd = cmd->add_subcommand("list", "List your held jobs that wait for job notes");
  add_list_options(list_cmd);
  list_cmd->callback([list, &status] { status = RunList(*list); });

  auto release = std::make_shared<JobArgs>();
  CLI::App* release_cmd =
      cmd->add_subcommand("release", "Give a held job the job notes it waits for and release it");
  release_cmd
      ->add_option("JOB", release->job, "The job: its number, or QUEUE-NUMBER as lp prints it")
      ->required();
  AddNoteOptions(release_cmd, *release);
  release_cmd->callback([release, &status] { status = RunRelease(*release); });

  auto cancel = std::make_shared<JobArgs>();
  CLI::App* cancel_cmd = cmd->add_subcommand("cancel", "Cancel one of your jobs");
  cancel_cmd->add_option("JOB", cancel->job, "The job: its number, or QUEUE-NUMBER as lp prints it")
      ->required();
  cancel_cmd->callback([cancel, &status] { status = RunCancel(*cancel); });

  cmd->callback([cmd, list, &status] {
    if (cmd->get_subcommands().empty()) status = RunList(*list);
  });
}

}  // namespace quill::cli
