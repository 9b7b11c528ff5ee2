// TargetPPD: the PPD a command works on, named by its TARGET argument: a PPD file itself, or a
// private copy of the named queue's PPD fetched from the spooler (removed when this goes), with
// the queue made the print session's current printer. What the user reads names the target as
// the user named it (the queue, or the path as typed), never the private copy.
#pragma once

#include <optional>
#include <string>

#include "LoadedPPD.h"
#include "ppddata/PPDFileKind.h"

namespace quill::cli {

class TargetPPD {
 public:
  // Throws UsageError "cannot read TARGET: <why>" for a file that cannot be read (missing, a
  // folder, no permission), "no PPD file or queue named TARGET" (with the spooler's state when
  // it cannot be reached) when TARGET is neither, and "cannot fetch the PPD of TARGET: <why>".
  // A TARGET with a "/" is always a file (queue names hold none); a folder is taken for a file
  // only when no queue has its name.
  explicit TargetPPD(const std::string& target);
  ~TargetPPD();
  TargetPPD(const TargetPPD&) = delete;
  TargetPPD& operator=(const TargetPPD&) = delete;

  // The file to read: the target itself, or the private copy of the queue's PPD.
  [[nodiscard]] const std::string& path() const { return path_; }
  // The target as the user named it.
  [[nodiscard]] const std::string& name() const { return name_; }
  // The queue: the one named, or for a file the name it would have in the spooler's PPD folder
  // (its file name without ".ppd").
  [[nodiscard]] const std::string& queue() const { return queue_; }
  // Whether the target named a queue (and path() is a private copy).
  [[nodiscard]] bool isQueue() const { return copied_; }
  // What the file is, read before any parse.
  [[nodiscard]] const PPDFileCheck& kind() const { return kind_; }

  // Throws UsageError "TARGET: <why>" unless the file is a PPD this parser reads: not compressed,
  // a PPD, of format 4.3 and, when `vendor` is true, with the vendor extension.
  void Require(bool vendor) const;
  // `message` with every mention of the private copy replaced by the target's name.
  [[nodiscard]] std::string Named(std::string message) const;

 private:
  // Takes the target as a file; throws UsageError when it cannot be read.
  void UseFile();

  std::string name_;
  std::string path_;
  std::string queue_;
  bool copied_ = false;
  PPDFileCheck kind_;
};

// Writes "quill: MESSAGE" on standard error for a command on `target` that failed with `error`
// (the private copy named as the user named the target, once the target was resolved) and
// returns kExitUsageError.
int ReportUsageError(const std::optional<TargetPPD>& target, const UsageError& error);

}  // namespace quill::cli
