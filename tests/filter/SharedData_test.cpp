// What one user's command may change of what every user of the queue shares: only their own
// popup job-note record, only a well-formed preference list, only bounded presets, a language code
// that stays a code in the two-way data's XML, and no print server but the queue's own (or one the
// administrator allowed), whose failure alone marks the queue's address invalid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CommandDispatch.h"
#include "ServerProfile.h"
#include "ServerQuery.h"
#include "TwoWayData.h"
#include "platform/Paths.h"
#include "ppddata/OpenStepPlist.h"
#include "ppddata/PPDDataBlock.h"
#include "support/TempDir.h"

namespace quill::cqf {
namespace {

namespace fs = std::filesystem;

class SharedDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::SetRoot(dir_.path().string());
    fs::create_directories(dir_.path() / "Library/Caches/KRT");
    ppd_ = dir_.Write("q.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n");
  }
  void TearDown() override { Paths::ResetRoot(); }

  CommandStatus Run(const std::string& user, const char* title, std::string_view text,
                    std::string* error = nullptr) {
    FilterJob job;
    job.user = user;
    job.title = title;
    job.queue = "q";
    job.ppdPath = ppd_;
    job.deviceURI = "ipp://127.0.0.1:9/ipp/print";
    std::string ignored;
    return HandleCommand(job, text, error != nullptr ? error : &ignored);
  }
  std::string Record(const char* user) {
    const auto records = OpenStepPlist::Parse(ReadPPDDataBlock(ppd_, "KRPopupJnData"));
    const OpenStepPlist* entry = records ? records->Find(user) : nullptr;
    return entry != nullptr && entry->IsString() ? entry->String() : "<none>";
  }

  quill::testing::TempDir dir_;
  std::string ppd_;
};

TEST_F(SharedDataTest, AUsersCommandChangesOnlyTheirOwnPopupRecord) {
  // The note texts never reach the PPD, which every user can read: the flags and keywords do.
  ASSERT_EQ(Run("ann", "command_PopupJnData", "{ ann = \"111KRAccount\\n4711\\nKRNote\\nsecret\\n\"; }"),
            CommandStatus::kDone);
  EXPECT_EQ(Record("ann"), "111KRAccount\n\nKRNote\n\n");
  // Bob sends a dictionary that also rewrites Ann's record: only his own entry is taken.
  ASSERT_EQ(Run("bob", "command_PopupJnData", "{ ann = \"000\"; bob = \"100\"; }"), CommandStatus::kDone);
  EXPECT_EQ(Record("ann"), "111KRAccount\n\nKRNote\n\n");
  EXPECT_EQ(Record("bob"), "100");
  // Bodies that are no dictionary, or a record that is no text, change nothing.
  for (const char* text : {"garbage", "( a, b )", "{ bob = ( x ); }", ""}) {
    EXPECT_EQ(Run("bob", "command_PopupJnData", text), CommandStatus::kRefused) << text;
  }
  EXPECT_EQ(Record("ann"), "111KRAccount\n\nKRNote\n\n");
  EXPECT_EQ(Record("bob"), "100");
}

TEST_F(SharedDataTest, CommandBodiesAreCheckedBeforeTheyAreStored) {
  const std::string list =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict/></array></plist>";
  EXPECT_EQ(Run("ann", "Command_KRTPrefs1234", list), CommandStatus::kDone);
  const std::string stored = ReadPPDDataBlock(ppd_, "KRDriverPreference");
  std::string deep = "<plist>";
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  for (const std::string& bad : {std::string("garbage"), std::string("<plist><dict/></plist>"), deep}) {
    EXPECT_EQ(Run("bob", "Command_KRTPrefs1234", bad), CommandStatus::kRefused) << bad.substr(0, 40);
  }
  EXPECT_EQ(ReadPPDDataBlock(ppd_, "KRDriverPreference"), stored);

  std::string error;
  EXPECT_EQ(Run("bob", "Command_PRINTERLOCALPRESETS", std::string(kMaxBlockText + 1, 'x'), &error),
            CommandStatus::kRefused);
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
  EXPECT_EQ(Run("bob", "Command_PRINTERLOCALPRESETS", std::string(kMaxBlockText, 'x')), CommandStatus::kDone);

  for (const char* code : {"en\" server=\"evil", "<x/>", "ja\nzz", "", "abcdefghijklmnopqrstuvwxyz0123456789"}) {
    EXPECT_EQ(Run("bob", "Command_LocaleCode", code), CommandStatus::kRefused) << code;
  }
  EXPECT_EQ(Run("bob", "Command_LocaleCode", "zh_CN\n"), CommandStatus::kDone);
  // Whatever reaches the two-way XML is escaped.
  EXPECT_EQ(BidiDataText("en", "/p\"><x a='1'>&", "ipp://h/", ""),
            "<?xml version=\"1.0\" encoding=\"UTF8\"?>\n <SMDData>\n <Configuration locale=\"en\" "
            "encoding=\"UTF8\" ppdLocation0=\"/p&quot;&gt;&lt;x a=&apos;1&apos;&gt;&amp;\" "
            "server=\"ipp://h/\" ControlScope=\"Driver\" username=\"admin\" /> \n</SMDData>\n");
}

TEST(ServerAddress, OnlyTheQueuesServerOrAnAllowedOneIsAsked) {
  const std::string queue = "ipp://Print.Example:631/ipp/print";
  const struct {
    const char* uri;
    bool same;
    bool allowed;
  } cases[] = {
      {"ipp://print.example/ipp/print", true, true},
      {"ipps://PRINT.example:631/other", true, true},
      {"ipp://print.example:8631/ipp/print", false, true},
      {"ipp://backup.example:631/ipp/print", false, true},
      {"ipp://backup.example:632/ipp/print", false, false},
      {"ipp://evil.example/ipp/print", false, false},
      {"not a uri", false, false},
  };
  const std::vector<std::string> allowed = {"print.example", "backup.example:631"};
  for (const auto& c : cases) {
    EXPECT_EQ(SameServer(c.uri, queue), c.same) << c.uri;
    EXPECT_EQ(AllowedServer(c.uri, allowed), c.allowed) << c.uri;
  }
  EXPECT_EQ(ServerProfile::Parse("[AllowedServers]\n  a.example \n\nb.example:1\n[Other]\nx\n").AllowedServers(),
            (std::vector<std::string>{"a.example", "b.example:1"}));
}

TEST_F(SharedDataTest, AnAddressOneUserTypedMarksNothingForTheOthers) {
  // Another host: not asked at all, the panel's wait ends on the error file, the queue unmarked.
  std::string error;
  ASSERT_EQ(Run("bob", "Command_UpdateCommands", "req1::DELIMIT::10.1.2.3:631::DELIMIT::/p.ppd", &error),
            CommandStatus::kDone)
      << error;
  std::ifstream file(dir_.path() / "Library/Caches/KRT/ConnectionErrorInfoFilereq1.txt");
  std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("not the queue's print server"), std::string::npos) << said;
  EXPECT_EQ(ReadPPDDataBlock(ppd_, "KRInvalidPrinterAddress"), "");
  // The queue's own server, unreachable: now the address is marked for everyone.
  ASSERT_EQ(Run("bob", "Command_UpdateCommands", "req2::DELIMIT::::DELIMIT::/p.ppd", &error),
            CommandStatus::kDone)
      << error;
  EXPECT_EQ(ReadPPDDataBlock(ppd_, "KRInvalidPrinterAddress"), "yes");
}

}  // namespace
}  // namespace quill::cqf
