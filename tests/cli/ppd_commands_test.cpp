// quill tree, check and lint as users and scripts run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/Run.h"
#include "support/TempDir.h"

using quill::testing::ExamplePath;
using quill::testing::RunQuill;

namespace {
const std::string kSample = ExamplePath("QuillSample.ppd");
}

TEST(TreeCommand, OutlineShowsPagesPanesRollDownsAndValues) {
  // The --set is applied before the outline is written, so the Duplex line ends with the chosen
  // DuplexTumble instead of the default.
  auto run = RunQuill({"tree", kSample, "--set", "*Duplex=DuplexTumble"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Pages start at column zero and panes are indented two spaces; the expected pane name ends in a
  // space, so the match also requires names to be printed unchanged.
  EXPECT_NE(run.out.find("Page KRPPBasic: \"Basic\"\n  Pane QPBasicPane: \"Basic Settings \"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("      *Duplex (popup) \"2-Sided Printing\" = DuplexTumble\n"),
            std::string::npos)
      << run.out;
}

TEST(TreeCommand, SetTakesEachKindOfControlAsTyped) {
  // Keys are given without their asterisk yet answer under the starred keyword, and each value
  // comes back in its control's own form: the real 1.5 with three decimals as "1.500", the custom
  // size "612 792" as two values with six decimals each.
  auto run = RunQuill({"tree", kSample, "--json", "--set", "KRAccount=4711", "--set",
                       "KRToneCurve=1.5", "--set", "CustomPrintSize=612 792"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, nlohmann::json> controls;
  const auto tree = nlohmann::json::parse(run.out);
  // Controls are indexed by keyword so the checks below do not depend on their order in the array;
  // a keyword that is absent yields a null entry, which fails the comparison instead of throwing.
  for (const auto& c : tree["controls"]) controls[c["keyword"]] = c;
  // A job note takes its plain text, not the enciphered form that presets store.
  EXPECT_EQ(controls["*KRAccount"]["value"], "4711");
  EXPECT_EQ(controls["*KRToneCurve"]["value"], "1.500");
  EXPECT_EQ(controls["*CustomPrintSize"]["value"], "612.000000 792.000000");
}

TEST(TreeCommand, JsonDescribesTheWholeTree) {
  // Lowercase "true" is accepted for the boolean and reported further down as "True".
  auto run = RunQuill({"tree", kSample, "--json", "--set", "*KRCopies=12", "--set",
                       "*KRMirror=true"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto tree = nlohmann::json::parse(run.out);
  EXPECT_EQ(tree["file"], kSample);
  EXPECT_EQ(tree["valid_ppd"], true);
  EXPECT_EQ(tree["header"]["vendor_mac_version"], "4.1.7");
  // The error-free sample gives an empty errors list.
  EXPECT_TRUE(tree["errors"].empty());
  // The shortcut keywords must appear in exactly this order.
  EXPECT_EQ(tree["shortcuts"],
            nlohmann::json::array({"*PageSize", "*Duplex", "*KRColorMode", "*KRStaple"}));
  EXPECT_TRUE(tree["custom_xml"].is_null());

  std::map<std::string, nlohmann::json> controls;
  for (const auto& c : tree["controls"]) controls[c["keyword"]] = c;
  // The range keeps its value as text ("12") while its bound max is a JSON number, the same 9999
  // that the out-of-range message in BadArgumentsExitWithStatus2 names.
  EXPECT_EQ(controls["*KRCopies"]["value"], "12");
  EXPECT_EQ(controls["*KRCopies"]["type"], "range");
  EXPECT_EQ(controls["*KRCopies"]["max"], 9999);
  EXPECT_EQ(controls["*KRMirror"]["value"], "True");
  EXPECT_EQ(controls["*KRFinisher"]["installable"], true);
  EXPECT_EQ(controls["*KRPunch"]["multiple_choice"], true);
  // With no --set for PageSize, A4 is the first item and the selected one; each item carries
  // exactly keyword, name and selected.
  EXPECT_EQ(controls["*PageSize"]["items"][0],
            (nlohmann::json{{"keyword", "A4"}, {"name", "A4"}, {"selected", true}}));
  EXPECT_EQ(controls["*KRAccount"]["note_flags"],
            nlohmann::json::array({"Numeric", "Required", "Remembered", "PopupJN"}));
  EXPECT_EQ(controls["*KRSecurePassword"]["min_length"], 4);
  // The server-owned version reads 7 here; setting it is refused in BadArgumentsExitWithStatus2.
  EXPECT_EQ(controls["*KRUTF8_Version"]["value"], "7");
  EXPECT_EQ(controls["*CustomPrintSize"]["max_height"], 1870);

  std::map<std::string, nlohmann::json> groups;
  for (const auto& g : tree["groups"]) groups[g["keyword"]] = g;
  // A roll-down names its enclosing scroll pane as parent, and each property page entry names its
  // scroll pane by keyword.
  EXPECT_EQ(groups["QPPaperSource"]["kind"], "roll_down");
  EXPECT_EQ(groups["QPPaperSource"]["parent"], "QPBasicPane");
  EXPECT_EQ(groups["QPBasicPane"]["kind"], "scroll_pane");
  EXPECT_EQ(tree["properties"][0]["scroll_pane"], "QPBasicPane");
}

TEST(TreeCommand, JsonTextIsLaidOutAndEscapedAsADocumentDump) {
  // Names with quotes, backslashes, control characters, valid and invalid UTF-8: the tree is
  // written while walking it, and must read back to the same texts and be exactly the text a
  // JSON library writes for the document (two-space indent, invalid UTF-8 replaced).
  std::ifstream sample(kSample);
  std::string text((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  // Replaces every occurrence; the search resumes after the inserted text, so a replacement that
  // contains its own pattern is not matched again and the loop ends.
  auto replace = [&text](const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  // The declared encoding is switched to UTF-8 so the raw bytes below reach the names as UTF-8.
  replace("LanguageEncoding: ISOLatin1", "LanguageEncoding: UTF-8");
  // Quote, backslash, tab and the control bytes 0x01, 0x1f and 0x7f, all in one name.
  replace("2-Sided Printing", "q\"uo\\te\ttab\x01\x1f\x7f");
  // A valid two-byte and a valid four-byte UTF-8 sequence, which must pass through unchanged.
  replace("Short-Edge Binding", "caf\xc3\xa9 \xf0\x9f\x98\x80");
  // Two invalid sequences: a lone lead byte 0xC3 and the encoded surrogate ED A0 80.
  replace("Long-Edge Binding", "cut \xc3 and \xed\xa0\x80");
  // Gives the tone curve's range a minimum of 0.25 and a maximum of 1e20, to see how a large real
  // is written.
  replace("(0.5;2.0;0.1;1.0)", "(0.25;1e20;0.1;1.0)");
  quill::testing::TempDir dir;
  const std::string ppd = dir.Write("escapes.ppd", text);

  auto run = RunQuill({"tree", ppd, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // ordered_json keeps keys in the order they were written, so dump(2) plus a final newline equals
  // the output byte for byte only if the command's own layout and escaping match the library's.
  const auto tree = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(tree.dump(2) + "\n", run.out);

  std::map<std::string, nlohmann::ordered_json> controls;
  for (const auto& c : tree["controls"]) controls[c["keyword"]] = c;
  const auto& duplex = controls["*Duplex"];
  EXPECT_EQ(duplex["name"], "q\"uo\\te\ttab\x01\x1f\x7f");
  EXPECT_EQ(duplex["items"][2]["name"], "caf\xc3\xa9 \xf0\x9f\x98\x80");
  // Each invalid byte becomes U+FFFD (EF BF BD): the lone 0xC3 gives one, and ED A0 80 gives
  // three, one per byte.
  EXPECT_EQ(duplex["items"][1]["name"], "cut \xef\xbf\xbd and \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_NE(run.out.find(R"("name": "q\"uo\\te\ttab\u0001\u001f)" "\x7f\""), std::string::npos);
  EXPECT_EQ(controls["*KRToneCurve"]["min"], 0.25);
  // 1.0000000200408773e+20 is 1e20 rounded to single precision and written with the shortest
  // digits that read back exactly.
  EXPECT_NE(run.out.find("\"max\": 1.0000000200408773e+20,"), std::string::npos);
}

TEST(TreeCommand, JsonWriteFailureIsNotSuccess) {
  // A full disk under the output: the tree command says so and exits non-zero.
  const std::string command = std::string("exec '") + QUILL_CLI_PATH + "' tree --json '" +
                              kSample + "' > /dev/full";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // The write failure has its own status, 74, apart from the 1 and 2 the other tests expect.
  EXPECT_EQ(WEXITSTATUS(status), 74);
}

TEST(CheckCommand, AnswersPairsAfterTheChoices) {
  // The --set choices are applied first and each following pair is then asked about: under SRA3,
  // DuplexTumble is constrained and None allowed.
  auto run = RunQuill({"check", kSample, "--set", "*PageSize=SRA3", "*Duplex=DuplexTumble",
                       "*Duplex=None"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "*Duplex=DuplexTumble constrained\n*Duplex=None allowed\n");

  // Without --set the page size stays A4, as the tree test shows, so DuplexTumble is not
  // constrained; parsing both sides compares content regardless of spacing.
  auto json = RunQuill({"check", kSample, "--json", "*Duplex=DuplexTumble"});
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(R"([{"key":"*Duplex","option":"DuplexTumble","constrained":false}])"));
}

TEST(CheckCommand, KeysWithOrWithoutTheirAsterisk) {
  // As lp -o users type them; the answer names the control's keyword.
  auto run = RunQuill({"check", kSample, "--set", "PageSize=SRA3", "Duplex=DuplexTumble",
                       "*Duplex=None"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Answers name each control with its asterisk even where the pair was typed without one.
  EXPECT_EQ(run.out, "*Duplex=DuplexTumble constrained\n*Duplex=None allowed\n");
}

TEST(CheckCommand, AsksAboutTheOptionAValueStandsFor) {
  // A boolean set as "true" is the option "True" of the constraint lines.
  std::ifstream sample(kSample);
  std::string text((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  text.insert(text.find("*% End of PPD file"),
              "*UIConstraints: *PageSize SRA3 *KRMirror True\n"
              "*UIConstraints: *KRMirror True *PageSize SRA3\n");
  quill::testing::TempDir dir;
  const std::string ppd = dir.Write("mirror.ppd", text);
  // Lowercase "true" and "false" are taken as the options True and False before the constraint is
  // looked up, and the answer names that option.
  auto run = RunQuill({"check", ppd, "--set", "PageSize=SRA3", "KRMirror=true", "KRMirror=false"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "*KRMirror=True constrained\n*KRMirror=False allowed\n");
}

TEST(CheckCommand, ListsConflicts) {
  // With --conflicts and no pairs, each option that the current choices constrain is listed; after
  // KRFinisher=None these are two staple positions.
  auto run = RunQuill({"check", kSample, "--conflicts", "--set", "*KRFinisher=None"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "*KRStaple=TopLeft constrained\n*KRStaple=DualLeft constrained\n");
}

TEST(LintCommand, ReportsErrorsWithTheirLinesAndValidity) {
  quill::testing::TempDir dir;
  // The file's first line is the header, its third a shortcut naming an option that does not
  // exist, its fourth a flags line, and its fifth an *OpenUIKRT that is never closed.
  const std::string broken = dir.Write("broken.ppd",
                                       "*PPD-Adobe: \"4.3\"\n"
                                       "*% a comment\n"
                                       "*%KRShortcut: *Missing\n"
                                       "*%KRTFlags: *A Spooler\n"
                                       "*OpenUIKRT *A/A: PickOne\n");
  auto run = RunQuill({"lint", broken});
  EXPECT_EQ(run.status, 1);
  // An error found only after the whole file was read (the empty tree) has no line.
  EXPECT_EQ(run.out,
            broken + ":5: *A: an *OpenUIKRT section, which is skipped (PPDErr_OpenUIKRTParsing2)\n" +
                broken + ":5: *A: the *OpenUIKRT section has no *CloseUIKRT; reading stopped there "
                         "(PPDErr_OpenUIKRTParsing1)\n" +
                broken + ":3: *Missing: a *%KRShortcut names no option of the file "
                         "(PPDErr_BadShortcut)\n" +
                broken + ": no property pages (*%KRTPropPage) (PPDErr_NoPropertyPages)\n" +
                broken + ": no groups (*%KRTGroupName) (PPDErr_NoGroups)\n" +
                broken + ": no options (PPDErr_NoControls)\n" + broken + ": not a valid PPD\n");

  auto json = RunQuill({"lint", broken, "--json"});
  auto report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["valid_ppd"], false);
  // In JSON each error carries name, fatal and line, and an error about the whole file has a null
  // line.
  EXPECT_EQ(report["errors"][0]["name"], "PPDErr_OpenUIKRTParsing2");
  EXPECT_EQ(report["errors"][0]["fatal"], false);
  EXPECT_EQ(report["errors"][0]["line"], 5);
  EXPECT_EQ(report["errors"][2]["line"], 3);
  EXPECT_TRUE(report["errors"][3]["line"].is_null());

  auto sample = RunQuill({"lint", kSample});
  EXPECT_EQ(sample.status, 0);
  EXPECT_EQ(sample.out, kSample + ": valid PPD\n");
}

// What this parser reads but cupsd cannot (a comment whose quoted text runs onto a second line):
// lint says so, since such a queue would refuse every command job.
TEST(LintCommand, ReportsWhatTheSpoolerCannotRead) {
  quill::testing::TempDir dir;
  std::ifstream in(kSample);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = "*%KRTJobNote: *KRSecurePassword";
  const size_t at = text.find(marker);
  // A quoted value split across two lines, placed before the password job note.
  text.insert(at, "*%KRTCode: \"first\nsecond\"\n");
  // libcups stops at the second line of the quoted text.
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 2;
  const std::string ppd = dir.Write("twoline.ppd", text);
  auto run = RunQuill({"lint", ppd});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(":" + std::to_string(line) +
                         ": libcups cannot read the file: Missing asterisk in column 1"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("not a valid PPD"), std::string::npos);
  auto json = nlohmann::json::parse(RunQuill({"lint", ppd, "--json"}).out);
  EXPECT_EQ(json["valid_ppd"], false);
  // The same number comes back as cups_error.line, and the unmodified sample gives a null
  // cups_error.
  EXPECT_EQ(json["cups_error"]["line"], line);
  EXPECT_TRUE(nlohmann::json::parse(RunQuill({"lint", kSample, "--json"}).out)["cups_error"].is_null());
}

TEST(PPDCommands, BadArgumentsExitWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Keys are echoed as typed, with or without asterisk; near misses such as DuplexTumbel or duplx
  // get a suggestion, and wrong choices list every choice. Values are checked by kind: "2,5" is no
  // number, 100000 leaves 1..9999, a numeric note names the first character it refuses, and a
  // server-owned value cannot be set. check words its choice error differently from tree.
  const std::vector<Case> cases = {
      {{"tree", "/nonexistent.ppd"}, "quill: cannot read /nonexistent.ppd: no such file\n"},
      {{"tree", kSample, "--set", "*Nope=1"}, "quill: no option *Nope in " + kSample + "\n"},
      {{"tree", kSample, "--set", "Nope=1"}, "quill: no option Nope in " + kSample + "\n"},
      {{"tree", kSample, "--set", "*Duplex=Sideways"},
       "quill: no choice Sideways for Duplex in " + kSample +
           " (choices: None, DuplexNoTumble, DuplexTumble)\n"},
      {{"tree", kSample, "--set", "Duplex=DuplexTumbel"},
       "quill: no choice DuplexTumbel for Duplex in " + kSample +
           "; did you mean DuplexTumble? (choices: None, DuplexNoTumble, DuplexTumble)\n"},
      {{"tree", kSample, "--set", "duplx=None"},
       "quill: no option duplx in " + kSample + "; did you mean Duplex?\n"},
      {{"tree", kSample, "--set", "KRToneCurve=2,5"},
       "quill: value \"2,5\" for *KRToneCurve is not a number\n"},
      {{"tree", kSample, "--set", "*KRCopies=100000"},
       "quill: value \"100000\" for *KRCopies is outside 1..9999\n"},
      {{"tree", kSample, "--set", "*KRAccount=12ab"},
       "quill: value \"12ab\" for *KRAccount has the character \"a\", which the note refuses\n"},
      {{"tree", kSample, "--set", "*KRUTF8_Version=8"},
       "quill: value \"8\" for *KRUTF8_Version belongs to the server and cannot be set\n"},
      {{"tree", kSample, "--set", "novalue"}, "quill: expected KEY=VALUE, got \"novalue\"\n"},
      {{"check", kSample}, "quill: check needs KEY=OPTION pairs or --conflicts\n"},
      {{"check", kSample, "*Nope=x"}, "quill: no option *Nope in " + kSample + "\n"},
      {{"check", kSample, "*Duplex=Bogus"},
       "quill: value \"Bogus\" for *Duplex is not one of its options (None, DuplexNoTumble, "
       "DuplexTumble)\n"},
      {{"check", kSample, "KRMirror=Maybe"},
       "quill: value \"Maybe\" for *KRMirror is not True or False\n"},
  };
  for (const auto& c : cases) {
    auto run = RunQuill(c.args);
    // Only the status and the whole of standard error are compared; args[1] names the failing
    // case.
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(RunQuill({"tree", kSample, "--parse-options", "7"}).status, 2);
}

// A file that is no PPD this parser reads is named with what it is, before any parse: by every
// command that takes a PPD, in one line, and by lint as its finding.
TEST(PPDCommands, SayWhatAFileIsInsteadOfWhatItsParseRunsInto) {
  quill::testing::TempDir dir;
  std::ifstream in(kSample, std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string old = dir.Write("old.ppd", "*PPD-Adobe: \"4.0\"\n*FormatVersion: \"4.0\"\n");
  // A well-formed 4.3 PPD with a standard *OpenUI option but none of Quill's own lines, so it
  // reads as not a Quill PPD.
  const std::string plain = dir.Write("plain.ppd",
                                      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n"
                                      "*OpenUI *Duplex: PickOne\n*DefaultDuplex: None\n"
                                      "*Duplex None: \"\"\n*CloseUI: *Duplex\n");
  const std::string text = dir.Write("notes.txt", "just text\n");
  // gzip's magic number is all it takes to be told apart.
  const std::string packed = dir.Write("sample.ppd.gz", std::string("\x1f\x8b\x08\x00", 4) + sample);
  const std::string folder = dir.path().string();
  const std::string not_quill = "not a Quill PPD: its options work through lp -o";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error
    std::string out;  // the whole of standard output
  };
  // Commands other than lint exit 2 with a one-line message on standard error and nothing on
  // standard output; lint exits 1 and prints the same description as its finding on standard
  // output. The last cases cover ticket's -o, watermark and --output arguments, and the --filter
  // and --ppd files of queue add.
  const std::vector<Case> cases = {
      {{"tree", folder}, 2, "quill: cannot read " + folder + ": it is a folder\n", ""},
      {{"tree", old}, 2, "quill: " + old + ": a PPD of format 4.0; Quill reads format 4.3\n", ""},
      {{"tree", packed}, 2, "quill: " + packed + ": compressed with gzip; unpack it first (gunzip)\n",
       ""},
      {{"tree", text}, 2, "quill: " + text + ": not a PPD: it does not begin with *PPD-Adobe\n", ""},
      {{"check", plain, "Duplex=None"}, 2, "quill: " + plain + ": " + not_quill + "\n", ""},
      {{"settings", plain}, 2, "quill: " + plain + ": " + not_quill + "\n", ""},
      {{"ticket", plain}, 2, "quill: " + plain + ": " + not_quill + "\n", ""},
      {{"lint", plain}, 1, "", plain + ": " + not_quill + "\n"},
      {{"lint", old}, 1, "", old + ": a PPD of format 4.0; Quill reads format 4.3\n"},
      {{"lint", packed}, 1, "", packed + ": compressed with gzip; unpack it first (gunzip)\n"},
      {{"ticket", kSample, "-o", "ticket.xml"}, 2,
       "quill: -o takes KEY=VALUE as print does, not \"ticket.xml\"; write the ticket to a file "
       "with --output FILE\n",
       ""},
      {{"ticket", kSample, "--watermark", "9"}, 2,
       "quill: no watermark 9 (the list has 5; 0 for none)\n", ""},
      {{"ticket", kSample, "--output", folder}, 2,
       "quill: cannot write " + folder + ": it is a folder\n", ""},
      {{"queue", "add", "q", "--ppd", kSample, "--uri", "ipp://server/ipp/print", "--filter",
        folder + "/none"},
       2, "quill: cannot use the filter " + folder + "/none: no such file\n", ""},
      {{"queue", "add", "q", "--ppd", kSample, "--uri", "ipp://server/ipp/print", "--filter",
        text},
       2, "quill: cannot use the filter " + text + ": not executable\n", ""},
      {{"queue", "add", "q", "--ppd", packed, "--uri", "ipp://server/ipp/print"}, 2,
       "quill: " + packed + ": compressed with gzip; unpack it first (gunzip)\n", ""},
  };
  // Both streams are compared whole, so any extra line on either one fails.
  for (const Case& c : cases) {
    const auto run = RunQuill(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
  }
}
