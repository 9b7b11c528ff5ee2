// Two-way commands while a large print job occupies the queue: `quill server-data`, `quill
// address`, `quill properties` and the panel's read answer with what the filter wrote before, say
// how old it is and which print job holds the refresh, and return while that job still occupies
// the queue; the refresh stays queued, so once the queue is free the next call shows what the
// filter wrote then. Without data from before the wait keeps its limits and ends naming the job.
//
// No test here times anything: each checks that the print job still occupies the queue after
// the command has answered, which it could not if the command had waited for its command job.
#include <cups/cups.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "SpoolerTestSupport.h"
#include "panel/SpoolerChannel.h"
#include "platform/PrintSession.h"
#include "server/SpoolerCommands.h"
#include "support/CupsServer.h"
#include "support/Run.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kJobProcessing = 5;  // IPP job-state

// The jobs of queue `queue` that have not ended, of every user.
int UnfinishedJobs(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(count, jobs);
  return count;
}

// Waits (at most a minute) until `done` holds; whether it does.
template <typename Condition>
bool WaitFor(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A large print job that occupies queue `queue`: its print server has gone away, so the job's
// backend keeps trying to reach it, and cupsd runs nothing of the queue after it. Free() (or the
// end of the object) brings the print server back and cancels the job, and waits until the jobs
// queued behind it have run.
class OccupiedQueue {
 public:
  explicit OccupiedQueue(const std::string& queue) : queue_(queue) {
    server_.StopPrintServer();
    TempDir dir;
    const std::string document = (dir.path() / "large.ps").string();
    {
      std::string page = "%!PS\n";
      page.resize(4 << 20, '%');  // 4 MiB, the size of a long scanned document
      std::ofstream(document, std::ios::binary) << page << "\nshowpage\n";
    }
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("raw", "true", 0, &options);
    job_ = cupsPrintFile(queue_.c_str(), document.c_str(), "large print job", count, options);
    cupsFreeOptions(count, options);
    if (job_ <= 0) {
      ADD_FAILURE() << "cannot print: " << cupsLastErrorString();
      return;
    }
    const Printer printer(queue_);
    EXPECT_TRUE(WaitFor([&] { return printer.JobState(job_) == kJobProcessing; }))
        << "the print job does not occupy the queue\n"
        << server_.ErrorLogTail();
  }
  ~OccupiedQueue() { Free(); }
  OccupiedQueue(const OccupiedQueue&) = delete;
  OccupiedQueue& operator=(const OccupiedQueue&) = delete;

  [[nodiscard]] int job() const { return job_; }
  // Whether the print job still occupies the queue.
  [[nodiscard]] bool Occupies() const { return Printer(queue_).JobState(job_) == kJobProcessing; }

  void Free() {
    server_.StartPrintServer();
    if (job_ <= 0) return;
    EXPECT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, 0), IPP_STATUS_OK)
        << cupsLastErrorString();
    job_ = 0;
    EXPECT_TRUE(WaitFor([&] { return UnfinishedJobs(queue_) == 0; }))
        << "the commands queued behind the print job did not run\n"
        << server_.ErrorLogTail();
  }

 private:
  CupsServer& server_ = CupsServer::Shared();
  std::string queue_;
  int job_ = 0;
};

// Sets the modification time of `path` to `seconds` ago.
void MakeOlder(const fs::path& path, int seconds) {
  const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class BusyQueue : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv(SpoolerWaits::kScaleVariable); }

  CupsServer& server_ = CupsServer::Shared();
};

TEST_F(BusyQueue, TwoWayCommandsAnswerWithDataFromBeforeWhileALargeJobOccupiesTheQueue) {
  const std::string queue = "busy";
  const Printer printer = SharedQueue(queue);
  const fs::path data_file = server_.BidiDir() / (queue + ".bididata");

  // On a free queue: fresh data, and a stored record.
  const RunResult fresh = RunQuill({"server-data", queue});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_THAT(fresh.err, Not(HasSubstr("by the filter")));
  ASSERT_EQ(RunQuill({"address", queue, "--set", "10.0.0.1", "--two-way", "off"}).status, 0);
  MakeOlder(data_file, 180);
  const fs::file_time_type written = fs::last_write_time(data_file);

  {
    OccupiedQueue occupied(queue);
    ASSERT_GT(occupied.job(), 0);
    const std::string held =
        "(the queue is busy with print job " + std::to_string(occupied.job()) + ")";

    const RunResult data = RunQuill({"server-data", queue});
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(data.status, 0) << data.err;
    EXPECT_EQ(data.out, fresh.out);
    EXPECT_THAT(data.err, HasSubstr("quill: two-way data written 3 min ago by the filter; "
                                    "refreshing in the background " +
                                    held));

    const RunResult json = RunQuill({"server-data", queue, "--json"});
    EXPECT_TRUE(occupied.Occupies());
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json sections = nlohmann::json::parse(json.out);
    ASSERT_FALSE(sections.empty());
    for (const auto& section : sections) EXPECT_GE(section.value("age_seconds", 0), 180) << section;

    // A change waits behind the job; the record the filter stored is what is shown meanwhile.
    const RunResult set = RunQuill({"address", queue, "--set", "10.0.0.2", "--two-way", "off"});
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_THAT(set.out, HasSubstr("Address: 10.0.0.1\n"));
    EXPECT_THAT(set.err, HasSubstr("record stored "));
    EXPECT_THAT(set.err,
                HasSubstr(" ago by the filter; the change is stored in the background " + held));
    const RunResult read = RunQuill({"address", queue, "--json"});
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(nlohmann::json::parse(read.out).value("address", ""), "10.0.0.1");
    EXPECT_TRUE(nlohmann::json::parse(read.out).contains("age_seconds")) << read.out;
    EXPECT_THAT(read.err, HasSubstr("a change sent earlier is stored in the background " + held));

    // The module gets the data from before.
    const RunResult properties = RunQuill({"properties", queue, "--json"});
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(properties.status, 0) << properties.err;
    const nlohmann::json ran = nlohmann::json::parse(properties.out);
    EXPECT_TRUE(ran.value("ran", false)) << properties.out;
    EXPECT_FALSE(ran.contains("note")) << properties.out;
    EXPECT_GE(ran.value("age_seconds", 0), 180) << properties.out;
    EXPECT_THAT(properties.err, HasSubstr("two-way data written 3 min ago by the filter"));

    // The panel's read: at once, with the same notice, its refresh queued too.
    PrintSession::Current().SetCurrentPrinter(printer);
    const std::string ppd = printer.CopyPPD();
    SpoolerChannel channel;
    channel.SetQueueName(queue);
    channel.SetSessionPPDPath(ppd);
    const SpoolerChannel::LaunchResult launch = channel.launchFullProperties();
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(launch.action, SpoolerChannel::kActionOpen);
    EXPECT_GE(launch.dataAge, 180);
    EXPECT_THAT(launch.dataNotice, HasSubstr("refreshing in the background " + held));
    EXPECT_GT(channel.LastCommandJob(), occupied.job());
    fs::remove(ppd);
    PrintSession::Reset();

    occupied.Free();
  }

  // The refreshes that waited behind the job have run: the next calls show what they wrote.
  EXPECT_GT(fs::last_write_time(data_file), written);
  const RunResult later = RunQuill({"server-data", queue, "--section", "TonerInfo"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_THAT(fresh.out, HasSubstr(later.out));
  EXPECT_THAT(later.err, Not(HasSubstr("by the filter")));
  const RunResult address = RunQuill({"address", queue});
  EXPECT_EQ(address.status, 0) << address.err;
  EXPECT_THAT(address.out, HasSubstr("Address: 10.0.0.2\n"));
  EXPECT_EQ(address.err, "");
}

TEST_F(BusyQueue, WithoutDataFromBeforeTheWaitKeepsItsLimitsAndNamesThePrintJob) {
  const std::string queue = "busyfirst";  // no two-way data and no record yet
  const Printer printer = SharedQueue(queue);
  const fs::path data_file = server_.BidiDir() / (queue + ".bididata");
  fs::remove(data_file);
  // The waits' limits, with their sleeps 50 times shorter.
  setenv(SpoolerWaits::kScaleVariable, "0.02", 1);
  {
    OccupiedQueue occupied(queue);
    ASSERT_GT(occupied.job(), 0);
    const std::string held = "the queue is busy with print job " + std::to_string(occupied.job());

    const RunResult data = RunQuill({"server-data", queue});
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(data.status, 1);
    EXPECT_THAT(data.err, HasSubstr("quill: " + held +
                                    "; there is no two-way data yet: the filter "
                                    "writes it when command job "));

    const RunResult set = RunQuill({"address", queue, "--set", "10.0.0.3", "--two-way", "off"});
    EXPECT_TRUE(occupied.Occupies());
    EXPECT_EQ(set.status, 1);
    EXPECT_THAT(set.err, HasSubstr("quill: " + held + "; no record is stored for " + queue +
                                   " yet: the filter stores it when command job "));
    occupied.Free();
  }
  unsetenv(SpoolerWaits::kScaleVariable);
  // What waited has run.
  EXPECT_TRUE(fs::exists(data_file));
  const RunResult address = RunQuill({"address", queue});
  EXPECT_EQ(address.status, 0) << address.err;
  EXPECT_THAT(address.out, HasSubstr("Address: 10.0.0.3\n"));
}

}  // namespace
}  // namespace quill::testing
