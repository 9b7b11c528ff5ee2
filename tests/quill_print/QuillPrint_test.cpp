// quill print on the private CUPS server: where the choices come from, what a job carries, and
// the refusals that leave nothing behind.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/KRTJobTicket.h"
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

constexpr char kQueue[] = "printcli";
const std::string kPage = OnePageDocument("quill print");

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class QuillPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    CupsServer& server = CupsServer::Shared();
    if (!Printer(kQueue).Exists()) {
      std::string error;
      ASSERT_TRUE(server.AddQueue(kQueue, ExamplePath("QuillSample.ppd"), &error)) << error;
    }
    page_ = dir_.Write("page.ps", kPage);
    // The user's saved settings and lpoptions live in folders of the test's own.
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    home_ = std::make_unique<ScopedEnv>("HOME", dir_.path().string());
  }

  // Job ids of the queue, every state.
  static std::vector<int> Jobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(jobs[i].id);
    cupsFreeJobs(count, jobs);
    return ids;
  }

  // The job options that a dry run lists (--json), as KEY=VALUE lines.
  static std::vector<std::string> DryRunOptions(const RunResult& run) {
    std::vector<std::string> lines;
    const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    if (!report.is_object()) return lines;
    for (const auto& option : report["options"]) {
      lines.push_back(option["name"].get<std::string>() + "=" + option["value"].get<std::string>());
    }
    return lines;
  }

  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TempDir dir_;
  std::string page_;
  std::unique_ptr<ScopedEnv> config_;
  std::unique_ptr<ScopedEnv> home_;
};

TEST_F(QuillPrint, ChoicesComeFromLpoptionsThenSavedSettingsThenTheCommandLine) {
  const std::vector<int> before = Jobs();
  // The user's lpoptions defaults for the queue.
  fs::create_directories(dir_.path() / ".cups");
  std::ofstream(dir_.path() / ".cups/lpoptions")
      << "Dest " << kQueue << " Duplex=DuplexNoTumble KRColorMode=Gray\n";
  RunResult run = RunQuill({"print", "-d", kQueue, "--dry-run", "--json", "--note", "KRAccount=4711", page_});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> options = DryRunOptions(run);
  EXPECT_TRUE(Has(options, "Duplex=DuplexNoTumble"));
  EXPECT_TRUE(Has(options, "KRColorMode=Gray"));
  EXPECT_NE(run.out.find("\"ticket\""), std::string::npos);
  // The ticket's key names a ticket under the cache folder; job notes never become job options.
  EXPECT_TRUE(std::any_of(options.begin(), options.end(), [](const std::string& line) {
    return line.rfind("KRT.PSData.", 0) == 0 &&
           line.find("=/Library/Caches/KRT/Quill.temp") != std::string::npos;
  }));
  for (const std::string& line : options) EXPECT_EQ(line.find("4711"), std::string::npos) << line;
  // A dry run sends nothing at all.
  EXPECT_EQ(Jobs(), before);

  // The settings saved for the queue (the last choices of the dialog) come next.
  RunResult saved = RunQuill({"settings", kQueue, "--set", "Duplex=DuplexTumble", "--save"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::vector<int> saved_jobs = Jobs();
  run = RunQuill({"print", "-d", kQueue, "--dry-run", "--json", "--note", "KRAccount=4711", page_});
  ASSERT_EQ(run.status, 0) << run.err;
  options = DryRunOptions(run);
  EXPECT_TRUE(Has(options, "Duplex=DuplexTumble"));
  EXPECT_TRUE(Has(options, "KRColorMode=Color"));

  // Then the command line, several options in one -o as lp takes them.
  run = RunQuill({"print", "-d", kQueue, "--dry-run", "--json", "-o", "Duplex=None KRColorMode=Gray",
                  "--note", "KRAccount=4711", page_});
  ASSERT_EQ(run.status, 0) << run.err;
  options = DryRunOptions(run);
  EXPECT_TRUE(Has(options, "Duplex=None"));
  EXPECT_TRUE(Has(options, "KRColorMode=Gray"));
  EXPECT_EQ(Jobs(), saved_jobs);
}

TEST_F(QuillPrint, SubmitsTheJobWithItsOptionsAndTicket) {
  const std::size_t received = CupsServer::Shared().ReceivedJobs().size();
  RunResult run = RunQuill({"print", "-d", kQueue, "-o", "*Duplex=DuplexTumble", "--note",
                            "KRAccount=4711", "-t", "Quarterly", "-n", "2", page_});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string prefix = std::string("request id is ") + kQueue + "-";
  ASSERT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
  EXPECT_NE(run.out.find(" (1 file(s))\n"), std::string::npos);
  const int job = std::atoi(run.out.c_str() + prefix.size());
  ASSERT_GT(job, 0);

  // The job carries its title, copies, the option values and the ticket's key as its attributes.
  const std::map<std::string, std::string> attributes = JobAttributes(job);
  ASSERT_FALSE(attributes.empty()) << cupsLastErrorString();
  const auto value = [&attributes](const std::string& name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(value("job-name"), "Quarterly");
  EXPECT_EQ(value("copies"), "2");
  EXPECT_EQ(value("job-originating-user-name"), cupsUser());
  EXPECT_EQ(value("Duplex"), "DuplexTumble");
  EXPECT_EQ(attributes.count("KRAccount"), 0u);
  EXPECT_TRUE(std::any_of(attributes.begin(), attributes.end(), [](const auto& attribute) {
    return attribute.first.rfind("KRT.PSData.", 0) == 0;
  }));

  // The print server gets the document.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CupsServer::Shared().ReceivedJobs().size() == received &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(CupsServer::Shared().ReceivedJobs().size(), received);
}

// Several files go out as jobs of their own, each with its own ticket, and each arrives with the
// ticket's pieces in place.
TEST_F(QuillPrint, EachFileIsAJobWithItsOwnTicket) {
  const std::string second = dir_.Write("second.ps", kPage);
  const std::size_t received = CupsServer::Shared().ReceivedJobs().size();
  RunResult run =
      RunQuill({"print", "-d", kQueue, "--note", "KRAccount=4711", page_, second});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (CupsServer::Shared().ReceivedJobs().size() < received + 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<fs::path> jobs = CupsServer::Shared().ReceivedJobs();
  ASSERT_EQ(jobs.size(), received + 2);
  std::sort(jobs.begin(), jobs.end(), [](const fs::path& a, const fs::path& b) {
    return fs::last_write_time(a) < fs::last_write_time(b);
  });
  for (std::size_t i = received; i < jobs.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last bytes may be on the way
    std::ifstream in(jobs[i], std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    for (std::size_t at = job.find("%%KRTDriver\n"); at != std::string::npos;
         at = job.find("%%KRTDriver\n", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << jobs[i];
    EXPECT_NE(job.find("%%KRAccount: (4711)"), std::string::npos) << jobs[i];
  }
}

TEST_F(QuillPrint, RefusesBadInputWithOneLineAndSubmitsNothing) {
  const std::string empty = dir_.Write("empty.ps", "");
  const std::string text = dir_.Write("notes.txt", "just some text\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;  // part of the one line on standard error
  };
  const std::vector<Case> cases = {
      {"options in conflict",
       {"-o", "Duplex=DuplexTumble", "-o", "PageSize=SRA3"},
       "*PageSize=SRA3 is not allowed with *Duplex=DuplexTumble"},
      {"no finisher, yet stapling",
       {"-o", "KRFinisher=None", "-o", "KRStaple=TopLeft"},
       "*KRFinisher=None is not allowed with *KRStaple=TopLeft"},
      {"an unknown option", {"-o", "Stapling=Yes"}, "no option Stapling on printcli"},
      {"a choice the option lacks",
       {"-o", "Duplex=Sideways"},
       "no choice Sideways for Duplex on printcli"},
      {"a line end in a value", {"-o", "Duplex=None\nKRPunch=4Hole"}, "control character"},
      {"a job note given as an option", {"-o", "KRAccount=4711"}, "is a job note"},
      {"a line end in a job note", {"--note", "KRJobName=a\nb"}, "control character"},
      {"a watermark the queue lacks", {"--watermark", "19"}, "no watermark 19"},
      {"a PIN shorter than its minimum", {"--note", "KRSecurePassword=12"}, "shorter than 4"},
      {"a note to ask for without a terminal", {"--ask-note", "KRSecurePassword"}, "needs a terminal"},
      {"a descriptor that is no number", {"--note-fd", "KRSecurePassword=x"}, "file descriptor number"},
      {"a descriptor that is not open", {"--note-fd", "KRJobName=9"}, "cannot read the job note"},
  };
  const std::vector<int> before = Jobs();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"print", "-d", kQueue, "--note", "KRAccount=4711"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(page_);
    RunResult run = RunQuill(args);
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
  }
  // Files and queues.
  const std::vector<std::pair<std::vector<std::string>, const char*>> targets = {
      {{"print", "-d", kQueue, "--note", "KRAccount=4711", empty}, "is empty"},
      {{"print", "-d", kQueue, "--note", "KRAccount=4711", text}, "neither PostScript nor PDF"},
      {{"print", "-d", kQueue, "--note", "KRAccount=4711", (dir_.path() / "none.ps").string()},
       "cannot read"},
      {{"print", "-d", "noqueue", "--note", "KRAccount=4711", page_}, "no queue named noqueue"},
      // The account number is required and no terminal is there to ask for it.
      {{"print", "-d", kQueue, page_}, "--note KRAccount=TEXT"},
  };
  for (const auto& [args, message] : targets) {
    RunResult run = RunQuill(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  EXPECT_EQ(Jobs(), before);
}

// A note read from a descriptor never stands on the command line; its first line is the text.
TEST_F(QuillPrint, ReadsANoteFromADescriptor) {
  const std::string name = dir_.Write("name.txt", "Quarterly\nsecond line\n");
  const std::string out = (dir_.path() / "dry.txt").string();
  const std::string command = std::string(QUILL_CLI_PATH) + " print -d " + kQueue +
                              " --note KRAccount=4711 --note-fd KRJobName=3 --dry-run --json " +
                              page_ + " 3<" + name + " >" + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  const nlohmann::json report = nlohmann::json::parse(ReadAll(out), nullptr, false);
  ASSERT_TRUE(report.is_object()) << ReadAll(out);
  bool found = false;
  for (const auto& note : report["notes"]) {
    if (note["key"] == "KRJobName") found = note["characters"] == 9;
  }
  EXPECT_TRUE(found) << report.dump(2);
  // The ticket holds the note, its text masked in what a dry run shows.
  EXPECT_NE(report.dump().find("*KRJobName ****"), std::string::npos) << report.dump(2);
}

TEST_F(QuillPrint, SaysSoWhenTheSpoolerIsNotRunning) {
  // A loopback port where no spooler listens.
  ScopedEnv server("CUPS_SERVER", "127.0.0.1:9");
  RunResult run = RunQuill({"print", "-d", kQueue, "--note", "KRAccount=4711", page_});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot reach the print spooler at "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quill::testing
