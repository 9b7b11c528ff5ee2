// `quill jobs` on the private CUPS server: the filter holds a job printed with lp that lacks the
// account number or whose PIN it refuses, and leaves a mark the owner reads; the list names the
// user's held jobs with the notes they wait for; release gives the notes inside a job ticket (the
// server gets them in their place, no note's text becomes a job attribute) and the job prints;
// cancel cancels it; bad input ends with 2 and one line, and leaves the job as it was. Below, the
// readers of outside input: the spooler's job attributes and the held job's mark.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/KRTJobTicket.h"
#include "platform/HeldJob.h"
#include "platform/Printer.h"
#include "platform/SpoolerJobs.h"
#include "spooler/SpoolerTestSupport.h"
#include "support/CupsServer.h"
#include "support/JobAttributes.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kQueue = "held-jobs";
// A second quill queue, for the list of one queue.
constexpr const char* kOtherQueue = "held-jobs-b";
// A quill queue that accepts jobs but does not print them: its jobs stay pending.
constexpr const char* kStoppedQueue = "held-jobs-stopped";
// A queue that `quill queue add` did not make.
constexpr const char* kPlainQueue = "held-jobs-plain";
// The PIN of the tests: it must reach the server only enciphered, and no job attribute.
constexpr const char* kPin = "86420975";

constexpr const char* kPlainPPD =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PLAIN.PPD\"\n"
    "*Manufacturer: \"Test\"\n*Product: \"(Plain)\"\n*ModelName: \"Plain Printer\"\n"
    "*ShortNickName: \"Plain Printer\"\n*NickName: \"Plain Printer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n*OpenUI *PageSize: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line with no terminal on its input.
Outcome Shell(const std::string& line) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const fs::path err = dir.path() / "err";
  const std::string command =
      "(" + line + ") </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

std::string Quill(const std::string& args) { return "'" + CupsServer::QuillPath() + "' " + args; }

std::string Document() {
  return "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
         "%%BeginSetup\n%%EndSetup\n%%Page: 1 1\n/Helvetica findfont 24 scalefont setfont\n"
         "72 720 moveto (Held) show\nshowpage\n%%EOF\n";
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// The mark the filter leaves for a held job.
fs::path MarkOf(int job) {
  return CupsServer::Shared().CacheDir() / ".quill-held" / std::to_string(job);
}

class HeldJobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CupsServer& server = CupsServer::Shared();
    SharedQueue(kQueue);
    SharedQueue(kOtherQueue);
    if (!Printer(kStoppedQueue).Exists()) {
      SharedQueue(kStoppedQueue);
      const Outcome stopped = Shell(std::string("cupsdisable ") + kStoppedQueue);
      EXPECT_EQ(stopped.status, 0) << stopped.err;
    }
    if (!Printer(kPlainQueue).Exists()) {
      const TempDir dir;
      const Outcome added =
          Shell(std::string("lpadmin -p ") + kPlainQueue + " -E -v file:///dev/null -P '" +
                dir.Write("plain.ppd", kPlainPPD) + "'");
      EXPECT_EQ(added.status, 0) << added.err;
    }
    WriteTestKeys(server.QuillRoot());
  }

  void TearDown() override {
    for (const int job : jobs_) cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, job, 0);
  }

  // Prints the test document with lp; the job id (0 when lp failed). Every job goes at the end.
  int Lp(const std::string& queue, const std::string& options) {
    const Outcome printed =
        Shell("lp -d " + queue + " " + options + " '" + dir_.Write("held.ps", Document()) + "'");
    EXPECT_EQ(printed.status, 0) << printed.err;
    const size_t at = printed.out.rfind('-', printed.out.find(" (1 file"));
    const int job = at == std::string::npos ? 0 : std::atoi(printed.out.c_str() + at + 1);
    if (job > 0) jobs_.push_back(job);
    return job;
  }

  // Waits (at most 60 s) until the job is held or has ended; its state.
  static int WaitHeldOrEnd(int job) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int state = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      state = Printer(kQueue).JobState(job);
      if (state == SpoolerJobs::kHeld || state >= SpoolerJobs::kStopped) return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return state;
  }

  // A job printed with lp that the filter holds.
  int HeldJob(const std::string& queue, const std::string& options) {
    const int job = Lp(queue, options);
    EXPECT_EQ(WaitHeldOrEnd(job), SpoolerJobs::kHeld) << CupsServer::Shared().ErrorLogTail(20);
    return job;
  }

  // What the print server received since `before`, waiting a little for it; "" when nothing.
  static std::string Received(const std::vector<fs::path>& before, int waitMs = 10000) {
    for (int waited = 0; waited <= waitMs; waited += 50) {
      for (const fs::path& path : CupsServer::Shared().ReceivedJobs()) {
        if (std::find(before.begin(), before.end(), path) == before.end()) return ReadFile(path);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  // `quill jobs --json`, parsed; each listed job by its id.
  static std::map<int, nlohmann::json> Listed(const std::string& args = "") {
    const Outcome listed = Shell(Quill("jobs --json " + args));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    std::map<int, nlohmann::json> jobs;
    const nlohmann::json parsed = nlohmann::json::parse(listed.out, nullptr, false);
    if (!parsed.is_array()) {
      ADD_FAILURE() << listed.out;
      return jobs;
    }
    for (const nlohmann::json& job : parsed) jobs[job["job"].get<int>()] = job;
    return jobs;
  }

  TempDir dir_;
  std::vector<int> jobs_;
};

// The list holds the user's jobs that a quill queue's filter held, each with the notes it waits
// for; a job its owner held, another user's job, and the jobs of another queue with -d, are not
// in it. The mark the list reads names the note, never the text the job came with.
TEST_F(HeldJobsTest, ListsTheUsersJobsThatWaitForNotes) {
  const int missing = HeldJob(kQueue, "-o KRStaple=TopLeft");
  const int refused = HeldJob(kQueue, "-o KRAccount=Custom.1 -o KRSecurePassword=Custom.975");
  const int elsewhere = HeldJob(kOtherQueue, "");
  const int own_hold = Lp(kQueue, "-H hold -o KRAccount=Custom.1");
  const int others = HeldJob(kQueue, "-U someoneelse");
  ASSERT_TRUE(missing > 0 && refused > 0 && elsewhere > 0 && own_hold > 0 && others > 0);

  std::map<int, nlohmann::json> jobs = Listed();
  ASSERT_EQ(jobs.count(missing), 1u);
  EXPECT_EQ(jobs[missing]["queue"], kQueue);
  EXPECT_EQ(jobs[missing]["title"], "held.ps");
  EXPECT_EQ(jobs[missing]["notes"],
            nlohmann::json::parse(
                R"([{"key": "KRAccount", "name": "Account Number", "refused": false}])"));
  EXPECT_NE(jobs[missing]["reason"].get<std::string>().find("Account Number"), std::string::npos);
  ASSERT_EQ(jobs.count(refused), 1u);
  EXPECT_EQ(
      jobs[refused]["notes"],
      nlohmann::json::parse(
          R"([{"key": "KRSecurePassword", "name": "Secure Print Password", "refused": true}])"));
  EXPECT_EQ(jobs[refused].dump().find("975"), std::string::npos) << jobs[refused].dump();
  EXPECT_EQ(jobs.count(elsewhere), 1u);
  EXPECT_EQ(jobs.count(own_hold), 0u) << "held by its owner, not by the filter";
  EXPECT_EQ(jobs.count(others), 0u) << "another user's job";

  jobs = Listed(std::string("-d ") + kOtherQueue);
  EXPECT_EQ(jobs.count(elsewhere), 1u);
  EXPECT_EQ(jobs.count(missing), 0u);

  const Outcome text = Shell(Quill(std::string("jobs list -d ") + kQueue));
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(std::string(kQueue) + "-" + std::to_string(missing) +
                          " held.ps: needs KRAccount (Account Number)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(
      text.out.find(
          std::string(kQueue) + "-" + std::to_string(refused) +
          " held.ps: needs KRSecurePassword (Secure Print Password; the text given is refused)\n"),
      std::string::npos)
      << text.out;

  // The mark: readable by every user in a folder they may enter but not list.
  struct stat folder {};
  struct stat mark {};
  ASSERT_EQ(stat(MarkOf(refused).parent_path().c_str(), &folder), 0);
  ASSERT_EQ(stat(MarkOf(refused).c_str(), &mark), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0711u);
  EXPECT_EQ(mark.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadFile(MarkOf(refused)).find("975"), std::string::npos);
}

// Release builds the ticket from the job's own options and the note, hands it to the filter and
// releases the job: the server gets the note in its place with the job's stapling, the job does
// not come back held, its mark is gone, and no attribute of the job holds the note's text.
TEST_F(HeldJobsTest, ReleaseGivesTheNoteInsideTheTicket) {
  CupsServer& server = CupsServer::Shared();
  const int job = HeldJob(kQueue, "-o KRStaple=TopLeft -o Duplex=DuplexNoTumble");
  ASSERT_TRUE(fs::exists(MarkOf(job)));
  const std::vector<fs::path> before = server.ReceivedJobs();

  const Outcome released =
      Shell(Quill("jobs release " + std::to_string(job) + " --note KRAccount=24680"));
  ASSERT_EQ(released.status, 0) << released.err;
  EXPECT_EQ(released.out + released.err, "");
  ASSERT_EQ(WaitForJobEnd(Printer(kQueue), job), SpoolerJobs::kCompleted)
      << server.ErrorLogTail(30);

  const std::string ps = Received(before);
  EXPECT_EQ(Count(ps, "%%KRAccount: (24680)"), 1u) << ps.substr(0, 3000);
  EXPECT_EQ(Count(ps, "/StapleLocation (TopLeft)"), 1u);
  EXPECT_EQ(ps.find("*CustomKRAccount"), std::string::npos);
  EXPECT_FALSE(fs::exists(MarkOf(job)));
  const std::map<std::string, std::string> attributes = JobAttributes(job);
  ASSERT_FALSE(attributes.empty());
  for (const auto& [name, value] : attributes) {
    EXPECT_EQ(value.find("24680"), std::string::npos) << name;
  }
}

// A PIN the filter refused is given again from a descriptor: the text the job came with leaves
// its attributes, the account number it came with stays, and the PIN reaches the server only
// enciphered.
TEST_F(HeldJobsTest, ReleaseReplacesARefusedPin) {
  CupsServer& server = CupsServer::Shared();
  const int job = HeldJob(kQueue, "-o KRAccount=Custom.777 -o KRSecurePassword=Custom.975");
  const std::vector<fs::path> before = server.ReceivedJobs();
  const std::string pin = dir_.Write("pin", std::string(kPin) + "\n");

  const Outcome released =
      Shell(Quill("jobs release " + std::string(kQueue) + "-" + std::to_string(job) +
                  " --note-fd KRSecurePassword=3 3<'" + pin + "'"));
  ASSERT_EQ(released.status, 0) << released.err;
  ASSERT_EQ(WaitForJobEnd(Printer(kQueue), job), SpoolerJobs::kCompleted)
      << server.ErrorLogTail(30);

  const std::string ps = Received(before);
  EXPECT_NE(ps.find("%%KRAccount: (777)"), std::string::npos) << ps.substr(0, 3000);
  EXPECT_NE(ps.find("KRSecurePassword"), std::string::npos);
  EXPECT_EQ(ps.find(kPin), std::string::npos) << "the PIN reached the server in clear";
  const std::map<std::string, std::string> attributes = JobAttributes(job);
  ASSERT_FALSE(attributes.empty());
  for (const auto& [name, value] : attributes) {
    EXPECT_EQ(value.find(kPin), std::string::npos) << name;
    EXPECT_EQ(value.find("975"), std::string::npos) << name;
  }
}

// A mark written before the job last started is an earlier job's: the list leaves the job out.
// Released without its note (by lp), the job is held again with a fresh mark and is listed again;
// marks untouched for kHeldMarkDays go then. Given the note, the filter prints the job and removes
// its mark.
TEST_F(HeldJobsTest, TheFilterKeepsTheMarkWhileTheJobIsHeld) {
  const int job = HeldJob(kQueue, "");
  ASSERT_TRUE(fs::exists(MarkOf(job)));
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(MarkOf(job), now - std::chrono::hours(1));
  const auto old = fs::last_write_time(MarkOf(job));
  EXPECT_EQ(Listed().count(job), 0u);
  // Marks of jobs that went while held, one just old enough to go.
  const fs::path stale = MarkOf(999998);
  const fs::path recent = MarkOf(999997);
  std::ofstream(stale) << "gone";
  std::ofstream(recent) << "gone";
  fs::last_write_time(stale, now - std::chrono::hours(24 * kHeldMarkDays + 1));
  fs::last_write_time(recent, now - std::chrono::hours(24 * kHeldMarkDays - 1));

  ASSERT_EQ(Shell("lp -i " + std::to_string(job) + " -H resume").status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(WaitHeldOrEnd(job), SpoolerJobs::kHeld);
  ASSERT_TRUE(fs::exists(MarkOf(job)));
  EXPECT_GT(fs::last_write_time(MarkOf(job)), old);
  EXPECT_EQ(Listed().count(job), 1u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(recent));
  fs::remove(recent);

  ASSERT_EQ(Shell("lp -i " + std::to_string(job) + " -o KRAccount=Custom.5 -H resume").status, 0);
  EXPECT_EQ(WaitForJobEnd(Printer(kQueue), job), SpoolerJobs::kCompleted);
  EXPECT_FALSE(fs::exists(MarkOf(job)));
}

TEST_F(HeldJobsTest, CancelCancelsTheHeldJob) {
  const int job = HeldJob(kQueue, "");
  const Outcome cancelled =
      Shell(Quill("jobs cancel " + std::string(kQueue) + "-" + std::to_string(job)));
  ASSERT_EQ(cancelled.status, 0) << cancelled.err;
  EXPECT_EQ(cancelled.out + cancelled.err, "");
  EXPECT_EQ(Printer(kQueue).JobState(job), SpoolerJobs::kCanceled);
  EXPECT_EQ(Listed().count(job), 0u);
}

// Every refusal: exit 2, one line "quill: ..." naming what is wrong (never the text given), and
// the job as it was: still held, nothing printed.
TEST_F(HeldJobsTest, BadInputIsRefusedWithOneLine) {
  CupsServer& server = CupsServer::Shared();
  const int held = HeldJob(kQueue, "-o KRStaple=TopLeft");
  const int others = HeldJob(kQueue, "-U someoneelse");
  const int pending = Lp(kStoppedQueue, "-o KRAccount=Custom.1");
  const int plain = Lp(kPlainQueue, "-H hold");
  const int cancelled = Lp(kQueue, "-H hold");
  cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, cancelled, 0);
  const int completed = Lp(kQueue, "-o KRAccount=Custom.1");
  ASSERT_EQ(WaitForJobEnd(Printer(kQueue), completed), SpoolerJobs::kCompleted);
  const std::vector<fs::path> before = server.ReceivedJobs();

  const std::string h = std::to_string(held);
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"jobs release abc --note KRAccount=1",
       "a job is named by its number (12) or as lp names it"},
      {"jobs release 0 --note KRAccount=1", "not \"0\""},
      {"jobs release --note KRAccount=1 -- -3", "not \"-3\""},
      {"jobs release 12x --note KRAccount=1", "not \"12x\""},
      {"jobs cancel office-", "not \"office-\""},
      {"jobs release " + h + " --note KRAccount=12ab",
       "value \"12ab\" for *KRAccount has the character \"a\""},
      {"jobs release " + h + " --note KRAccount=12345678901234567", "*KRAccount"},
      {"jobs release " + h + " --note \"$(printf 'KRAccount=12\\n34')\"", "control character"},
      {"jobs release " + h + " --note \"$(printf 'KRAccount=12\\r')\"", "control character"},
      {"jobs release " + h + " --note-fd KRAccount=7", "cannot read the job note KRAccount"},
      {"jobs release " + h + " --note KRNothing=1", "no option KRNothing on held-jobs"},
      {"jobs release " + h,
       "requires the job note *KRAccount (Account Number); give it with --note KRAccount=TEXT"},
      {"jobs release " + h + " --ask-note KRAccount", "--ask-note KRAccount needs a terminal"},
      {"jobs release " + std::to_string(others) + " --note KRAccount=1",
       "job " + std::to_string(others) + " is not yours"},
      {"jobs cancel " + std::to_string(others), "job " + std::to_string(others) + " is not yours"},
      {"jobs release " + std::to_string(pending) + " --note KRAccount=1",
       "is not held (it is pending)"},
      {"jobs release " + std::to_string(completed) + " --note KRAccount=1", "has completed"},
      {"jobs cancel " + std::to_string(cancelled), "was cancelled"},
      {"jobs release 999999 --note KRAccount=1", "there is no job 999999"},
      {"jobs release " + std::string(kOtherQueue) + "-" + h + " --note KRAccount=1",
       "there is no job " + std::string(kOtherQueue) + "-" + h},
      {"jobs release " + std::to_string(plain) + " --note KRAccount=1",
       "job " + std::to_string(plain) + " is on held-jobs-plain, which is not a quill queue"},
      {"jobs cancel " + std::to_string(plain), "which is not a quill queue"},
      {"jobs -d held-job", "no queue named held-job; did you mean held-jobs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome outcome = Shell(Quill(c.args));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("quill: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
  }
  EXPECT_EQ(Printer(kQueue).JobState(held), SpoolerJobs::kHeld);
  EXPECT_EQ(Printer(kQueue).JobState(others), SpoolerJobs::kHeld);
  EXPECT_EQ(Printer(kQueue).JobState(plain), SpoolerJobs::kHeld);
  EXPECT_EQ(Printer(kQueue).JobState(pending), SpoolerJobs::kPending);
  EXPECT_TRUE(Received(before, 300).empty());
  EXPECT_EQ(JobAttributes(held).count(CreatePostscriptDataFileKey()), 0u)
      << "a refused release left a ticket on the job";
}

// --- The readers of outside input ---------------------------------------------------------------

// An IPP message as the spooler sends it.
std::string Encode(ipp_t* ipp) {
  std::string bytes;
  const auto write = [](void* context, ipp_uchar_t* buffer, size_t size) -> ssize_t {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(buffer), size);
    return static_cast<ssize_t>(size);
  };
  ippSetState(ipp, IPP_STATE_IDLE);
  EXPECT_EQ(ippWriteIO(&bytes, write, 1, nullptr, ipp), IPP_STATE_DATA);
  ippDelete(ipp);
  return bytes;
}

TEST(SpoolerJobs, ReadsEachJobGroupOfAMessage) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ipp_t* ipp = ippNewResponse(request);
  ippDelete(request);
  ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 12);
  ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_HELD);
  ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
               "ipp://localhost:631/printers/office%20a");
  ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, "alice");
  ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, "report.ps");
  ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-processing", 1700000000);
  ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_NAME, "KRAccount", nullptr, "Custom.1,2");
  ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 2);
  ippAddBoolean(ipp, IPP_TAG_JOB, "KRMirror", 1);
  ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "finishings", 3);
  ippAddRange(ipp, IPP_TAG_JOB, "page-ranges", 1, 4);
  const char* sheets[] = {"none", "standard"};
  ippAddStrings(ipp, IPP_TAG_JOB, IPP_TAG_NAME, "job-sheets", 2, nullptr, sheets);
  ippAddOutOfBand(ipp, IPP_TAG_JOB, IPP_TAG_NOVALUE, "time-at-completed");
  ippAddSeparator(ipp);
  // A group without a job id is no job; a job that never ran has no processing time.
  ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, "orphan");
  ippAddSeparator(ipp);
  ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 13);
  ippAddOutOfBand(ipp, IPP_TAG_JOB, IPP_TAG_NOVALUE, "time-at-processing");

  const std::vector<SpoolerJob> jobs = SpoolerJobs::FromMessage(Encode(ipp));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, 12);
  EXPECT_EQ(jobs[0].state, SpoolerJobs::kHeld);
  EXPECT_EQ(jobs[0].queue, "office a");
  EXPECT_EQ(jobs[0].user, "alice");
  EXPECT_EQ(jobs[0].title, "report.ps");
  EXPECT_EQ(jobs[0].processedAt, 1700000000);
  const std::vector<std::pair<std::string, std::string>> options = {
      {"KRAccount", "Custom.1,2"}, {"copies", "2"},        {"KRMirror", "true"},
      {"finishings", "none"},      {"page-ranges", "1-4"}, {"job-sheets", "none,standard"}};
  EXPECT_EQ(jobs[0].options, options);
  EXPECT_EQ(jobs[1].id, 13);
  EXPECT_EQ(jobs[1].processedAt, 0);
  EXPECT_TRUE(jobs[1].user.empty());

  for (const std::string& bytes :
       {std::string(), std::string("\x02\x00", 2), std::string(9, '\xff')}) {
    EXPECT_TRUE(SpoolerJobs::FromMessage(bytes).empty());
  }
}

// The job's options go to the PPD as option text: every value comes back as it was, and no value
// can carry an option of its own.
TEST(SpoolerJobs, OptionTextGivesEveryValueBack) {
  const std::vector<std::pair<std::string, std::string>> options = {
      {"KRStaple", "TopLeft"},
      {"KRJobName", "it's a \"b\" \\ c"},
      {"job-name", "x' KRAccount='1"},
      {"KRMirror", ""},
      {"job-sheets", "{none} none"},
      {"bad name", "1"},
      {"bad=name", "1"},
      {"", "1"},
  };
  const std::string text = SpoolerJobs::OptionText(options);
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  EXPECT_EQ(count, 5) << text;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(options[i].first);
    const char* value = cupsGetOption(options[i].first.c_str(), count, parsed);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), options[i].second);
  }
  EXPECT_EQ(cupsGetOption("KRAccount", count, parsed), nullptr);
  cupsFreeOptions(count, parsed);
}

TEST(HeldJob, ReasonIsOneLineOfWholeCharacters) {
  const struct {
    std::string mark;
    std::string line;
  } cases[] = {
      {"the job waits for the job note Konto (KRAccount)",
       "the job waits for the job note Konto (KRAccount)"},
      {"a\nERROR: b\r\x7f\t", "a ERROR: b   "},
      {"Numéro \xe2\x82\xac", "Numéro \xe2\x82\xac"},
      {"cut \xe2\x82", "cut ??"},
      {"bad \xc0\xaf \xed\xa0\x80 \xf5\x80", "bad ?? ??? ??"},
      {std::string(3000, 'x'), std::string(kMaxHeldReason, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(HeldReasonLine(c.mark), c.line);
  }
}

TEST(HeldJob, ReadsAMarkNeverThroughALink) {
  const TempDir dir;
  const std::string folder = dir.path().string();
  dir.Write("7", "waits for\nKRAccount");
  const std::optional<HeldMark> mark = ReadHeldMark(folder, "7");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->reason, "waits for KRAccount");
  EXPECT_GT(mark->written, 0);

  fs::create_symlink(dir.path() / "7", dir.path() / "8");
  fs::create_directory(dir.path() / "9");
  const struct {
    const char* id;
    int error;
  } refused[] = {{"8", ELOOP}, {"9", EINVAL}, {"10", ENOENT}, {"../7", EINVAL}, {"", EINVAL}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.id);
    errno = 0;
    EXPECT_FALSE(ReadHeldMark(folder, c.id));
    EXPECT_EQ(errno, c.error);
  }
}

}  // namespace
}  // namespace quill::testing
