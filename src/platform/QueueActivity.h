// QueueActivity: what a queue is doing right now, as the spooler tells it: the jobs it is
// processing, this user's jobs that are still waiting in it, and when the spooler's copy of its
// PPD (where the filter keeps the queue's data blocks) last changed. The two-way commands use it to
// tell a command job that waits behind a print job from one that only waits for its turn.
//
// Every call asks the CUPS server that libcups' defaults name, as Printer does; nothing is kept.
// Under a private operation policy (JobPrivateValues all) the spooler shows another user's job by
// its id alone: its state, name and format come back empty then.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace quill {

class Printer;

class QueueActivity {
 public:
  struct Job {
    int id = 0;
    int state = 0;       // IPP job-state (3 pending .. 9 completed); 0 when hidden
    std::string name;    // job-name; "" when hidden
    std::string format;  // document-format-supplied; "" when hidden
    // True when the job is known to be a command job: its format is the command format, or its
    // title is a command's ("Command_..."). A hidden job is not known to be one.
    [[nodiscard]] bool IsCommand() const;
  };

  // The jobs that queue `printer` is processing now (normally one), by id. Empty, with the reason
  // in *error, when the spooler cannot be asked.
  [[nodiscard]] static std::vector<Job> ProcessingJobs(const Printer& printer,
                                                       std::string* error = nullptr);
  // This user's jobs of the queue that have not ended (pending, held, processing), by id. Empty,
  // with the reason in *error, when the spooler cannot be asked.
  [[nodiscard]] static std::vector<Job> OwnUnfinishedJobs(const Printer& printer,
                                                          std::string* error = nullptr);
  // When the spooler's copy of the queue's PPD last changed (the Last-Modified of
  // /printers/NAME.ppd, asked with one HEAD request). Nothing when the spooler cannot be asked,
  // the queue has no PPD or its name needs escaping in a resource path.
  [[nodiscard]] static std::optional<std::time_t> PPDChangedTime(const Printer& printer);
};

}  // namespace quill
