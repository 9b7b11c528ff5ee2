// quill options: the names scripts and shell completion read, one a line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Run.h"

using quill::testing::ExamplePath;
using quill::testing::RunQuill;

namespace {
const std::string kSample = ExamplePath("QuillSample.ppd");
}

TEST(OptionsCommand, ListsKeysNotesAndChoicesOneALine) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      // Keys as lp -o takes them (no "*"), sorted; the job notes apart, for --note.
      {{"options", kSample},
       "CustomPrintSize\nDuplex\nInputSlot\nKRColorMode\nKRCopies\nKRDisplayJobTracking\n"
       "KRFinisher\nKRMirror\nKRPrintSize\nKRPunch\nKRServerType\nKRStaple\nKRToneCurve\n"
       "KRUTF8_Version\nPageSize\n"},
      {{"options", kSample, "--notes"}, "KRAccount\nKRJobName\nKRSecurePassword\n"},
      {{"options", kSample, "Duplex"}, "None\nDuplexNoTumble\nDuplexTumble\n"},
      {{"options", kSample, "*Duplex"}, "None\nDuplexNoTumble\nDuplexTumble\n"},
      {{"options", kSample, "KRMirror"}, "True\nFalse\n"},
      // A range has no list of choices.
      {{"options", kSample, "KRCopies"}, ""},
  };
  for (const Case& c : cases) {
    const auto run = RunQuill(c.args);
    EXPECT_EQ(run.status, 0) << c.args.back() << ": " << run.err;
    EXPECT_EQ(run.out, c.expected) << c.args.back();
  }
}

TEST(OptionsCommand, RefusesAnUnknownKeyOrTargetWithStatusTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"options", kSample, "Duplx"},
        std::vector<std::string>{"options", "/nonexistent/queue-or-file.ppd"}}) {
    const auto run = RunQuill(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(run.err.empty()) << args.back();
  }
}

// Without a spooler, every command that needs one says so and where it looked.
TEST(SpoolerCommands, NameTheSpoolerThatDoesNotAnswer) {
  ASSERT_EQ(setenv("CUPS_SERVER", "127.0.0.1:1", 1), 0);  // nothing listens on port 1
  const std::vector<std::vector<std::string>> commands = {
      {"options", "office"},
      {"queue", "add", "office", "--ppd", kSample, "--uri", "ipp://127.0.0.1:1/ipp/print"},
      {"queue", "remove", "office"},
      {"print", "-d", "office", ExamplePath("QuillSample.ps")},
      {"jobs"},
      {"jobs", "cancel", "12"},
  };
  for (const auto& args : commands) {
    const auto run = RunQuill(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("cannot reach the print spooler at 127.0.0.1:1"), std::string::npos)
        << run.err;
  }
  unsetenv("CUPS_SERVER");
}
