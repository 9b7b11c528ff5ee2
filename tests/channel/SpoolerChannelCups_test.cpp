// The panel's side of the spooler channel against the real parts: a private cupsd whose queues
// were set up by `quill queue add`, the filter that cupsd runs as lp, and ippeveprinter as the
// print server. The preference list, the pop-up job-note record, the command-job wait and the
// quill commands server-data, blocks and address.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "connection/KRTMeridiaPrinterPList.h"
#include "foundation/ProcessGlobals.h"
#include "panel/SpoolerChannel.h"
#include "platform/Alert.h"
#include "platform/Log.h"
#include "platform/PrintSession.h"
#include "platform/Printer.h"
#include "platform/SystemInfo.h"
#include "ppddata/KRPDEData.h"
#include "ppddata/OpenStepPlist.h"
#include "ppddata/PPDDataBlockWriter.h"
#include "server/CPPDMsgHdlr.h"
#include "server/SpoolerCommands.h"
#include "support/CupsServer.h"

#ifndef QUILL_CLI_PATH
// Falls back to the shared server's path of the quill tool when the build supplies none.
#define QUILL_CLI_PATH quill::testing::CupsServer::QuillPath()
#endif
#include "support/Run.h"
#include "support/TempDir.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A queue of the shared private cupsd with the sample PPD, set up through `quill queue add`.
Printer Queue(const std::string& name, const std::string& uri = "") {
  CupsServer& server = CupsServer::Shared();
  Printer printer(name);
  // The queue is added only when it does not exist yet, so a test that reuses a name gets the
  // queue, and its stored blocks, left by an earlier test.
  if (!printer.Exists()) {
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failure is recorded and the Printer is still returned.
    EXPECT_TRUE(server.AddQueue(name, ExamplePath("QuillSample.ppd"), &error, uri)) << error;
  }
  return printer;
}

// Block `name` (without "KR") in a fresh copy of the queue's PPD.
std::string Block(const Printer& printer, const std::string& name) {
  const std::string copy = printer.CopyPPD();
  std::string data = CPPDMsgHdlr(name, copy).GetCStringData();
  // The copy is removed once its block is read, so the polling loops below leave no files behind.
  unlink(copy.c_str());
  return data;
}

int WaitForJob(const Printer& printer, int jobId) {
  // Up to 3000 rounds of 20 ms, about 60 s. IPP states 6 and above are the end states (stopped,
  // canceled, aborted, completed); 0 means the wait ran out.
  for (int i = 0; i < 3000; ++i) {
    int state = printer.JobState(jobId);
    if (state >= 6) return state;
    usleep(20000);
  }
  return 0;
}

class ChannelOnCups : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process-wide state is reset so that each test starts clean. The factor 0.05 turns
    // isJobComple's 100 ms rounds into 5 ms.
    ResetProcessGlobals();
    SystemInfo::Reset();
    PrintSession::Reset();
    SpoolerWaits::SetTimeScale(0.05);
    SetAlertPresenter(&alerts_);
  }
  void TearDown() override {
    SetAlertPresenter(nullptr);
    SpoolerWaits::ResetTimeScale();
    PrintSession::Reset();
    SystemInfo::Reset();
    ResetProcessGlobals();
    // Restarts cupsd if a test stopped it, so that later tests on the shared server still have a
    // spooler even after a failed assertion.
    if (!server_.CupsRunning()) server_.StartCups();
  }
  CupsServer& server_ = CupsServer::Shared();
  // Answers each alert with the default button and records it, so a test can count the alerts that
  // would be shown.
  HeadlessAlertPresenter alerts_{AlertButton::kDefault};
};

TEST_F(ChannelOnCups, PreferenceListSurvivesSaveAndLoadThroughItsBlock) {
  Printer printer = Queue("prefs");
  PrintSession::Current().SetCurrentPrinter(printer);
  SystemInfo::SetVersion({10, 14});  // the save waits for its command job before 10.15
  {
    KRTMeridiaPrinterPList list;
    ASSERT_TRUE(list.SourceReadable()) << list.ErrorText();
    list.Add("prefs", "10.1.2.3", true);
    list.Add("other", "server.example", false);
    // The non-ASCII bytes check that the block keeps text byte for byte through the round trip.
    ASSERT_TRUE(list.AddDataBlob("prefs", 1, {"watermark \xC3\xA9", "prefs"}));
    ASSERT_TRUE(list.Save()) << list.ErrorText();
    // A save that changes the list sends a command job, so the id is positive.
    EXPECT_GT(list.LastJobId(), 0);
  }
  {
    KRTMeridiaPrinterPList list;
    // Looked up as "PREFS": the test expects names to match regardless of case.
    EXPECT_EQ(list.Find("PREFS"), "10.1.2.3");
    EXPECT_TRUE(list.getIPEnabled("prefs"));
    EXPECT_EQ(list.Find("other"), "server.example");
    std::vector<std::string> lines;
    ASSERT_TRUE(list.GetDataBlob("prefs", 1, lines));
    EXPECT_THAT(lines, ::testing::ElementsAre("watermark \xC3\xA9", "prefs"));
    // Unchanged: nothing is sent.
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(list.LastJobId(), 0);
  }
}

TEST_F(ChannelOnCups, AnUnreadableStoredListIsNotReplaced) {
  Printer printer = Queue("badprefs");
  // The filter refuses to store such a list now; one left from before is put in the PPD directly.
  EXPECT_EQ(WaitForJob(printer, printer.SendCommand("not a plist", "Command_KRTPrefsX").jobId), 6);
  // The length argument keeps the embedded NULs, which construction from a C string would stop at.
  const std::string garbage("n\0\0\0o\0\0\0t\0\0\0", 12);
  ASSERT_EQ(ppdxWriteData(server_.QueuePPDPath("badprefs").c_str(), "KRDriverPreference",
                          garbage.data(), garbage.size()),
            0);
  PrintSession::Current().SetCurrentPrinter(printer);
  KRTMeridiaPrinterPList list;
  // The stored list cannot be parsed, so saving would overwrite it; Save therefore refuses and
  // sends no job.
  EXPECT_FALSE(list.SourceReadable());
  list.Add("badprefs", "10.0.0.1", true);
  EXPECT_FALSE(list.Save());
  EXPECT_EQ(list.LastJobId(), 0);
}

TEST_F(ChannelOnCups, IsJobCompleFollowsItsOwnJob) {
  Printer printer = Queue("jobs");
  const Printer::SendResult first = printer.SendCommand("en", "Command_LocaleCode");
  const Printer::SendResult second = printer.SendCommand("ja", "Command_LocaleCode");
  // Two jobs share one title, so a wait that matched by title, or took the first job, would not be
  // following its own job.
  ASSERT_TRUE(first && second);
  // The wait's diagnostics go to the panel's log, not to the user.
  std::string diagnostics;
  // Collects log lines in a string, and the previous sink is restored right after the wait. Stderr
  // must stay empty.
  const LogSink previous =
      SetLogSink([&diagnostics](std::string_view line) { diagnostics.append(line) += '\n'; });
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(isJobComple(printer, second.jobId, "Command_LocaleCode"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  SetLogSink(previous);
  EXPECT_THAT(diagnostics, HasSubstr("id=" + std::to_string(second.jobId)));
  EXPECT_THAT(diagnostics, HasSubstr("isJobComple: try="));
  // A completed wait makes a fresh copy of the PPD the current path.
  const std::string fetched = Globals().currentPPDPath;
  EXPECT_TRUE(fs::exists(fetched));

  // The next wait fetches a newer copy and removes the one before.
  const Printer::SendResult third = printer.SendCommand("fr", "Command_LocaleCode");
  EXPECT_TRUE(isJobComple(printer, third.jobId, "Command_LocaleCode"));
  EXPECT_NE(Globals().currentPPDPath, fetched);
  EXPECT_FALSE(fs::exists(fetched));

  // A job that does not exist, or ends otherwise, is no success.
  EXPECT_FALSE(isJobComple(printer, 0, "x"));
  const Printer::SendResult refused = printer.SendCommand("x", "Command_NoSuchThing");
  // The filter refuses an unknown command title, so the job ends without completing and the wait
  // returns false.
  EXPECT_FALSE(isJobComple(printer, refused.jobId, "Command_NoSuchThing"));
}

TEST_F(ChannelOnCups, TwoUsersPopupRecordsBothStay) {
  Printer printer = Queue("popup");
  PrintSession::Current().SetCurrentPrinter(printer);
  for (const char* user : {"alice", "bob"}) {
    // Each user's panel starts from a fresh copy of the queue's PPD.
    const std::string copy = printer.CopyPPD();
    Globals().currentPPDPath = copy;
    SystemInfo::SetUserName(user);
    cupsSetUser(user);  // the spooler's user is the panel's user
    // Each record holds the user's name, which lets the loop below find it in the stored block.
    EXPECT_EQ(KRPDEDataWrite(nullptr, (std::string("110") + user + "\n").c_str()), 0);
    cupsSetUser(nullptr);
    unlink(copy.c_str());
    // Up to 500 polls, 20 ms apart, until the filter has stored this user's record. The next user
    // then writes on top of it, so losing the first record would show.
    for (int i = 0; i < 500 && Block(printer, "PopupJnData").find(user) == std::string::npos; ++i) {
      usleep(20000);
    }
  }
  auto dictionary = OpenStepPlist::Parse(Block(printer, "PopupJnData"));
  ASSERT_TRUE(dictionary && dictionary->IsDictionary());
  // The records are keyed by user, so the second write did not replace the first.
  ASSERT_TRUE(dictionary->Find("alice") && dictionary->Find("bob"));
  EXPECT_EQ(dictionary->Find("alice")->String(), "110alice\n");

  Globals().currentPPDPath = printer.CopyPPD();
  char out[kKRPDERecordBufferSize];
  int length = 0;
  // The read returns the record of the user that SystemInfo named last.
  EXPECT_EQ(KRPDEDataRead(nullptr, out, &length), 0);
  EXPECT_STREQ(out, "110bob\n");
  unlink(Globals().currentPPDPath.c_str());
}

// A remembered note text stays in the user's own folder: the queue's PPD, which every user can
// download, holds the record's flags and keywords only, and the user's panel reads the text back.
TEST_F(ChannelOnCups, RememberedNoteTextsStayOutOfTheQueuesPPD) {
  Printer printer = Queue("popupprivate");
  PrintSession::Current().SetCurrentPrinter(printer);
  TempDir config;
  // The per-user configuration folder is pointed at a temporary directory, so the note file lands
  // where the test can check it.
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  SystemInfo::SetUserName("carol");
  cupsSetUser("carol");
  Globals().currentPPDPath = printer.CopyPPD();
  EXPECT_EQ(KRPDEDataWrite(nullptr, "110*KRAccount\n4711\n"), 0);
  cupsSetUser(nullptr);
  unlink(Globals().currentPPDPath.c_str());
  for (int i = 0; i < 500 && Block(printer, "PopupJnData").find("carol") == std::string::npos; ++i) {
    usleep(20000);
  }
  const std::string block = Block(printer, "PopupJnData");
  EXPECT_EQ(block.find("4711"), std::string::npos) << block;
  EXPECT_NE(block.find("*KRAccount"), std::string::npos) << block;

  Globals().currentPPDPath = printer.CopyPPD();
  char out[kKRPDERecordBufferSize];
  int length = 0;
  EXPECT_EQ(KRPDEDataRead(nullptr, out, &length), 0);
  // The full record, note text included, comes back from the user's own folder.
  EXPECT_STREQ(out, "110*KRAccount\n4711\n");
  unlink(Globals().currentPPDPath.c_str());
  // The queue's note file must be readable and writable by its owner only.
  EXPECT_EQ(fs::status(config.path() / "quill/popup-notes/popupprivate").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Unset so that later tests use the default folder.
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ChannelOnCups, RefreshLoadsTheServersSectionsOrTheConnectionError) {
  // This queue points at the test print server, so a refresh has real data to load.
  Printer printer = Queue("refresh", server_.PrintServerURI());
  PrintSession::Current().SetCurrentPrinter(printer);
  SpoolerChannel channel;
  channel.SetQueueName("refresh");
  const std::string ppd = printer.CopyPPD();
  channel.SetSessionPPDPath(ppd);
  channel.fillPDEInstallPath(ppd);
  // The install path is expected to be the server's bidi folder, with a trailing slash.
  EXPECT_EQ(channel.PDEInstallPath(), server_.BidiDir().string() + "/");
  channel.fillBidiFilePaths();
  std::string error;
  ASSERT_EQ(channel.RefreshBidiData(&error), SpoolerChannel::Refresh::kLoaded) << error;
  EXPECT_THAT(channel.getBidiDataCopy(), HasSubstr("TonerInfo0000: "));

  // An address where no print server listens: the filter's error file ends the wait.
  channel.SetPrinterAddress(server_.UnreachableURI().substr(std::string("ipp://").size(),
                                                            server_.UnreachableURI().find("/ipp") - 6));
  EXPECT_EQ(channel.RefreshBidiData(&error), SpoolerChannel::Refresh::kConnectionError) << error;
  EXPECT_THAT(error, HasSubstr("cannot be reached"));
  unlink(ppd.c_str());
}

TEST_F(ChannelOnCups, ASpoolerThatStopsGivesAClearResultInTime) {
  Printer printer = Queue("stopping");
  PrintSession::Current().SetCurrentPrinter(printer);
  EXPECT_EQ(SpoolerChannel().isPrinterBusyWithPrinting(), 0) << "an idle queue";
  const Printer::SendResult sent = printer.SendCommand("en", "Command_LocaleCode");
  ASSERT_TRUE(sent);
  // cupsd stops after the job is queued, so the wait may meet either a completed job or no spooler
  // at all.
  server_.StopCups();
  auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  // The job may have completed before cupsd went; either way the wait answers within its limit.
  (void)isJobComple(printer, sent.jobId, "Command_LocaleCode");
  ::testing::internal::GetCapturedStderr();
  // 360 rounds of 100 ms make 36 s at factor 1. SetUp's 0.05 keeps a normal wait far below that,
  // so this bound only fails when a round blocks on the stopped spooler.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(36));

  SpoolerChannel channel;
  channel.SetQueueName("stopping");
  std::string error;
  // With no spooler running, the command job cannot be sent at all.
  EXPECT_EQ(channel.RefreshBidiData(&error), SpoolerChannel::Refresh::kSendFailed);
  EXPECT_FALSE(error.empty());
  // When the spooler cannot be asked, the channel reports the printer as busy (1).
  EXPECT_EQ(channel.isPrinterBusyWithPrinting(), 1) << "a spooler that cannot be asked";
  // The file is never created, so the wait ends with kNoFile.
  EXPECT_EQ(channel.WaitForFileToBeCreated(SpoolerChannel::RequestIdentifier(),
                                           server_.CacheDir().string() + "/never"),
            SpoolerChannel::kNoFile);
  // The test expects exactly one alert across all of these failing calls.
  EXPECT_EQ(alerts_.Shown().size(), 1u);

  RunResult address = RunQuill({"address", "stopping", "--set", "10.0.0.1"});
  // Setting an address needs the spooler, so the command fails with status 2.
  EXPECT_EQ(address.status, 2);
  server_.StartCups();
}

TEST_F(ChannelOnCups, CommandsWorkOnAQueueSetUpByQuill) {
  Queue("cli", server_.PrintServerURI());
  // Set in the environment rather than through SetTimeScale, because the quill commands run as
  // their own process and read the factor from this variable.
  setenv(SpoolerWaits::kScaleVariable, "0.05", 1);

  RunResult data = RunQuill({"server-data", "cli", "--json"});
  ASSERT_EQ(data.status, 0) << data.err;
  auto sections = nlohmann::json::parse(data.out);
  std::map<std::string, std::string> by_name;
  // Maps each section's name to its text.
  for (const auto& s : sections) by_name[s["name"]] = s["text"];
  ASSERT_TRUE(by_name.count("TonerInfo") && by_name.count("TrayInfo")) << data.out;
  // Every marker name and level that the shared server gives its print server must appear in the
  // toner section.
  for (std::size_t i = 0; i < std::size(CupsServer::kMarkerNames); ++i) {
    EXPECT_THAT(by_name["TonerInfo"], HasSubstr(CupsServer::kMarkerNames[i]));
    EXPECT_THAT(by_name["TonerInfo"], HasSubstr("@" + std::to_string(CupsServer::kMarkerLevels[i])));
  }
  for (const char* media : CupsServer::kMediaReady) EXPECT_THAT(by_name["TrayInfo"], HasSubstr(media));

  RunResult toner = RunQuill({"server-data", "cli", "--section", "TonerInfo"});
  EXPECT_EQ(toner.status, 0) << toner.err;
  EXPECT_THAT(toner.out, HasSubstr("section TonerInfo ("));
  // An unknown section name gives status 1.
  EXPECT_EQ(RunQuill({"server-data", "cli", "--section", "NoSuch"}).status, 1);
  const std::string file = (server_.BidiDir() / "cli.bididata").string();
  // server-data also accepts the path of a bidi data file instead of a queue name.
  EXPECT_EQ(RunQuill({"server-data", file, "--section", "TrayInfo"}).status, 0);

  RunResult set = RunQuill({"address", "cli", "--set", "127.0.0.1:0", "--two-way", "off"});
  EXPECT_EQ(set.status, 0) << set.err;
  RunResult shown = RunQuill({"address", "cli", "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  auto record = nlohmann::json::parse(shown.out);
  EXPECT_EQ(record["address"], "127.0.0.1:0");
  EXPECT_EQ(record["two_way"], false);
  // A bad address fails with status 2 even when the --two-way value is valid.
  EXPECT_EQ(RunQuill({"address", "cli", "--two-way", "on", "--set", "bad address"}).status, 2);

  RunResult blocks = RunQuill({"blocks", "cli"});
  ASSERT_EQ(blocks.status, 0) << blocks.err;
  EXPECT_THAT(blocks.out, HasSubstr("KRDriverPreference"));
  RunResult one = RunQuill({"blocks", "cli", "--name", "DriverPreference"});
  EXPECT_EQ(one.status, 0);
  EXPECT_THAT(one.out, HasSubstr("<string>127.0.0.1:0</string>"));
  EXPECT_EQ(RunQuill({"blocks", "cli", "--name", "NoSuchBlock"}).status, 1);

  // Each command gives status 2 and names the unknown queue.
  for (const char* command : {"server-data", "blocks", "address"}) {
    RunResult unknown = RunQuill({command, "no-such-queue"});
    EXPECT_EQ(unknown.status, 2) << command;
    EXPECT_THAT(unknown.err, HasSubstr("no queue named no-such-queue")) << command;
  }
  unsetenv(SpoolerWaits::kScaleVariable);
}

TEST_F(ChannelOnCups, ServerDataOfAnUnreachablePrintServer) {
  Queue("noserver", server_.UnreachableURI());
  setenv(SpoolerWaits::kScaleVariable, "0.05", 1);
  RunResult data = RunQuill({"server-data", "noserver"});
  // An unreachable print server gives status 1 and says so on stderr.
  EXPECT_EQ(data.status, 1);
  EXPECT_THAT(data.err, HasSubstr("cannot be reached"));
  unsetenv(SpoolerWaits::kScaleVariable);
}

}  // namespace
}  // namespace quill::testing
