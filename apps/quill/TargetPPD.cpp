/*
 * Resolves a command's TARGET to a PPD file to read: either a file on disk, or a copy of a queue's
 * PPD that the destructor deletes. The constructor chooses between the two, and UseFile handles
 * the file case. Named and ReportUsageError rewrite messages so that the copy's path is replaced
 * by the target's name.
 */
#include "TargetPPD.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Commands.h"
#include "panel/SpoolerChannel.h"
#include "platform/PrintSession.h"
#include "platform/Printer.h"
#include "platform/SpoolerReach.h"

namespace quill::cli {

TargetPPD::TargetPPD(const std::string& target) : name_(target) {
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(target, ec).type();
  const bool on_disk = type != std::filesystem::file_type::not_found;
  // A regular file is a file target, and so is a name with a "/", which no queue has. Something
  // else on disk (a folder) is a file target only when no queue has its name.
  if (type == std::filesystem::file_type::regular || target.find('/') != std::string::npos) {
    UseFile();
    return;
  }
  Printer printer(target);
  if (!printer.Exists()) {
    if (on_disk) {
      UseFile();
      return;
    }
    // The spooler is asked about only when TARGET is neither a file nor a queue, so the message
    // can say why no queue was found.
    if (!SpoolerReachable()) {
      throw UsageError{"no PPD file named " + target + ", and " + UnreachableSpoolerText()};
    }
    throw UsageError{"no PPD file or queue named " + target};
  }
  std::string error;
  path_ = printer.CopyPPD(&error);
  if (path_.empty()) throw UsageError{"cannot fetch the PPD of " + target + ": " + error};
  // Marks path_ as a copy for the destructor to remove and for Named to rewrite.
  copied_ = true;
  queue_ = target;
  kind_ = CheckPPDFile(path_);
  // The session's printer changes only after the PPD was fetched and checked.
  PrintSession::Current().SetCurrentPrinter(printer);
}

void TargetPPD::UseFile() {
  kind_ = CheckPPDFile(name_);
  // Only an unreadable file is refused here; other kinds are left for Require to judge.
  if (kind_.kind == PPDFileKind::kUnreadable) {
    throw UsageError{"cannot read " + name_ + ": " + kind_.reason};
  }
  path_ = name_;
  SpoolerChannel::getQueuePPDName(name_, queue_);
}

TargetPPD::~TargetPPD() {
  if (copied_) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

void TargetPPD::Require(bool vendor) const {
  if (kind_.IsQuillPPD() || (!vendor && kind_.kind == PPDFileKind::kNotQuillPPD)) return;
  throw UsageError{name_ + ": " + kind_.reason};
}

std::string TargetPPD::Named(std::string message) const {
  if (!copied_ || path_.empty()) return message;
  for (std::size_t at = message.find(path_); at != std::string::npos;
       at = message.find(path_, at + name_.size())) {
    message.replace(at, path_.size(), name_);
  }
  return message;
}

int ReportUsageError(const std::optional<TargetPPD>& target, const UsageError& error) {
  const std::string message = target ? target->Named(error.message) : error.message;
  std::fprintf(stderr, "quill: %s\n", message.c_str());
  return kExitUsageError;
}

}  // namespace quill::cli
