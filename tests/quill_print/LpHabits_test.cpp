// quill print as lp users type it, on the private CUPS server: the default destination, standard
// input, CUPS' standard options, keys and values in any case or by their labels, and the one-line
// messages of the usual mistakes.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Printer.h"
#include "support/CupsServer.h"
#include "support/JobAttributes.h"
#include "support/OnePageDocument.h"
#include "support/Run.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kQueue[] = "lphabits";

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so a stream a
// run never wrote to reads as "".
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The job id of lp's "request id is QUEUE-N (1 file(s))" line; 0 when there is none.
int JobIdOf(const std::string& out) {
  const std::string prefix = std::string("request id is ") + kQueue + "-";
  // rfind at position 0 matches only at the very start, so output that begins any other way, such
  // as an error line, gives 0.
  if (out.rfind(prefix, 0) != 0) return 0;
  // atoi stops at the first non-digit, so "request id is lphabits-17 (1 file(s))" yields 17.
  return std::atoi(out.c_str() + prefix.size());
}

class LpHabits : public ::testing::Test {
 protected:
  // The queue is added only when missing, so every case and test reuses one queue on the shared
  // server, while each test gets its own TempDir and page.
  void SetUp() override {
    if (!Printer(kQueue).Exists()) {
      std::string error;
      ASSERT_TRUE(CupsServer::Shared().AddQueue(kQueue, ExamplePath("QuillSample.ppd"), &error))
          << error;
    }
    page_ = dir_.Write("page.ps", OnePageDocument("lp habits"));
    // The user's lpoptions and saved settings live in folders of the test's own, and no
    // destination comes from the environment unless a case sets one.
    home_ = std::make_unique<ScopedEnv>("HOME", dir_.path().string());
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    // A nullopt value is what keeps PRINTER and LPDEST out of the environment, so a case without
    // -d finds a queue only through lpoptions or its own printerEnv.
    printer_ = std::make_unique<ScopedEnv>("PRINTER", std::nullopt);
    lpdest_ = std::make_unique<ScopedEnv>("LPDEST", std::nullopt);
  }

  // Runs quill through the shell, so that a case can give standard input.
  RunResult Quill(const std::string& args, const std::string& input = "/dev/null") {
    const std::string out = (dir_.path() / "out").string();
    const std::string err = (dir_.path() / "err").string();
    // Nothing is quoted, so the shell splits the arguments. That is why cases quote values such as
    // 'job-priority=80 page-ranges=1 number-up=2' themselves, and a path with spaces would break.
    const std::string command = std::string(QUILL_CLI_PATH) + " " + args + " <" + input + " >" +
                                out + " 2>" + err;
    const int status = std::system(command.c_str());
    // system returns a wait status, not an exit code. A run ended by a signal becomes -1, and out
    // and err are truncated by each run's redirections.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  }

  TempDir dir_;
  std::string page_;
  // These members are declared after dir_ and so are destroyed before it, which restores the
  // environment before the temporary folder goes away.
  std::unique_ptr<ScopedEnv> home_, config_, printer_, lpdest_;
};

TEST_F(LpHabits, JobsCarryWhatLpWouldSend) {
  struct Case {
    const char* what;
    std::string args;  // after "print"; PAGE stands for the document
    bool fromInput;    // the document on standard input
    std::map<std::string, std::string> expected;  // job attributes
    // The null defaults let cases omit the last two fields.
    const char* printerEnv = nullptr;
    const char* lpoptions = nullptr;  // the user's ~/.cups/lpoptions
  };
  // Cases without printerEnv or lpoptions must name the queue with -d, because SetUp unset PRINTER
  // and LPDEST.
  const std::vector<Case> cases = {
      {"the default of lpoptions -d", "PAGE", false, {{"job-name", "page.ps"}}, nullptr,
       "Default lphabits\n"},
      {"$PRINTER", "PAGE", false, {{"job-name", "page.ps"}}, "lphabits"},
      {"standard input without a file", "-d lphabits", true, {{"job-name", "(stdin)"}}},
      {"standard input as -, with a title", "-d lphabits -t Minutes -", true,
       {{"job-name", "Minutes"}}},
      {"sides and media stand for the PPD's options",
       "-d lphabits -o sides=two-sided-short-edge -o media=iso_a3_297x420mm PAGE", false,
       {{"Duplex", "DuplexTumble"}, {"PageSize", "A3"}}},
      {"standard job options and lp's flags",
       "-d lphabits -o 'job-priority=80 page-ranges=1 number-up=2' -n 2 PAGE", false,
       {{"job-priority", "80"}, {"page-ranges", "1-1"}, {"number-up", "2"}, {"copies", "2"}}},
      {"-q and -H hold", "-d lphabits -q 70 -H hold PAGE", false,
       {{"job-priority", "70"}, {"job-state", "pending-held"}}},
      {"keys and values in any case, values by their labels",
       "-d lphabits -o duplex=\"'long-edge binding'\" -o krcolormode=GREYSCALE -o KRMirror=on "
       "PAGE",
       false, {{"Duplex", "DuplexNoTumble"}, {"KRColorMode", "Gray"}, {"KRMirror", "true"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The PRINTER override lasts one iteration, and the fixture's unset state returns when it is
    // destroyed.
    ScopedEnv printer("PRINTER", c.printerEnv ? std::optional<std::string>(c.printerEnv)
                                              : std::nullopt);
    // This clears the previous case's lpoptions, so the "Default lphabits" line cannot leak into
    // later cases.
    fs::remove_all(dir_.path() / ".cups");
    if (c.lpoptions != nullptr) {
      fs::create_directories(dir_.path() / ".cups");
      std::ofstream(dir_.path() / ".cups/lpoptions") << c.lpoptions;
    }
    std::string args = c.args;
    // Only the first PAGE is replaced; 4 is its length.
    if (const size_t at = args.find("PAGE"); at != std::string::npos) args.replace(at, 4, page_);
    const RunResult run =
        Quill("print --note KRAccount=1234 " + args, c.fromInput ? page_ : "/dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    const int job = JobIdOf(run.out);
    ASSERT_GT(job, 0) << run.out;
    const std::map<std::string, std::string> attributes = JobAttributes(job);
    for (const auto& [name, value] : c.expected) {
      const auto found = attributes.find(name);
      // An absent attribute compares as "(none)", so the failure names the missing attribute
      // instead of reading past the end of the map.
      EXPECT_EQ(found == attributes.end() ? "(none)" : found->second, value) << name;
    }
    // No note's text is a job attribute.
    for (const auto& [name, value] : attributes) EXPECT_EQ(value.find("1234"), std::string::npos) << name;
    // A held job never prints and would stay in the queue, so only held jobs are cancelled.
    if (attributes.count("job-state") && attributes.at("job-state") == "pending-held") {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, kQueue, job, 0);
    }
  }
}

// A document on standard input reaches the print server whole, with the ticket's pieces.
TEST_F(LpHabits, StandardInputReachesThePrintServer) {
  const std::string document = dir_.Write("stdin.ps", OnePageDocument("read from standard input"));
  const RunResult run = Quill("print -d lphabits --note KRAccount=4711", document);
  ASSERT_EQ(run.status, 0) << run.err;
  // Jobs of other tests may arrive meanwhile: the one wanted holds the document's text.
  std::string received;
  // 1200 rounds of 50 ms give about a minute. ReceivedJobs lists every job the server received,
  // including other tests' jobs, so each round rereads them all and picks the one with this
  // document's text.
  for (int i = 0; i < 1200 && received.empty(); ++i) {
    for (const fs::path& path : CupsServer::Shared().ReceivedJobs()) {
      const std::string job = ReadAll(path);
      if (job.find("(read from standard input)") != std::string::npos) received = job;
    }
    if (received.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(received.empty()) << "the print server received nothing";
  // The note's text is expected inside the job's data, even though no job attribute may hold it.
  EXPECT_NE(received.find("%%KRAccount: (4711)"), std::string::npos);
}

TEST_F(LpHabits, MistakesGiveOneLineAndPrintNothing) {
  struct Case {
    std::string args;  // after "print --note KRAccount=1234"; PAGE stands for the document
    std::string line;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"-d lphabits -o duplx=None PAGE",
       "quill: no option duplx on lphabits; did you mean Duplex?\n"},
      {"-d lphabits -o Duplex=DuplexTumbel PAGE",
       "quill: no choice DuplexTumbel for Duplex on lphabits; did you mean DuplexTumble? "
       "(choices: None, DuplexNoTumble, DuplexTumble)\n"},
      {"-d lphabits -o sides=both PAGE",
       "quill: value \"both\" for sides is not one-sided, two-sided-long-edge or "
       "two-sided-short-edge\n"},
      {"-d lphabits -q 200 PAGE",
       "quill: value \"200\" for job-priority is not a number from 1 to 100\n"},
      {"-d lphabits -P 3-1 PAGE",
       "quill: value \"3-1\" for page-ranges is not a list of pages such as 1-4,7,10-\n"},
      {"-d lphabits -H restart PAGE",
       "quill: -H restart restarts a queued job; quill print has none\n"},
      {"-d lphabits -o KRAccount=1 PAGE",
       "quill: KRAccount is a job note: give it with --note KRAccount=TEXT\n"},
      {"-d lphabtis PAGE", "quill: no queue named lphabtis; did you mean lphabits?\n"},
      {"-d lphabits --json PAGE", "quill: --json goes with --dry-run\n"},
      {"-d lphabits - -", "quill: standard input can be printed only once\n"},
      {"-d lphabits", "quill: nothing to print: standard input is empty\n"},
      {"PAGE",
       "quill: no default queue: give one with -d QUEUE, or make one the default with "
       "lpoptions -d QUEUE\n"},
  };
  cups_job_t* jobs = nullptr;
  // Only the number of the queue's jobs in every state is compared, so a mistake that submitted a
  // job would raise "after" above "before".
  const int before = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(before, jobs);
  for (const Case& c : cases) {
    std::string args = c.args;
    // Cases without PAGE test missing or doubled standard input; Quill redirects /dev/null, which
    // is empty.
    if (const size_t at = args.find("PAGE"); at != std::string::npos) args.replace(at, 4, page_);
    const RunResult run = Quill("print --note KRAccount=1234 " + args);
    // Exit status 2 marks every refusal here, and standard error must be exactly the one line with
    // its newline.
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.err, c.line) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
  }
  const int after = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(after, jobs);
  EXPECT_EQ(after, before);
}

// --dry-run says in one line each what would be sent, the notes' texts nowhere; --json the same
// for scripts.
TEST_F(LpHabits, DryRunIsReadable) {
  // Two notes are given, yet neither text may appear: a dry run shows only that a note exists and
  // the ticket's features.
  const RunResult run = Quill("print -d lphabits --dry-run --note KRAccount=98765 "
                              "--note KRJobName=Quarterly --watermark 1 "
                              "-o sides=two-sided-long-edge " +
                              page_);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line : {"queue: lphabits\n", "option: Duplex=DuplexNoTumble\n",
                           "watermark: 1 CONFIDENTIAL\n", "copies: 1\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_NE(run.out.find("note: KRAccount ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ticket: feature: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("98765"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Quarterly"), std::string::npos) << run.out;

  const RunResult json = Quill("print -d lphabits --dry-run --json --note KRAccount=98765 " + page_);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"queue\": \"lphabits\""), std::string::npos) << json.out;
  // 5 is the length of "98765". The JSON report gives a note's character count instead of its
  // text.
  EXPECT_NE(json.out.find("\"characters\": 5"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("98765"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace quill::testing
