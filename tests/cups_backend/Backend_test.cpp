// The quill backend as cupsd runs it: arguments, DEVICE_URI, CONTENT_TYPE and the job on its input.
// The inner backend is this test program itself, linked into a private backend folder: started so,
// it records what it was given and ends before any test runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/BackendURI.h"
#include "platform/DialogNoteOptions.h"
#include "support/TempDir.h"

extern char** environ;

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordVariable = "QUILL_TEST_INNER_BACKEND_RECORD";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// As the inner backend: writes "argv: ..." (arguments joined by '|'), "uri: DEVICE_URI" and
// "input: ..." to the record file.
const bool kRanAsInnerBackend = [] {
  const char* record = std::getenv(kRecordVariable);
  if (record == nullptr) return false;
  std::string args = Slurp("/proc/self/cmdline");
  if (!args.empty() && args.back() == '\0') args.pop_back();
  for (char& c : args) c = c == '\0' ? '|' : c;
  const char* uri = std::getenv("DEVICE_URI");
  std::ostringstream input;
  input << std::cin.rdbuf();
  std::ofstream(record, std::ios::binary) << "argv: " << args << "\nuri: " << (uri ? uri : "")
                                          << "\ninput: " << input.str();
  std::_Exit(0);
}();

struct Outcome {
  int status = -1;
  std::string err;
  std::string record;  // what the inner backend recorded; empty when it did not run
};

class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "bin" / "backend");
    for (const char* scheme : {"ipp", "socket"}) {
      fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir_.path() / "bin" / "backend" / scheme);
    }
  }

  // Runs the backend with `args` (argv[0] first), DEVICE_URI `uri`, CONTENT_TYPE `type` and
  // `input` on its standard input.
  Outcome Run(std::vector<std::string> args, const std::string& uri, const std::string& type,
              const std::string& input, const std::vector<std::string>& moreEnv = {}) {
    const std::string in = dir_.Write("input", input);
    const std::string err = (dir_.path() / "err").string();
    const std::string record = (dir_.path() / "record").string();
    fs::remove(record);
    std::vector<std::string> env_strings = {"CUPS_SERVERBIN=" + (dir_.path() / "bin").string(),
                                            std::string(kRecordVariable) + "=" + record,
                                            "PATH=/usr/bin:/bin"};
    env_strings.insert(env_strings.end(), moreEnv.begin(), moreEnv.end());
    if (!uri.empty()) env_strings.push_back("DEVICE_URI=" + uri);
    if (!type.empty()) env_strings.push_back("CONTENT_TYPE=" + type);
    std::vector<char*> env;
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    pid_t pid;
    if (posix_spawn(&pid, QUILL_BACKEND_PATH, &actions, nullptr, argv.data(), env.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.err = Slurp(err);
    outcome.record = Slurp(record);
    return outcome;
  }

  TempDir dir_;
};

constexpr const char* kCommand = "application/vnd.cups-command";
const std::string kWrapped = "quill:ipp://user:secret@server:631/ipp/print?waitjob=false";
const std::string kShown = "quill:ipp://server:631/ipp/print?waitjob=false";  // cupsd hides credentials

// Every job but an empty command job reaches the inner backend as cupsd would have started it.
TEST_F(Backend, HandsJobsToTheInnerBackendAndEndsEmptyCommandJobs) {
  const struct {
    const char* what;
    std::string type;
    std::string input;
    bool file_argument;
    std::string record;  // "" when the inner backend must not run
  } cases[] = {
      {"empty command job", kCommand, "", false, ""},
      {"empty command job in a file", kCommand, "", true, ""},
      {"command job with data", kCommand, "%!\nCleanPrintHeads\n", false,
       "argv: ipp://server:631/ipp/print?waitjob=false|7|alice|title|1|a=b\n"
       "uri: ipp://user:secret@server:631/ipp/print?waitjob=false\ninput: %!\nCleanPrintHeads\n"},
      {"print job", "application/postscript", "%!PS\nshowpage\n", false,
       "argv: ipp://server:631/ipp/print?waitjob=false|7|alice|title|1|a=b\n"
       "uri: ipp://user:secret@server:631/ipp/print?waitjob=false\ninput: %!PS\nshowpage\n"},
      {"empty print job", "application/postscript", "", false,
       "argv: ipp://server:631/ipp/print?waitjob=false|7|alice|title|1|a=b\n"
       "uri: ipp://user:secret@server:631/ipp/print?waitjob=false\ninput: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {kShown, "7", "alice", "title", "1", "a=b"};
    std::string record = c.record;
    if (c.file_argument) {
      args.push_back(dir_.Write("job", c.input));
      if (!record.empty()) record.replace(record.find("a=b"), 3, "a=b|" + args.back());
    }
    const Outcome outcome = Run(args, kWrapped, c.type, c.input);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.record, record);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(Backend, ASocketDeviceGoesToTheSocketBackend) {
  const Outcome outcome = Run({"quill:socket://server:9100", "7", "alice", "t", "1", ""},
                              "quill:socket://server:9100", "application/postscript", "data");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.record, "argv: socket://server:9100|7|alice|t|1|\nuri: socket://server:9100\ninput: data");
}

// A URI it cannot serve stops the queue with one "ERROR:" line; nothing else is started.
TEST_F(Backend, RefusesWhatItCannotServe) {
  const struct {
    const char* uri;
    const char* message;
  } cases[] = {
      {"ipp://server/ipp/print", "needs a device URI of the form quill:"},
      {"quill:", "needs a device URI of the form quill:"},
      {"quill:lpd://server/queue", "needs a device URI of the form quill:"},
      {"quill:../../../bin/sh://x", "needs a device URI of the form quill:"},
      {"quill:ipp/../../x://y", "needs a device URI of the form quill:"},
      {"quill:https://server/ipp/print", "cannot run the https backend"},  // not in the folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const Outcome outcome = Run({c.uri, "7", "alice", "t", "1", ""}, c.uri, "application/postscript", "data");
    EXPECT_EQ(outcome.status, 4);
    EXPECT_EQ(outcome.err.rfind("ERROR: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
    EXPECT_EQ(outcome.record, "");
  }
}

// A print job that the filter marked as held goes nowhere: the backend holds it with the
// filter's reason and leaves the mark for the job's owner; a link in the mark's place is removed,
// never read.
TEST_F(Backend, HoldsAJobTheFilterMarked) {
  const fs::path held = dir_.path() / "root/Library/Caches/KRT/.quill-held";
  fs::create_directories(held);
  const std::vector<std::string> env = {"QUILL_ROOT=" + (dir_.path() / "root").string()};
  const std::vector<std::string> args = {kShown, "7", "alice", "title", "1", "a=b"};
  std::ofstream(held / "7") << "the job waits for the job note Account Number (KRAccount)\nERROR: x";
  const Outcome marked = Run(args, kWrapped, "application/postscript", "", env);
  EXPECT_EQ(marked.status, 3);
  EXPECT_EQ(marked.err,
            "JOBSTATE: account-info-needed\n"
            "WARNING: the job waits for the job note Account Number (KRAccount) ERROR: x\n");
  EXPECT_EQ(marked.record, "");
  EXPECT_TRUE(fs::exists(held / "7"));

  // Without a mark, or with a link where the mark would be, the job goes on.
  fs::remove(held / "7");
  fs::create_symlink(dir_.Write("elsewhere", "secret"), held / "7");
  const Outcome linked = Run(args, kWrapped, "application/postscript", "", env);
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_NE(linked.record, "");
  EXPECT_FALSE(fs::is_symlink(held / "7"));
  EXPECT_TRUE(fs::exists(dir_.path() / "elsewhere"));
}

// On a queue with the options of standard dialogs, the job notes' options stay out of the inner
// backend's arguments; everything else reaches it as it came.
TEST_F(Backend, LeavesTheJobNotesOutOfTheInnerBackendsArguments) {
  const std::string ppd = dir_.Write(
      "queue.ppd", "*PPD-Adobe: \"4.3\"\n*% End of PPD file\n" +
                       std::string(quill::dialog_notes::kBlockStart) +
                       "\n*%QuillDialogOptions: 1\n*OpenGroup: QuillJobNotes/Job Notes\n"
                       "*OpenUI *KRAccount/Account Number: PickOne\n*CloseUI: *KRAccount\n"
                       "*OpenUI *KRSecurePassword/PIN: PickOne\n*CloseUI: *KRSecurePassword\n"
                       "*CloseGroup: QuillJobNotes\n*OpenUI *QuillWatermark/Watermark: PickOne\n"
                       "*CloseUI: *QuillWatermark\n*%QuillDialogOptionsEnd\n");
  const std::vector<std::string> args = {
      kShown, "7", "alice", "title", "1",
      "KRAccount=Custom.12345 KRStaple=TopLeft krsecurepassword='Custom.9 9' QuillWatermark=W1 "
      "media=a4"};
  const Outcome outcome = Run(args, kWrapped, "application/postscript", "%!PS\n", {"PPD=" + ppd});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.record.find("|1|KRStaple=TopLeft QuillWatermark=W1 media=a4\n"), std::string::npos)
      << outcome.record;
}

TEST(DialogNoteOptions, TakesOutTheNamedPairsWhateverTheirQuoting) {
  const std::vector<std::string> names = {"KRAccount", "KRSecurePassword"};
  const struct {
    const char* options;
    const char* kept;
  } cases[] = {
      {"", ""},
      {"KRAccount=Custom.1", ""},
      {"a=1 KRAccount=Custom.1 b=2", "a=1 b=2"},
      {"KRAccount='Custom.1 2' b=2", "b=2"},
      {"KRAccount=\"Custom.1 'x\" b=2", "b=2"},
      {"KRAccount={Custom.{1 2} 3} b=2", "b=2"},
      {"KRAccount=Custom.1\\ 2 b=2", "b=2"},
      {"  kraccount=Custom.1\t\tb='x y'  ", "b='x y'"},
      {"KRAccountX=1 XKRAccount=2 flag", "KRAccountX=1 XKRAccount=2 flag"},
      {"KRAccount='unterminated b=2", ""},
      // Quotes and braces count only at a value's start, as libcups reads them.
      {"a=x'y KRAccount=1 z'", "a=x'y z'"},
      {"a=x{y KRAccount=1 }", "a=x{y }"},
      {"a='x'y KRAccount=1", "a='x'y"},
      {"a={x {y} KRAccount=1} KRAccount=2", "a={x {y} KRAccount=1}"},
      {"KRAccount=Custom.1 KRSecurePassword=Custom.2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(quill::dialog_notes::WithoutOptions(c.options, names), c.kept);
  }
  EXPECT_TRUE(quill::dialog_notes::NoteOptionNames("*OpenUI *KRAccount/A: PickOne\n").empty());
}

TEST_F(Backend, DiscoveryListsNothingAndWrongArgumentsGetTheUsage) {
  const Outcome discovery = Run({"quill"}, "", "", "");
  EXPECT_EQ(discovery.status, 0);
  EXPECT_EQ(discovery.err, "");
  const Outcome wrong = Run({"quill", "7", "alice"}, kWrapped, "", "");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("Usage: "), std::string::npos);
  EXPECT_EQ(wrong.record, "");
}

// The form that queues and readers share.
TEST(BackendURI, WrapsNetworkDevicesOnlyAndUnwrapsForReaders) {
  const struct {
    const char* uri;
    const char* wrapped;
  } cases[] = {
      {"ipp://server/ipp/print?waitjob=false", "quill:ipp://server/ipp/print?waitjob=false"},
      {"ipps://server/ipp/print", "quill:ipps://server/ipp/print"},
      {"http://server:631/ipp", "quill:http://server:631/ipp"},
      {"https://server/ipp", "quill:https://server/ipp"},
      {"socket://server:9100", "quill:socket://server:9100"},
      {"quill:ipp://server/ipp/print", "quill:ipp://server/ipp/print"},  // once only
      {"lpd://server/queue", "lpd://server/queue"},                      // CUPS runs it as root
      {"usb://Maker/Model", "usb://Maker/Model"},
      {"dnssd://Name._ipp._tcp.local/", "dnssd://Name._ipp._tcp.local/"},
      {"file:///dev/null", "file:///dev/null"},
      {"ipp:server", "ipp:server"},  // not a network URI
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(backend_uri::Wrapped(c.uri), c.wrapped);
    const std::string_view plain = std::string_view(c.uri).substr(
        std::string_view(c.uri).rfind("quill:", 0) == 0 ? 6 : 0);
    EXPECT_EQ(backend_uri::Inner(c.wrapped), plain);
  }
  EXPECT_EQ(backend_uri::Scheme("ipp+x.y-z://a"), "ipp+x.y-z");
  for (const char* bad : {"", ":x", "1ipp://a", "ip/p://a", "ipp", "i p://a"}) {
    EXPECT_EQ(backend_uri::Scheme(bad), "") << bad;
  }
}

}  // namespace
}  // namespace quill::testing
