// The filter's parts without a spooler: command texts, the server profile, the section texts made
// from a server's state, and two filter processes storing blocks in one PPD at the same moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CommandDispatch.h"
#include "FilterJob.h"
#include "PrintJob.h"
#include "ServerProfile.h"
#include "ServerQuery.h"
#include "TwoWayData.h"
#include "platform/Paths.h"
#include "ppddata/OpenStepPlist.h"
#include "ppddata/PPDDataBlock.h"
#include "support/TempDir.h"

namespace quill::cqf {
namespace {

// The queue's constraints hold for every job, whatever client sent its options.
TEST(ForbiddenChoices, JobOptionsAgainstTheQueuesConstraints) {
  // The sample PPD's constraints decide the expected answers, and every refused case below names
  // the same pair, SRA3 with DuplexTumble.
  const std::string ppd = quill::testing::ExamplePath("QuillSample.ppd");
  const struct {
    const char* options;
    // The exact message ForbiddenChoices must return, or null when the options must pass.
    const char* forbidden;  // null: allowed
  } cases[] = {
      {"PageSize=A4 Duplex=DuplexTumble copies=2", nullptr},
      {"job-uuid=urn:uuid:1 PageSize=SRA3 Duplex=DuplexTumble",
       "*PageSize=SRA3 is not allowed with *Duplex=DuplexTumble"},
      {"PageSize=SRA3 sides=two-sided-short-edge", "*PageSize=SRA3 is not allowed with *Duplex=DuplexTumble"},
      {"PageSize=SRA3 sides=one-sided", nullptr},
      {"PageSize=NoSuchSize Duplex=Sideways", nullptr},  // what the PPD does not offer is not marked
      {"copies=2 job-uuid=urn:uuid:1", nullptr},          // nothing constrained is set
  };
  for (const auto& c : cases) {
    // An empty optional means the options are allowed. The third case shows that the IPP value
    // sides=two-sided-short-edge is checked as Duplex=DuplexTumble.
    const std::optional<std::string> got = ForbiddenChoices(ppd, c.options);
    if (c.forbidden == nullptr) {
      // value_or puts the text of an unexpected refusal into the failure message.
      EXPECT_FALSE(got) << c.options << ": " << got.value_or("");
    } else {
      // A missing answer compares as the placeholder instead of throwing bad_optional_access.
      EXPECT_EQ(got.value_or("<allowed>"), c.forbidden) << c.options;
    }
  }
  // With no PPD path there are no constraints to break, so even the conflicting pair is allowed.
  EXPECT_FALSE(ForbiddenChoices("", "PageSize=SRA3 Duplex=DuplexTumble"));
}

TEST(UpdateRequest, SplitsAtTheFirstTwoDelimiters) {
  const struct {
    std::string text;
    UpdateRequest want;
  } cases[] = {
      {"ID::DELIMIT::10.0.0.5::DELIMIT::/tmp/a.ppdinfo", {"ID", "10.0.0.5", "/tmp/a.ppdinfo"}},
      {"ID::DELIMIT::::DELIMIT::/tmp/a.ppd", {"ID", "", "/tmp/a.ppd"}},
      // A delimiter inside the last field stays in it.
      {"ID::DELIMIT::h::DELIMIT::/p.ppd::DELIMIT::x", {"ID", "h", "/p.ppd::DELIMIT::x"}},
      {"ID::DELIMIT::h", {"ID", "h", ""}},
      {"ID", {"ID", "", ""}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) {
    // Fields are cut only at the first two delimiters. With fewer delimiters the missing fields
    // come back empty, so "ID::DELIMIT::h" gives address h and an empty rest. With more, the extra
    // delimiters stay inside rest.
    const UpdateRequest got = ParseUpdateRequest(c.text);
    EXPECT_EQ(got.identifier, c.want.identifier) << c.text;
    EXPECT_EQ(got.address, c.want.address) << c.text;
    EXPECT_EQ(got.rest, c.want.rest) << c.text;
  }
  // The accepted sample mixes letters, digits, '-' and '_'. Empty text and any '.', '/' or space
  // are refused.
  EXPECT_TRUE(IsSafeIdentifier("7D1E2F30-4A5B_6c"));
  for (const char* bad : {"", "../x", "a/b", "a b", "a.b"}) EXPECT_FALSE(IsSafeIdentifier(bad)) << bad;
}

// The options as cupsd hands them to the filter; the quick look for the option's name must not
// change the answer of the full parse.
TEST(FilterJob, EmptyCommandOnlyWhenTheOptionSaysSo) {
  const struct {
    const char* options;
    bool want;
  } cases[] = {
      {"job-uuid=urn:uuid:1 quill-empty-command=true time-at-creation=1", true},
      {"quill-empty-command", true},
      {"quill-empty-command=1", true},
      {"quill-empty-command= job-uuid=urn:uuid:1", true},
      {"quill-empty-command=false", false},
      {"noquill-empty-command=true", false},
      {"job-name='quill-empty-command=true'", false},
      {"job-uuid=urn:uuid:1 time-at-creation=1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh job, so only the options differ.
    FilterJob job;
    job.options = c.options;
    // The name must stand as a whole option: neither a longer name ending in it nor the same text
    // inside another option's quoted value counts. The bare name and the values true, 1 and empty
    // count as set; false does not.
    EXPECT_EQ(job.EmptyCommand(), c.want) << c.options;
  }
}

TEST(PrintServerURI, FromTheAddressOrTheDevice) {
  const struct {
    const char* address;
    const char* device;
    const char* want;
  } cases[] = {
      {"10.0.0.5", "", "ipp://10.0.0.5/ipp/print"},
      {"server.example:8631", "", "ipp://server.example:8631/ipp/print"},
      {"ipps://server/ipp/print", "", "ipps://server/ipp/print"},
      {"", "ipp://localhost:631/ipp/print?snmp=false", "ipp://localhost:631/ipp/print"},
      {"", "socket://10.1.1.1:9100", "ipp://10.1.1.1/ipp/print"},
      {" ", "", ""},
      {"", "", ""},
      {"a b", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintServerURI(c.address, c.device), c.want) << c.address << " | " << c.device;
  }
}

TEST(ServerProfile, SectionsAndServerItems) {
  // CR LF line ends, blank lines and # comments are accepted. Lines before any section, a
  // bracketed name with a space, and the lines under that name are reported as problems.
  const ServerProfile profile = ServerProfile::Parse(
      "# comment\n"
      "stray line\n"
      "[ServerInfo]\r\nDiskAvailable=120\r\nnot an item\r\n"
      "[ServerFeatureSupport]\n\nDuplex=yes\n# comment inside\nStaple=no\n\n\n"
      "[bad name]\nlost\n"
      "[PresetsList]\n1\nOffice\n"
      "[PresetsList]\n2\nA\nB");
  ASSERT_EQ(profile.ServerInfoItems().size(), 1u);
  EXPECT_EQ(profile.ServerInfoItems()[0], ServerProfile::Section("DiskAvailable", "120"));
  // Only two sections remain. The ServerInfo lines go to ServerInfoItems, and the second
  // PresetsList replaces the first instead of being added to it.
  ASSERT_EQ(profile.Sections().size(), 2u);
  EXPECT_EQ(profile.Sections()[0], ServerProfile::Section("ServerFeatureSupport", "Duplex=yes\nStaple=no"));
  EXPECT_EQ(profile.Sections()[1], ServerProfile::Section("PresetsList", "2\nA\nB"));
  EXPECT_EQ(profile.Problems().size(), 3u);  // the stray line, the bad name and its line
  // A profile file that cannot be opened gives an empty profile rather than a failure.
  EXPECT_TRUE(ServerProfile::Load("/no/such/profile.conf").Sections().empty());
}

TEST(SectionTexts, FollowThePanelsFormats) {
  ServerState state;
  state.name = "Server: 7";  // separators inside values must not split them
  state.model = "Quill Press";
  state.formats = {"application/pdf", "application/postscript"};
  state.markers = {{"Black@Toner", "#000000", "toner", 40, 10, 100}, {"Waste", "", "waste-toner", -3, -1, -1}};
  TrayState tray;
  tray.name = "Tray:1";
  tray.media = "iso_a4_210x297mm";
  tray.level = 250;
  tray.capacity = 500;
  state.trays = {tray};

  // The ':' in the name becomes a space. The PDF and PostScript formats give PSSupport yes and
  // PCLSupport no. Of the profile's items, MemSize is appended, while its ServerName does not
  // replace the state's name.
  EXPECT_EQ(ServerInfoText(state, ServerProfile::Parse("[ServerInfo]\nMemSize=4096\nServerName=x\n")),
            "Server  7:ServerName\nQuill Press:ProductFamily\nyes:PSSupport\nno:PCLSupport\n"
            "4096:MemSize\n");
  // A count line comes first, then one '@'-joined line per marker. An '@' in a name becomes a
  // space, an empty colour prints as NULL, the third field is 100 in both lines, and the last
  // field is a type code: 1 for toner and 3 for waste-toner here.
  EXPECT_EQ(TonerInfoText(state), "2\nBlack Toner@40@100@#000000@10@100@1\nWaste@-3@100@NULL@-1@-1@3\n");
  // For one tray: the count prefix, then '@'-joined fields with the tray name's ':' turned into a
  // space, four EMPTY fields, auto, ready, level 250 and capacity 500, closed by ':'.
  EXPECT_EQ(TrayInfoText(state),
            "1:Tray 1@iso_a4_210x297mm@EMPTY@EMPTY@EMPTY@EMPTY@auto@ready@250@500:");
  // With no trays the text is just the count and the closing colon.
  EXPECT_EQ(TrayInfoText(ServerState{}), "0:");
  // Each code point becomes four little-endian bytes: 'a' and the two-byte UTF-8 sequence each
  // come out as one four-byte unit.
  EXPECT_EQ(WideBytes("a\xC3\xA9"), std::string("a\0\0\0\xE9\0\0\0", 8));
}

// Two filter processes handling block commands for the same queue at the same moment: every
// write lands and neither block is lost.
TEST(BlockCommands, TwoProcessesWritingTogetherBothLand) {
  quill::testing::TempDir dir;
  const std::string ppd = dir.Write("q.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n");
  // The root is set before forking, so both children resolve the filter's paths inside the
  // temporary folder.
  Paths::SetRoot(dir.path().string());
  constexpr int kRounds = 20;
  std::vector<pid_t> children;
  for (const char* title : {"command_PopupJnData", "Command_PRINTERLOCALPRESETS"}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child runs its command kRounds times and reports, as its exit status, how many runs did
    // not finish as kDone.
    if (pid == 0) {
      FilterJob job;
      job.title = title;
      job.ppdPath = ppd;
      job.queue = "q";
      job.user = "ann";
      int failures = 0;
      for (int i = 0; i < kRounds; ++i) {
        std::string error;
        const std::string round = std::string(title) + " round " + std::to_string(i);
        // The popup command takes an OpenStep dictionary keyed by the user name; the presets
        // command stores its text as given.
        const std::string text = job.title == "command_PopupJnData"
                                     ? "{\"" + job.user + "\" = \"" + round + "\";}"
                                     : round;
        if (HandleCommand(job, text, &error) != CommandStatus::kDone) ++failures;
      }
      // _exit leaves the copied process without running the test framework's teardown or static
      // destructors. The failure count is at most 20, so it fits in an exit status.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally, or that had any failed round, fails the test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Paths::ResetRoot();
  // Both children rewrote the same PPD at once. Each block must still hold its own child's final
  // round, which shows that neither process's write dropped the other's block.
  const std::string last = " round " + std::to_string(kRounds - 1);
  const std::optional<OpenStepPlist> records = OpenStepPlist::Parse(ReadPPDDataBlock(ppd, "KRPopupJnData"));
  ASSERT_TRUE(records && records->Find("ann") != nullptr);
  EXPECT_EQ(records->Find("ann")->String(), "command_PopupJnData" + last);
  EXPECT_EQ(ReadPPDDataBlock(ppd, "KRLocalJPPresets"), "Command_PRINTERLOCALPRESETS" + last);
}

}  // namespace
}  // namespace quill::cqf
