// quill (backend): the backend of queues whose device URI is "quill:" followed by the URI of the
// backend that reaches the print server, as `quill queue add` makes them.
//
//   quill job-id user title copies options [file]
//
// A command job (CONTENT_TYPE application/vnd.cups-command) has been handled by the queue's filter,
// which sends nothing on: the backend reads its input to the end and, when it is empty, ends the job
// at once. Every other job, and a command job with data, goes to the inner backend unchanged: this
// process becomes that backend (same arguments, input and signals), with DEVICE_URI and argv[0]
// naming the inner URI. Run without arguments (device discovery) it lists nothing: its queues are
// made with their server's address.
//
// A print job that the filter has marked as held (HeldJob.h) goes nowhere: the backend holds the
// job with the filter's reason as its state and leaves the mark for the job's owner to read.
//
// The job notes' options (on a queue whose PPD has the options of standard dialogs) are left out of
// the arguments the inner backend gets: the filter has put the notes into the job, and a
// backend's arguments can be read by every local user while it sends.
//
// Exit codes are CUPS' backend codes. It uses no libcups, so that a command job costs a start of a
// small program rather than the network backend's.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/BackendURI.h"
#include "platform/DialogNoteOptions.h"
#include "platform/HeldJob.h"
#include "platform/Paths.h"

namespace {

// CUPS' backend exit codes.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendHold = 3;
constexpr int kBackendStop = 4;

constexpr const char* kCommandType = "application/vnd.cups-command";
constexpr const char* kDefaultServerBin = "/usr/lib/cups";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Reads `fd` to its end into an anonymous memory file, rewound: `*copy` is -1 when nothing came.
// False on an error.
bool Drain(int fd, int* copy) {
  *copy = -1;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (*copy < 0) *copy = memfd_create("quill-command", MFD_CLOEXEC);
    if (*copy < 0) return false;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(*copy, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
  return *copy < 0 || lseek(*copy, 0, SEEK_SET) == 0;
}

// The end of the queue's PPD ($PPD), where the dialog options lie; "" when there is none.
std::string PPDTail() {
  const std::string path = Env("PPD");
  if (path.empty()) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const off_t size = lseek(fd, 0, SEEK_END);
  const off_t from = size > static_cast<off_t>(quill::dialog_notes::kTailBytes)
                         ? size - static_cast<off_t>(quill::dialog_notes::kTailBytes)
                         : 0;
  std::string tail(static_cast<size_t>(size > from ? size - from : 0), '\0');
  const ssize_t got = size > 0 ? pread(fd, tail.data(), tail.size(), from) : 0;
  close(fd);
  tail.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return tail;
}

// Waits until the filter before this backend has written something or ended, without taking
// anything from the input: true when it ended having written nothing. The filter writes a held
// job's mark before it ends, and cupsd starts both at once.
bool InputIsEmpty() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&input, 1, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  int waiting = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

// The filter's reason for holding job `id`; nullopt when the job is not marked. The mark stays: the
// job's owner reads it there, and the filter removes it when the job runs again. It is a regular
// file of lp's own folder: a link there is removed, never followed.
std::optional<std::string> HeldReason(const char* id) {
  const std::string folder = quill::Paths::Resolve(quill::kHeldJobsFolder);
  const std::optional<quill::HeldMark> mark = quill::ReadHeldMark(folder, id);
  if (!mark) {
    if (errno == ELOOP) unlink((folder + "/" + id).c_str());
    return std::nullopt;
  }
  return mark->reason;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return kBackendOk;  // discovery: nothing to list
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return kBackendFailed;
  }

  // DEVICE_URI carries the credentials that argv[0] has without.
  std::string uri = Env("DEVICE_URI");
  if (uri.empty()) uri = argv[0];
  const std::string_view inner = quill::backend_uri::Inner(uri);
  const std::string_view scheme = quill::backend_uri::Scheme(inner);
  if (!quill::backend_uri::IsWrapped(uri) || !quill::backend_uri::IsWrappableScheme(scheme)) {
    std::fprintf(stderr,
                 "ERROR: the quill backend needs a device URI of the form quill:ipp://server/path "
                 "(ipp, ipps, http, https or socket inside)\n");
    return kBackendStop;
  }

  if (Env("CONTENT_TYPE") == kCommandType) {
    const int in = argc == 7 ? open(argv[6], O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    int copy = -1;
    if (in < 0 || !Drain(in, &copy)) {
      std::fprintf(stderr, "ERROR: cannot read the command job: %s\n", std::strerror(errno));
      return kBackendFailed;
    }
    if (copy < 0) return kBackendOk;
    // Data for the inner backend: it reads the copy as its input (a named file stays named).
    if (argc == 6 && dup2(copy, STDIN_FILENO) < 0) {
      std::fprintf(stderr, "ERROR: cannot pass the command job on: %s\n", std::strerror(errno));
      return kBackendFailed;
    }
  }

  if (Env("CONTENT_TYPE") != kCommandType && argc == 6 && InputIsEmpty()) {
    if (const std::optional<std::string> reason = HeldReason(argv[1])) {
      std::fprintf(stderr, "JOBSTATE: %s\nWARNING: %s\n", quill::kHeldJobReason,
                   reason->empty() ? "the job waits for its owner" : reason->c_str());
      return kBackendHold;
    }
  }

  std::string program = Env("CUPS_SERVERBIN");
  if (program.empty()) program = kDefaultServerBin;
  program += "/backend/" + std::string(scheme);
  const std::string inner_uri(inner);
  const std::string shown(quill::backend_uri::Inner(argv[0]));
  if (setenv("DEVICE_URI", inner_uri.c_str(), 1) != 0) {
    std::fprintf(stderr, "ERROR: cannot set DEVICE_URI: %s\n", std::strerror(errno));
    return kBackendFailed;
  }
  std::vector<char*> args(argv, argv + argc + 1);
  args[0] = const_cast<char*>(shown.c_str());
  std::string options;
  if (Env("CONTENT_TYPE") != kCommandType) {
    const std::vector<std::string> notes = quill::dialog_notes::NoteOptionNames(PPDTail());
    if (!notes.empty()) {
      options = quill::dialog_notes::WithoutOptions(argv[5], notes);
      args[5] = options.data();
    }
  }
  execv(program.c_str(), args.data());
  std::fprintf(stderr, "ERROR: cannot run the %s backend (%s): %s\n", std::string(scheme).c_str(),
               program.c_str(), std::strerror(errno));
  return kBackendStop;
}
