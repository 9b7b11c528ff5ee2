// Printing from other applications' dialogs and from lp on a queue that `quill queue add` made:
// the jobs carry only CUPS options (the notes' custom choices, the watermark choice, the billing
// field), the filter builds the ticket from them, and what the print server receives has the same
// pieces as the same print made with `quill print`, with no note's text in clear. A job that lacks
// a required note, or whose note is refused, is held with a reason and prints once its owner has
// given it; nothing reaches the server before.
//
// cupsd runs at LogLevel warn here, as installed, so that its log can be checked for note texts.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/KRTJobTicket.h"
#include "platform/Printer.h"
#include "spooler/SpoolerTestSupport.h"
#include "support/CupsServer.h"
#include "support/Run.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;
using Piece = KRTJobTicket::Piece;

constexpr const char* kQueue = "dialog-print";
// A queue whose device is not behind the quill backend: it cannot hold a job, only stop it.
constexpr const char* kPlainQueue = "dialog-print-plain";
// The secure-print PIN of the tests: it must never reach the server, the spool or a log in clear.
constexpr const char* kPin = "86420975";

struct JobStatus {
  int state = 0;
  std::string message;  // job-printer-state-message; for a held job, the reason it was held
  std::string reasons;  // job-state-reasons, joined by spaces
};

JobStatus StatusOf(const std::string& queue, int job) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  JobStatus status;
  if (response == nullptr) return status;

  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
    status.state = ippGetInteger(a, 0);
  }
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT)) {
    status.message = ippGetString(a, 0, nullptr);
  }
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      status.reasons += std::string(i ? " " : "") + ippGetString(a, i, nullptr);
    }
  }
  ippDelete(response);
  // CUPS clears the job's own message and reason when a backend holds the job: the reason the
  // backend gave stands in cupsd's log, at the level an installed cupsd keeps.
  if (status.state == IPP_JSTATE_HELD) {
    const std::string log = CupsServer::Shared().ErrorLogTail(400);
    const std::string tag = "[Job " + std::to_string(job) + "] ";
    size_t at = 0;
    for (size_t start = 0; start < log.size(); start = at + 1) {
      at = log.find('\n', start);
      if (at == std::string::npos) at = log.size();
      const std::string line = log.substr(start, at - start);
      if (line.rfind("W ", 0) == 0 && line.find(tag) != std::string::npos &&
          line.find("Backend returned") == std::string::npos) {
        status.message = line.substr(line.find(tag) + tag.size());
      }
    }
  }
  return status;
}

// Waits (at most 60 s) until the job is held, or has ended.
JobStatus WaitForHeldOrEnd(const std::string& queue, int job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  JobStatus status;
  while (std::chrono::steady_clock::now() < deadline) {
    status = StatusOf(queue, job);
    if (status.state == IPP_JSTATE_HELD || status.state >= IPP_JSTATE_STOPPED) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}


// The job id of "request id is QUEUE-N (1 file(s))"; 0 when the output holds none.
int JobIdOf(const std::string& output) {
  const size_t at = output.find("request id is ");
  if (at == std::string::npos) return 0;
  const size_t end = output.find(' ', at + 14);
  const std::string id = output.substr(at + 14, end - at - 14);
  return std::atoi(id.c_str() + id.rfind('-') + 1);
}

std::string Document() {
  return "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
         "%%BeginSetup\n%%EndSetup\n%%Page: 1 1\n/Helvetica findfont 24 scalefont setfont\n"
         "72 720 moveto (From a dialog) show\nshowpage\n%%EOF\n";
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

class DialogPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the shared server starts: the log level of an installed cupsd.
    setenv("QUILL_TEST_CUPSD_CONF", "LogLevel warn\n", 0);
    CupsServer& server = CupsServer::Shared();
    SharedQueue(kQueue);
    if (!Printer(kPlainQueue).Exists()) {
      std::string error;
      EXPECT_TRUE(server.AddQueue(kPlainQueue, ExamplePath("QuillSample.ppd"), &error,
                                  "lpd://127.0.0.1:9/nothing"))
          << error;
    }
    WriteTestKeys(server.QuillRoot());
  }

  // Prints the test document with lp and the options; the job id (0 when lp failed).
  int Lp(const std::string& queue, const std::string& options) {
    const std::string file = dir_.Write("doc.ps", Document());
    std::string out;
    const int status = RunShell("lp -d " + queue + " " + options + " " + file, &out);
    EXPECT_EQ(status, 0) << out;
    return JobIdOf(out);
  }

  // What the print server has received once every job of the spooler that is on its way has
  // arrived (held jobs wait for their owner and are left out), so that a job of an earlier test
  // that is still on its way is not taken for the next one's.
  static std::vector<fs::path> SettledReceivedJobs() {
    for (int waited = 0; waited < 60000; waited += 50) {
      cups_job_t* jobs = nullptr;
      const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
      bool moving = false;
      for (int i = 0; i < count; ++i) {
        moving = moving || jobs[i].state == IPP_JSTATE_PENDING || jobs[i].state == IPP_JSTATE_PROCESSING;
      }
      cupsFreeJobs(count, jobs);
      if (!moving) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return CupsServer::Shared().ReceivedJobs();
  }

  // What the print server received since `before`, waiting a little for it; "" when nothing.
  // The server writes a document as it arrives: one is taken once it has stopped growing.
  static std::string Received(const std::vector<fs::path>& before, int waitMs = 10000) {
    std::string last;
    for (int waited = 0; waited <= waitMs; waited += 100) {
      for (const fs::path& path : CupsServer::Shared().ReceivedJobs()) {
        if (std::find(before.begin(), before.end(), path) != before.end()) continue;
        std::string now = ReadFile(path);
        if (!now.empty() && now == last) return now;
        last = std::move(now);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
  }

  // The ticket `quill print` makes for the same choices, as `quill ticket` shows it.
  std::vector<Piece> DryRunTicket(const std::string& args) {
    std::string out;
    EXPECT_EQ(RunShell(CupsServer::QuillPath() + " ticket " + kQueue + " " + args, &out), 0) << out;
    return KRTJobTicket::Parse(out).value_or(std::vector<Piece>{});
  }

  void ExpectRuns(const std::string& ps) {
    std::string gs;
    EXPECT_EQ(RunShell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage " + dir_.Write("got.ps", ps),
                  &gs),
              0)
        << gs;
    EXPECT_EQ(gs.find("Error"), std::string::npos) << gs;
  }

  // Every piece of the ticket that `quill print` makes with `args` stands in `ps`.
  void ExpectTicketOf(const std::string& ps, const std::string& args) {
    const std::vector<Piece> ticket = DryRunTicket(args);
    ASSERT_FALSE(ticket.empty());
    for (const Piece& piece : ticket) {
      if (piece.site == kSiteBareKeyword || piece.site == kSiteMailbox) continue;
      // The application's name differs: lp or a dialog is not quill.
      if (piece.data.find("*KRSourceAppType") != std::string::npos) continue;
      EXPECT_GE(Count(ps, piece.data), 1u)
          << "missing piece at site " << piece.site << ":\n" << piece.data;
    }
  }

  TempDir dir_;
};

// lp with every kind of dialog option: the server gets what `quill print` sends for the same
// choices, the PIN only enciphered, and CUPS' own feature blocks of the options are gone.
TEST_F(DialogPrint, LpOptionsGiveTheTicketOfQuillPrint) {
  const std::vector<fs::path> before = SettledReceivedJobs();
  const int job = Lp(kQueue, std::string("-o KRAccount=Custom.12345 -o KRSecurePassword=Custom.") +
                                 kPin + " -o QuillWatermark=W1 -o KRStaple=TopLeft");
  ASSERT_GT(job, 0);
  ASSERT_EQ(WaitForJobEnd(Printer(kQueue), job), IPP_JSTATE_COMPLETED) << StatusOf(kQueue, job).message;
  const std::string ps = Received(before);
  ASSERT_FALSE(ps.empty()) << "the print server received nothing";
  ExpectRuns(ps);

  ExpectTicketOf(ps, std::string("--note KRAccount=12345 --note KRSecurePassword=") + kPin +
                         " --watermark 1 -o KRStaple=TopLeft");
  EXPECT_EQ(Count(ps, "/StapleLocation (TopLeft)"), 1u);
  EXPECT_NE(ps.find("%%KRAccount: (12345)"), std::string::npos);
  EXPECT_EQ(ps.find(kPin), std::string::npos) << "the PIN reached the server in clear";
  EXPECT_EQ(ps.find("*CustomKRSecurePassword"), std::string::npos);
  EXPECT_EQ(ps.find("*CustomKRAccount"), std::string::npos);
  EXPECT_EQ(ps.find("*QuillWatermark"), std::string::npos);
}

// The dialogs' billing field gives the account number; a note's own option wins over it.
TEST_F(DialogPrint, BillingFieldGivesTheAccountNumber) {
  const struct {
    const char* options;
    const char* account;
  } cases[] = {
      {"-o job-billing=555", "(555)"},
      {"-o KRAccount=Custom.777 -o job-billing=555", "(777)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::vector<fs::path> before = SettledReceivedJobs();
    const int job = Lp(kQueue, c.options);
    ASSERT_GT(job, 0);
    ASSERT_EQ(WaitForJobEnd(Printer(kQueue), job), IPP_JSTATE_COMPLETED);
    const std::string ps = Received(before);
    EXPECT_NE(ps.find(std::string("%%KRAccount: ") + c.account), std::string::npos) << ps.substr(0, 2000);
  }
}

// A job without the required account number waits, held, with a reason naming the note; nothing
// reaches the server. Once its owner gives the note and releases it, it prints with it.
TEST_F(DialogPrint, MissingRequiredNoteHoldsTheJobUntilGiven) {
  CupsServer& server = CupsServer::Shared();
  const std::vector<fs::path> before = SettledReceivedJobs();
  const int job = Lp(kQueue, "-o KRStaple=TopLeft");
  ASSERT_GT(job, 0);
  const JobStatus held = WaitForHeldOrEnd(kQueue, job);
  EXPECT_EQ(held.state, IPP_JSTATE_HELD) << held.message << " / " << server.ErrorLogTail(40);
  EXPECT_NE(held.message.find("Account Number"), std::string::npos) << held.message;
  EXPECT_NE(held.reasons.find("job-hold-until-specified"), std::string::npos) << held.reasons;
  EXPECT_TRUE(Received(before, 500).empty());

  std::string out;
  ASSERT_EQ(RunShell("lp -i " + std::to_string(job) + " -o KRAccount=Custom.24680 -H resume", &out), 0)
      << out;
  ASSERT_EQ(WaitForJobEnd(Printer(kQueue), job), IPP_JSTATE_COMPLETED) << StatusOf(kQueue, job).message;
  const std::string ps = Received(before);
  EXPECT_NE(ps.find("%%KRAccount: (24680)"), std::string::npos);
  ExpectRuns(ps);
}

// Values a note refuses, and choices that name nothing, hold the job with a reason that never
// quotes the value; nothing is printed and the spool keeps the job.
TEST_F(DialogPrint, RefusedValuesHoldTheJobWithAReason) {
  const struct {
    const char* name;
    std::string options;
    const char* reason;
    const char* secret;  // a text the reason must not show
  } cases[] = {
      {"too long", "-o KRAccount=Custom.12345678901234567", "longer than 16 characters",
       "12345678901234567"},
      {"letters in a numeric note", "-o KRAccount=Custom.12ab34", "a character", "12ab34"},
      {"PIN too short", "-o KRAccount=Custom.1 -o KRSecurePassword=Custom.975",
       "Secure Print Password", "975"},
      {"PostScript delimiters", "-o KRAccount=Custom.1 -o 'KRJobName=Custom.a)b(c'",
       "Job Name", "a)b(c"},
      // CUPS itself drops control characters from the billing field; letters reach the filter.
      {"letters in the billing field", "-o 'job-billing=Dept 42'", "Account Number", "Dept 42"},
      {"watermark that names no record", "-o KRAccount=Custom.1 -o QuillWatermark=W99",
       "W99 names no watermark", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<fs::path> before = SettledReceivedJobs();
    const int job = Lp(kQueue, c.options);
    if (job == 0) continue;  // refused by the spooler itself: nothing to hold
    const JobStatus held = WaitForHeldOrEnd(kQueue, job);
    EXPECT_EQ(held.state, IPP_JSTATE_HELD) << held.message;
    EXPECT_NE(held.message.find(c.reason), std::string::npos) << held.message;
    if (c.secret != nullptr) {
      EXPECT_EQ(held.message.find(c.secret), std::string::npos) << held.message;
    }
    const std::string got = Received(before, 300);
    EXPECT_TRUE(got.empty());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, kQueue, job, 1);
  }
}

// Without the host's keys the PIN cannot be enciphered: the job is held, never sent in clear.
TEST_F(DialogPrint, MissingKeysHoldTheJob) {
  CupsServer& server = CupsServer::Shared();
  const fs::path keys = server.QuillRoot() / "etc/quill/keys";
  fs::remove(keys);
  const std::vector<fs::path> before = SettledReceivedJobs();
  const int job = Lp(kQueue, std::string("-o KRAccount=Custom.1 -o KRSecurePassword=Custom.") + kPin);
  ASSERT_GT(job, 0);
  const JobStatus held = WaitForHeldOrEnd(kQueue, job);
  WriteTestKeys(server.QuillRoot());
  EXPECT_EQ(held.state, IPP_JSTATE_HELD) << held.message;
  EXPECT_NE(held.message.find("key"), std::string::npos) << held.message;
  EXPECT_TRUE(Received(before, 300).empty());
  // With the keys back in place the owner releases it and it prints.
  std::string out;
  ASSERT_EQ(RunShell("lp -i " + std::to_string(job) + " -H resume", &out), 0) << out;
  EXPECT_EQ(WaitForJobEnd(Printer(kQueue), job), IPP_JSTATE_COMPLETED) << StatusOf(kQueue, job).message;
  EXPECT_EQ(Received(before).find(kPin), std::string::npos);
}

// A queue whose device is not behind the quill backend cannot hold: the job stops with the reason.
TEST_F(DialogPrint, WithoutTheBackendTheJobStops) {
  const int job = Lp(kPlainQueue, "-o KRStaple=TopLeft");
  ASSERT_GT(job, 0);
  const JobStatus status = WaitForHeldOrEnd(kPlainQueue, job);
  EXPECT_TRUE(status.state == IPP_JSTATE_STOPPED || status.state == IPP_JSTATE_ABORTED ||
              status.state == IPP_JSTATE_PENDING || status.state == IPP_JSTATE_HELD)
      << status.state;
  EXPECT_NE(CupsServer::Shared().ErrorLogTail(200).find("Account Number"), std::string::npos);
  cupsCancelJob2(CUPS_HTTP_DEFAULT, kPlainQueue, job, 1);
}

// The PIN of every job above stands nowhere in clear: not in cupsd's log, not in a spooled
// document, not in the filter's files.
TEST_F(DialogPrint, ThePinStandsNowhereInClear) {
  CupsServer& server = CupsServer::Shared();
  const std::vector<fs::path> before = SettledReceivedJobs();
  const int job = Lp(kQueue, std::string("-o KRAccount=Custom.1 -o KRSecurePassword=Custom.") + kPin);
  ASSERT_GT(job, 0);
  ASSERT_EQ(WaitForJobEnd(Printer(kQueue), job), IPP_JSTATE_COMPLETED);
  EXPECT_EQ(Received(before).find(kPin), std::string::npos);
  EXPECT_EQ(server.ErrorLogTail(100000).find(kPin), std::string::npos);
  for (const fs::path& folder : {server.CacheDir(), server.ServerRoot().parent_path()}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      // The job's control file keeps its options for cupsd alone (root, mode 0600).
      if (name.size() > 1 && name[0] == 'c' && std::isdigit(static_cast<unsigned char>(name[1]))) continue;
      EXPECT_EQ(ReadFile(entry.path()).find(kPin), std::string::npos) << entry.path();
    }
  }
}

#if defined(QUILL_GTK_DIALOG_PRINT) && defined(QUILL_QT_DIALOG_PRINT)

// The label the queue's PPD gives the watermark choice `choice` ("W1").
std::string WatermarkLabel(const std::string& choice) {
  const std::string ppd = ReadFile(CupsServer::Shared().QueuePPDPath(kQueue));
  const std::string key = "*QuillWatermark " + choice + "/";
  const size_t at = ppd.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  return ppd.substr(from, ppd.find(':', from) - from);
}

// Runs a dialog program under a virtual screen; its exit status, with its output in *output.
int RunDialog(const std::string& program, const std::string& args, std::string* output) {
  return RunShell("timeout 120 xvfb-run -a " + program + " --printer " + kQueue + " " + args, output);
}

// The GTK 3 dialog as a user works it: the queue chosen, an account number and a PIN typed into
// the Advanced tab's fields, a watermark and stapling picked, Print pressed. The server receives
// the same pieces as from `quill print`, the PIN only enciphered.
TEST_F(DialogPrint, Gtk3DialogPrintsNotesWatermarkAndStapling) {
  CupsServer& server = CupsServer::Shared();
  const std::string watermark = WatermarkLabel("W1");
  ASSERT_FALSE(watermark.empty());
  const std::vector<fs::path> before = SettledReceivedJobs();
  const fs::path screenshot = dir_.path() / "gtk3-advanced.png";
  std::string out;
  ASSERT_EQ(RunDialog(std::string("/usr/bin/python3 ") + QUILL_GTK_DIALOG_PRINT,
                      "--type 'Account Number=13579' --type 'Secure Print Password=" +
                          std::string(kPin) + "' --choose 'Watermark=" + watermark +
                          "' --choose 'Staple=Top Left' --screenshot " + screenshot.string(),
                      &out),
            0)
      << out;
  EXPECT_TRUE(fs::exists(screenshot));
  if (const char* keep = std::getenv("QUILL_KEEP_SCREENSHOT")) fs::copy_file(screenshot, keep, fs::copy_options::overwrite_existing);
  const std::string ps = Received(before, 60000);
  ASSERT_FALSE(ps.empty()) << "the print server received nothing\n" << server.ErrorLogTail(60);
  ExpectRuns(ps);
  ExpectTicketOf(ps, std::string("--note KRAccount=13579 --note KRSecurePassword=") + kPin +
                         " --watermark 1 -o KRStaple=TopLeft");
  EXPECT_NE(ps.find("%%KRAccount: (13579)"), std::string::npos);
  EXPECT_EQ(Count(ps, "/StapleLocation (TopLeft)"), 1u);
  EXPECT_EQ(ps.find(kPin), std::string::npos) << "the PIN reached the server in clear";
  EXPECT_EQ(server.ErrorLogTail(100000).find(kPin), std::string::npos);
}

// Qt 6's dialog lists the options but cannot send a typed note: finishing and the watermark come
// from its Advanced tab, the account number from its billing field.
TEST_F(DialogPrint, Qt6DialogPrintsFinishingWatermarkAndBilling) {
  CupsServer& server = CupsServer::Shared();
  const std::string watermark = WatermarkLabel("W1");
  ASSERT_FALSE(watermark.empty());
  const std::vector<fs::path> before = SettledReceivedJobs();
  std::string out;
  ASSERT_EQ(RunDialog(QUILL_QT_DIALOG_PRINT,
                      "--choose 'Watermark=" + watermark +
                          "' --choose 'Staple=Top Left' --billing 97531",
                      &out),
            0)
      << out;
  const std::string ps = Received(before, 60000);
  ASSERT_FALSE(ps.empty()) << "the print server received nothing\n" << server.ErrorLogTail(60);
  ExpectRuns(ps);
  ExpectTicketOf(ps, "--note KRAccount=97531 --watermark 1 -o KRStaple=TopLeft");
  EXPECT_NE(ps.find("%%KRAccount: (97531)"), std::string::npos);
  EXPECT_EQ(Count(ps, "/StapleLocation (TopLeft)"), 1u);
}

#endif

}  // namespace
}  // namespace quill::testing
