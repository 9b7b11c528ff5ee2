// The dialog-options block: what each job note and watermark becomes, that the block reads back
// as written, that putting it into a PPD twice changes nothing more, that libcups reads it and
// that this system's own parser does not.
#include "output/DialogOptions.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "foundation/ProcessGlobals.h"
#include "output/KRTWatermarkList.h"
#include "ppddata/CupsPPD.h"
#include "support/TempDir.h"

namespace quill::testing {
namespace {

// Deleter for PPDPtr: a KRTPPD is given up through its own Release call, not through delete.
struct PPDRelease {
  void operator()(KRTPPD* ppd) const { ppd->Release(); }
};
using PPDPtr = std::unique_ptr<KRTPPD, PPDRelease>;

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on LF only and keeps any CR inside the line; a final LF adds no empty line, so a\n\nb\n
// gives "a", "" and "b", and empty text gives no lines at all.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// True only when some line equals line exactly, not when a line merely contains it.
bool HasLine(std::string_view text, const std::string& line) {
  const std::vector<std::string> lines = SplitLines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A watermark record: fixed leading fields with the text appended as the last field, so records
// differ only in their text.
std::string Record(std::string_view text) {
  return "0,0,0,192,192,192,0,0,0,450,0,0,72,Helvetica-Bold," + std::string(text);
}

KRTWatermarkList Watermarks(const std::vector<std::string>& texts) {
  KRTWatermarkList list;
  // Each record must be accepted by Add; a refused one fails the test.
  for (const std::string& text : texts) EXPECT_TRUE(list.Add(Record(text).c_str())) << text;
  return list;
}

class DialogOptionsTest : public ::testing::Test {
 protected:
  // Reset both before and after each test, so process state set while parsing in one test never
  // reaches another.
  void SetUp() override { ResetProcessGlobals(); }
  void TearDown() override { ResetProcessGlobals(); }

  // A PPD with `encoding` (none when empty) and the given lines before its end marker.
  static std::string PPDText(const std::string& lines, const std::string& encoding = "ISOLatin1") {
    // Header lines, then the encoding line if any, then the caller's lines, with the end marker
    // last, so the caller's lines always sit before the marker.
    std::string text =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n";
    if (!encoding.empty()) text += "*LanguageEncoding: " + encoding + "\n";
    text +=
        "*PCFileName: \"QUILLDO.PPD\"\n*ModelName: \"Quill Dialog Options\"\n"
        "*NickName: \"Quill Dialog Options\"\n*%KRVersion: 4.1\n";
    return text + lines + "*% End of PPD file\n";
  }

  PPDPtr Parse(const std::string& text) {
    // Cleared before every parse, so a value left by an earlier parse in the same test does not
    // carry into this one.
    Globals().endOfPPDLatch = false;
    // Each parse gets its own file, p1.ppd, p2.ppd and so on, so no two PPDs of a test are written
    // to the same path.
    return PPDPtr(new KRTPPD(dir_.Write("p" + std::to_string(++count_) + ".ppd", text), 3));
  }

  std::string Block(const std::string& text, const KRTWatermarkList& watermarks = {}) {
    PPDPtr ppd = Parse(text);
    return DialogOptionLines(*ppd, watermarks);
  }

  TempDir dir_;
  int count_ = 0;
};

// Each note's flags, lengths and display name give its option's lines.
TEST_F(DialogOptionsTest, EachNoteBecomesACustomOption) {
  // Each case traces one note's flags to a parameter: length 4 with Numeric gives int 0 9999,
  // Required raises the minimum to 1, Password with Encrypt and MinLength4 gives passcode 4 8, and
  // a length of 0 gives the upper bound 255.
  const struct {
    const char* note;       // the *%KRTJobNote value
    const char* keyword;    // without "*"
    const char* label;      // as written
    const char* parameter;  // after "1 "
  } cases[] = {
      {"*KRAccount/Account Number: 16|Numeric|Required|Remembered|PopupJN", "KRAccount",
       "Account Number", "string 1 16"},
      {"*KRPin/PIN: 8|Numeric|Password|Encrypt|MinLength4", "KRPin", "PIN", "passcode 4 8"},
      {"*KRSecret/Secret: 0|Password", "KRSecret", "Secret", "password 0 255"},
      {"*KRSecretText/Secret Text: 12|Alpha|Numeric|Password|Required", "KRSecretText",
       "Secret Text", "password 1 12"},
      {"*KRCode/Code: 4|Numeric", "KRCode", "Code", "int 0 9999"},
      {"*KRCode1/Code: 1|Numeric|Required", "KRCode1", "Code", "int 0 9"},
      {"*KRCode9/Code: 9|Numeric", "KRCode9", "Code", "int 0 999999999"},
      {"*KRCode10/Code: 10|Numeric", "KRCode10", "Code", "string 0 10"},
      {"*KRCodeAny/Code: 0|Numeric", "KRCodeAny", "Code", "string 0 255"},
      // Digits and something else are no longer digits only.
      {"*KRDash/Dash: 4|Numeric|Hyphen", "KRDash", "Dash", "string 0 4"},
      {"*KRDecimal/Decimal: 4|Decimal", "KRDecimal", "Decimal", "string 0 4"},
      {"*KRLCD/LCD: 4|Numeric|LCD", "KRLCD", "LCD", "string 0 4"},
      {"*KRJobName/Job Name: 63|Alpha|Numeric|Space", "KRJobName", "Job Name", "string 0 63"},
      // A minimum above the maximum is the maximum.
      {"*KRShort/Short: 3|MinLength5", "KRShort", "Short", "string 3 3"},
      // Latin-1 of the PPD, and the characters that end a label's parts, in hexadecimal.
      {"*KRNumero/Num<E9>ro de compte: 20", "KRNumero", "Num<E9>ro de compte", "string 0 20"},
      {"*KRRef/Ref<3A> A<2F>B <3C>x<3E>: 20", "KRRef", "Ref<3A> A<2F>B <3C>x<3E>", "string 0 20"},
      // No display name but a blank: the keyword. Blanks at the ends go.
      {"*KRNoName/ : 20", "KRNoName", "KRNoName", "string 0 20"},
      {"*KRBlanks/  Two Blanks  : 20", "KRBlanks", "Two Blanks", "string 0 20"},
      {"*K2345678901234567890123456789/Longest: 5", "K2345678901234567890123456789", "Longest",
       "string 0 5"},
  };
  std::string lines;
  // The parser reads the line after a note for its default and code: a blank line ends each.
  for (const auto& c : cases) lines += std::string("*%KRTJobNote: ") + c.note + "\n\n";
  const std::string block = Block(PPDText(lines));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string key = c.keyword;
    const std::string label = c.label;
    // The full run of lines one note must give: a PickOne whose only fixed choice and default is
    // None, then a custom choice whose single Text parameter carries the case's type and bounds.
    const std::string expected =
        "*OpenUI *" + key + "/" + label + ": PickOne\n" + "*OrderDependency: 100 AnySetup *" + key +
        "\n" + "*Default" + key + ": None\n" + "*" + key + " None/None: \"\"\n" + "*CloseUI: *" +
        key + "\n" + "*Custom" + key + " True/" + label + ": \"\"\n" + "*ParamCustom" + key +
        " Text/" + label + ": 1 " + c.parameter + "\n";
    // Searched for rather than compared, since the lines of the other options sit before and after
    // this one.
    EXPECT_NE(block.find(expected), std::string::npos) << block;
  }
  // In tree order, inside one group, between the block's first two and last lines.
  std::vector<std::string> keywords;
  for (const auto& c : cases) keywords.push_back(std::string("*") + c.keyword);
  // Reading the block back gives the keywords in the order the notes appear in the PPD, each with
  // its star.
  const std::optional<DialogOptions> read = ReadDialogOptions(block);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->keywords, keywords);
  const std::vector<std::string> all = SplitLines(block);
  // Start, version, group open, group close and end make five lines, the fewest a block with notes
  // can have.
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all[0], kDialogOptionsStartLine);
  EXPECT_EQ(all[1], kDialogOptionsVersionLine);
  EXPECT_EQ(all[2], "*OpenGroup: QuillJobNotes/Job Notes");
  EXPECT_EQ(all[all.size() - 2], "*CloseGroup: QuillJobNotes");
  EXPECT_EQ(all.back(), kDialogOptionsEndLine);
}

// A keyword libcups could not read, or one given twice, gets no option.
TEST_F(DialogOptionsTest, NotesWithUnusableKeywordsAreLeftOut) {
  // Only KRGood stays: a dollar sign, a Latin-1 letter and a 30-character keyword are refused (29
  // characters passed in the test above), the second KRGood is dropped, and QuillWatermark is the
  // watermark option's own keyword.
  const std::string block =
      Block(PPDText("*%KRTJobNote: *KRGood/Good: 5\n\n"
                    "*%KRTJobNote: *KR$Bad/Bad: 5\n\n"
                    "*%KRTJobNote: *KR\xE9t\xE9/Accent: 5\n\n"
                    "*%KRTJobNote: *K23456789012345678901234567890/Too Long: 5\n\n"
                    "*%KRTJobNote: *KRGood/Again: 5\n\n"
                    "*%KRTJobNote: *QuillWatermark/Taken: 5\n\n"));
  const std::optional<DialogOptions> read = ReadDialogOptions(block);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->keywords, std::vector<std::string>{"*KRGood"});
  // The first of the two KRGood notes wins: the second one's label appears nowhere in the block.
  EXPECT_EQ(block.find("Again"), std::string::npos);
  EXPECT_EQ(block.find("Taken"), std::string::npos);
}

// Watermark labels come from UTF-8 records: what the PPD's encoding lacks is "?", and a label is
// cut on a character boundary where libcups would cut it.
TEST_F(DialogOptionsTest, WatermarkLabelsInThePPDsEncoding) {
  const std::string long_text(100, 'L');
  // Each case traces a UTF-8 text to the label bytes in the PPD's encoding, written in
  // hexadecimal: in Latin-1, ü and Ä have bytes and come out as <FC> and <C4>, while the dash and
  // each of the two CJK characters have none and become one ? each.
  const struct {
    const char* encoding;
    std::string text;
    std::string label;
  } cases[] = {
      {"ISOLatin1", "ENTWURF", "ENTWURF"},
      {"ISOLatin1", "F\xC3\xBCr \xC3\x84mter \xE2\x80\x93 \xE6\xA9\x9F\xE5\xAF\x86",
       "F<FC>r <C4>mter ? ??"},
      {"", "Caf\xC3\xA9", "Caf<E9>"},         // no *LanguageEncoding: Latin-1
      {"Klingon", "Caf\xC3\xA9", "Caf<E9>"},  // unknown: Latin-1
      {"ISOLatin2", "\xC5\x81\xC3\xB3\xC5\xBA", "<A3F3BC>"},
      {"WindowsANSI", "\xE2\x82\xAC 5", "<80> 5"},
      {"UTF-8", "\xE6\xA9\x9F\xE5\xAF\x86", "<E6A99FE5AF86>"},
      {"JIS83-RKSJ", "\xE6\xA9\x9F", "<8B40>"},
      {"ISOLatin1", "a/b:c<d>e", "a<2F>b<3A>c<3C>d<3E>e"},
      {"ISOLatin1", long_text, std::string(80, 'L')},
      // 79 bytes and a two-byte character would make 81: the character goes.
      {"ISOLatin1", std::string(79, 'L') + "\xC3\xA9", std::string(79, 'L')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.text);
    const std::string block = Block(PPDText("", c.encoding), Watermarks({c.text}));
    // The watermark is always the first choice, W1, and its whole line must match.
    EXPECT_TRUE(HasLine(block, "*QuillWatermark W1/" + c.label + ": \"\"")) << block;
  }
}

// A label of characters that each need their own hexadecimal substring stays within what libcups
// reads on one line.
TEST_F(DialogOptionsTest, EveryLineFitsLibcups) {
  // Written in full, the label would be 60 times <3A>a, 300 bytes, so it has to be cut to fit on a
  // line.
  std::string text;
  for (int i = 0; i < 60; ++i) text += ":a";
  // The longest keyword that passed above, with a 168-byte label already in hexadecimal: 24 times
  // the 7 bytes of <3A3A>a.
  std::string name = "*%KRTJobNote: *K2345678901234567890123456789/";
  for (int i = 0; i < 24; ++i) name += "<3A3A>a";
  const std::string block =
      Block(PPDText(name + ": 255|Numeric|Password|MinLength255\n\n"), Watermarks({text}));
  EXPECT_NE(block.find("*ParamCustomK2345678901234567890123456789 Text/<3A3A>a"), std::string::npos)
      << block;
  EXPECT_NE(block.find("*QuillWatermark W1/<3A>a<3A>a"), std::string::npos) << block;
  // Every line, note and watermark alike, is held to 255 bytes.
  for (const std::string& line : SplitLines(block)) EXPECT_LE(line.size(), 255u) << line;
}

TEST_F(DialogOptionsTest, WatermarksInListOrderWithTheirRecords) {
  // Records over one line's worth of digits, one far over the text a watermark prints (the
  // record keeps it whole).
  const KRTWatermarkList list =
      Watermarks({"CONFIDENTIAL", "DRAFT", std::string(200, 'X'), std::string(3000, 'Y')});
  const std::string block = Block(PPDText(""), list);
  // Without notes only the watermark group.
  EXPECT_EQ(block.find("QuillJobNotes"), std::string::npos);
  // The group, the option, its default and its None choice come first, and the W1 choice line is
  // followed directly by W1's record line.
  EXPECT_NE(block.find("*OpenGroup: QuillWatermark/Watermark\n"
                       "*OpenUI *QuillWatermark/Watermark: PickOne\n"
                       "*OrderDependency: 100 AnySetup *QuillWatermark\n"
                       "*DefaultQuillWatermark: None\n"
                       "*QuillWatermark None/None: \"\"\n"
                       "*QuillWatermark W1/CONFIDENTIAL: \"\"\n"
                       "*%QuillWatermarkRecord W1: "),
            std::string::npos)
      << block;
  // Records are written in lowercase hexadecimal of the record bytes; the whole of DRAFT's record
  // fits on this one line.
  EXPECT_TRUE(HasLine(block,
                      "*%QuillWatermarkRecord W2: "
                      "302c302c302c3139322c3139322c3139322c302c302c302c3435302c302c302c3732"
                      "2c48656c7665746963612d426f6c642c4452414654"));
  const std::optional<DialogOptions> read = ReadDialogOptions(block);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->keywords, std::vector<std::string>{"*QuillWatermark"});
  const std::vector<std::string> stored = list.StoredLines();
  ASSERT_EQ(read->watermarks.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read->watermarks[i].first, "W" + std::to_string(i + 1));
    // Records that spanned several lines are joined back, and each equals the line the list itself
    // stores, the 3000-character one included.
    EXPECT_EQ(read->watermarks[i].second, stored[i]);
  }
}

TEST_F(DialogOptionsTest, NeitherNotesNorWatermarksGiveNoBlock) {
  // No block at all, not even the start and end lines.
  EXPECT_EQ(Block(PPDText("")), "");
}

// The sample's notes and the default watermarks, as queue add makes them.
std::string SampleBlock(KRTPPD& ppd) {
  // Five default texts, so the option has None plus W1 to W5.
  return DialogOptionLines(ppd, Watermarks({"CONFIDENTIAL", "DRAFT", "COPY", "URGENT", "SAMPLE"}));
}

TEST_F(DialogOptionsTest, ThePutBlockReadsBackAsWritten) {
  const std::string sample = ReadText(ExamplePath("QuillSample.ppd"));
  PPDPtr ppd = Parse(sample);
  const std::string block = SampleBlock(*ppd);
  const std::string text = WithDialogOptions(sample, block);
  const std::optional<DialogOptions> read = ReadDialogOptions(text);
  ASSERT_TRUE(read);
  // The sample's three notes in tree order, with the watermark option last.
  EXPECT_EQ(read->keywords, (std::vector<std::string>{"*KRAccount", "*KRJobName",
                                                      "*KRSecurePassword", "*QuillWatermark"}));
  ASSERT_EQ(read->watermarks.size(), 5u);
  // The fifth record reads back as the exact record text for SAMPLE.
  EXPECT_EQ(read->watermarks[4], (std::pair<std::string, std::string>{"W5", Record("SAMPLE")}));
  // CR LF lines read the same.
  std::string crlf;
  // Every line, the last one included, gets CR LF, since SplitLines leaves no empty final line.
  for (const std::string& line : SplitLines(text)) crlf += line + "\r\n";
  const std::optional<DialogOptions> read_crlf = ReadDialogOptions(crlf);
  ASSERT_TRUE(read_crlf);
  EXPECT_EQ(read_crlf->keywords, read->keywords);
  EXPECT_EQ(read_crlf->watermarks, read->watermarks);
}

TEST_F(DialogOptionsTest, PuttingTheBlockIn) {
  // A minimal block of start, version and end lines is enough: WithDialogOptions puts in whatever
  // block it is given.
  const std::string block =
      "*% ===== Options for standard print dialogs (made by quill queue "
      "add; replaced when it runs again) =====\n*%QuillDialogOptions: 1\n"
      "*%QuillDialogOptionsEnd\n";
  // The same block with CR LF. The CR LF cases expect it even though block is given with LF, so
  // the block takes on the PPD's line ends.
  const std::string crlf_block =
      "*% ===== Options for standard print dialogs (made by quill queue "
      "add; replaced when it runs again) =====\r\n"
      "*%QuillDialogOptions: 1\r\n*%QuillDialogOptionsEnd\r\n";
  const std::string head = "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n";
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"after the end marker", head + "*% End of PPD file\n",
       head + "*% End of PPD file\n" + block},
      {"lines below the marker stay", head + "*% End of PPD file\n*%Later\n",
       head + "*% End of PPD file\n*%Later\n" + block},
      {"marker added", head, head + "*% End of PPD file\n" + block},
      {"no final line end", "*PPD-Adobe: \"4.3\"\n*% End of PPD file",
       "*PPD-Adobe: \"4.3\"\n*% End of PPD file\n" + block},
      {"no final line end, no marker", "*PPD-Adobe: \"4.3\"",
       "*PPD-Adobe: \"4.3\"\n*% End of PPD file\n" + block},
      {"CR LF", "*PPD-Adobe: \"4.3\"\r\n*ModelName: \"M\"",
       "*PPD-Adobe: \"4.3\"\r\n*ModelName: \"M\"\r\n*% End of PPD file\r\n" + crlf_block},
      {"an earlier block goes, what follows it stays",
       head + "*% End of PPD file\n" + block + "*KRBlock0000: \"x\"\n",
       head + "*% End of PPD file\n*KRBlock0000: \"x\"\n" + block},
      {"an earlier CR LF block goes", "*PPD-Adobe: \"4.3\"\r\n" + crlf_block,
       "*PPD-Adobe: \"4.3\"\r\n*% End of PPD file\r\n" + crlf_block},
      {"a cut earlier block goes to the end", head + "*% End of PPD file\n" + block.substr(0, 150),
       head + "*% End of PPD file\n" + block},
      {"a line that only starts like the block stays",
       head + std::string(kDialogOptionsStartLine) + " and more\n",
       head + std::string(kDialogOptionsStartLine) + " and more\n*% End of PPD file\n" + block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is put in once and checked, then put in again, and the second pass must change
    // nothing.
    const std::string once = WithDialogOptions(c.in, block);
    EXPECT_EQ(once, c.out);
    EXPECT_EQ(WithDialogOptions(once, block), once);
  }
  // An empty block only takes the old one away.
  EXPECT_EQ(WithDialogOptions(head + "*% End of PPD file\n" + block, ""),
            head + "*% End of PPD file\n");
  // With no old block and an empty block, not even the end marker is added, unlike in the marker
  // added case.
  EXPECT_EQ(WithDialogOptions(head, ""), head);
}

TEST_F(DialogOptionsTest, TheVendorsLinesStayByteForByte) {
  const std::string sample = ReadText(ExamplePath("QuillSample.ppd"));
  PPDPtr ppd = Parse(sample);
  const std::string block = SampleBlock(*ppd);
  const std::string once = WithDialogOptions(sample, block);
  EXPECT_EQ(once, sample + block);  // the sample has its end marker and a final line end
  EXPECT_EQ(WithDialogOptions(once, block), once);
  // A new list replaces the old block rather than adding a second.
  const std::string other = DialogOptionLines(*ppd, Watermarks({"DRAFT"}));
  // A different block replaces the old one after the vendor's text, giving the sample plus the new
  // block only.
  EXPECT_EQ(WithDialogOptions(once, other), sample + other);
}

// Junk and cut blocks: no crash, and nothing that was not written.
TEST_F(DialogOptionsTest, ReadingJunk) {
  // The start, version and end lines as the writer makes them, each ending in LF.
  const std::string start = std::string(kDialogOptionsStartLine) + "\n";
  const std::string version = std::string(kDialogOptionsVersionLine) + "\n";
  const std::string end = std::string(kDialogOptionsEndLine) + "\n";
  // A valid record line for W1: the bytes of Record("OK") in lowercase hexadecimal, high nibble
  // first.
  const std::string good_record = "*%QuillWatermarkRecord W1: " + [] {
    std::string hex;
    for (const unsigned char c : Record("OK")) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    return hex;
  }() + "\n";
  // block says whether a block is found at all; keywords and choices are what a found block
  // yields.
  const struct {
    const char* what;
    std::string text;
    bool block;
    std::vector<std::string> keywords;
    std::vector<std::string> choices;
  } cases[] = {
      {"nothing", "", false, {}, {}},
      {"no block", "*PPD-Adobe: \"4.3\"\n*OpenUI *KRAccount/A: PickOne\n", false, {}, {}},
      {"start line only", start, false, {}, {}},
      {"another version",
       start + "*%QuillDialogOptions: 2\n*OpenUI *A/A: PickOne\n" + end,
       false,
       {},
       {}},
      {"start line inside a longer line", "x" + start + version + end, false, {}, {}},
      {"empty block", start + version + end, true, {}, {}},
      {"cut after the version line", start + version, true, {}, {}},
      {"cut in a line", start + version + "*OpenUI *KRAcc", true, {}, {}},
      {"keywords that are not plain",
       start + version +
           "*OpenUI *KR$/A: PickOne\n*OpenUI KRNoStar/A: PickOne\n*OpenUI *: PickOne\n"
           "*OpenUI *KRNoColon\n*OpenUI *KRGood/A: PickOne\n*OpenUI *KRGood/A: PickOne\n" +
           end,
       true,
       {"*KRGood"},
       {}},
      {"a line over 255 bytes",
       start + version + "*OpenUI *KRLong/" + std::string(300, 'a') + ": PickOne\n" + end,
       true,
       {},
       {}},
      {"lines after the end line",
       start + version + end + "*OpenUI *KRAfter/A: PickOne\n",
       true,
       {},
       {}},
      {"records",
       start + version + good_record +
           "*%QuillWatermarkRecord W2: 3g\n"      // not hexadecimal
           "*%QuillWatermarkRecord W3: 303\n"     // odd
           "*%QuillWatermarkRecord W4: 610162\n"  // no valid watermark
           "*%QuillWatermarkRecord W0: 30\n"      // no such choice
           "*%QuillWatermarkRecord W100: 30\n"
           "*%QuillWatermarkRecord W05: 30\n"
           "*%QuillWatermarkRecord W6 30\n" +
           end,
       true,
       {},
       {"W1"}},
      {"a record over the limit",
       start + version +
           [] {
             // 52 lines of 200 digits make 10400 digits, 5200 bytes once joined, and the whole W1
             // record is dropped rather than cut.
             std::string lines;
             // 52 lines of 200 digits: more than KRTWatermark::kMaxRecordText bytes.
             for (int i = 0; i < 52; ++i)
               lines += "*%QuillWatermarkRecord W1: " + std::string(200, '3') + "\n";
             return lines;
           }() +
           end,
       true,
       {},
       {}},
      {"the last block counts",
       start + version + "*OpenUI *KRFirst/A: PickOne\n" + end + start + version +
           "*OpenUI *KRSecond/A: PickOne\n" + end,
       true,
       {"*KRSecond"},
       {}},
      {"CR only",
       "*PPD-Adobe: \"4.3\"\r" + std::string(kDialogOptionsStartLine) + "\r" +
           std::string(kDialogOptionsVersionLine) + "\r*OpenUI *KRCr/A: PickOne\r" +
           std::string(kDialogOptionsEndLine),
       true,
       {"*KRCr"},
       {}},
  };
  // Traced from the cases: a start line alone, version 2, or a start line inside a longer line
  // gives no block; a block cut after the version line or inside a line still counts; lines over
  // 255 bytes and keywords without a star, name or colon are skipped; and a repeated keyword
  // appears once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<DialogOptions> read = ReadDialogOptions(c.text);
    ASSERT_EQ(read.has_value(), c.block);
    if (!read) continue;
    EXPECT_EQ(read->keywords, c.keywords);
    std::vector<std::string> choices;
    // Only the choice names are compared. In the records case W1 is the one valid record, and it
    // is returned even though that block has no QuillWatermark keyword.
    for (const auto& [choice, record] : read->watermarks) choices.push_back(choice);
    EXPECT_EQ(choices, c.choices);
  }
}

// A block cut anywhere gives nothing or a part of what the whole block gives, in the same order.
TEST_F(DialogOptionsTest, ACutBlockGivesAPartOfTheWhole) {
  const std::string sample = ReadText(ExamplePath("QuillSample.ppd"));
  PPDPtr ppd = Parse(sample);
  const std::string text = WithDialogOptions(sample, SampleBlock(*ppd));
  const std::optional<DialogOptions> whole = ReadDialogOptions(text);
  ASSERT_TRUE(whole);
  // The sample has its marker and a final line end, so text is the sample followed by the block,
  // and these prefixes cut the block at every byte: one read per byte, plus the whole.
  for (std::size_t size = sample.size(); size <= text.size(); ++size) {
    const std::optional<DialogOptions> part =
        ReadDialogOptions(std::string_view(text).substr(0, size));
    if (!part) continue;
    // The keywords of a cut block must be a leading run of the whole list; its watermarks need
    // only appear somewhere in the whole.
    ASSERT_LE(part->keywords.size(), whole->keywords.size()) << size;
    EXPECT_TRUE(std::equal(part->keywords.begin(), part->keywords.end(), whole->keywords.begin()))
        << size;
    for (const auto& watermark : part->watermarks) {
      EXPECT_NE(std::find(whole->watermarks.begin(), whole->watermarks.end(), watermark),
                whole->watermarks.end())
          << size;
    }
  }
}

// The keywords and controls this system's parser finds, with their types, in tree order.
std::vector<std::pair<std::string, int>> ControlsOf(KRTPPD& ppd) {
  std::vector<std::pair<std::string, int>> controls;
  CNTL_TYPE type = kBaseControl;
  for (PPDXControl* c = ppd.GetControls()->First(type); c != nullptr;
       c = ppd.GetControls()->Next(type)) {
    // A control without a keyword is kept with an empty name, so the entries still line up with
    // the other tree's.
    controls.emplace_back(c->Keyword() != nullptr ? c->Keyword() : "", static_cast<int>(type));
  }
  return controls;
}

// This system's parser stops at the end marker: the block adds nothing to its tree, also for a
// PPD that had no marker.
TEST_F(DialogOptionsTest, TheOwnParserDoesNotReadTheBlock) {
  // The display options belong to KRTPPD as a whole. They are saved here, widened to orphans and
  // hidden controls so the comparison sees every control, and put back at the end; the loop uses
  // only EXPECT checks, so the restore is always reached.
  const _DISPLAY_OPTIONS_ saved = KRTPPD::Options();
  KRTPPD::Options(kDisplayOrphans | kDisplayHidden);
  const std::string sample = ReadText(ExamplePath("QuillSample.ppd"));
  // The sample cut just before its end marker; putting the block in adds the marker in front of
  // it.
  std::string unmarked = sample.substr(0, sample.find("*% End of PPD file"));
  for (const std::string& text : {sample, unmarked}) {
    PPDPtr plain = Parse(text);
    const std::string with_block = WithDialogOptions(text, SampleBlock(*plain));
    PPDPtr blocked = Parse(with_block);
    // Same keywords and types in the same order, the same counts and parse errors, and no
    // QuillWatermark control: the block leaves the tree as it was.
    EXPECT_EQ(ControlsOf(*blocked), ControlsOf(*plain));
    EXPECT_EQ(blocked->GetControls()->ControlCount(), plain->GetControls()->ControlCount());
    EXPECT_EQ(blocked->GetErrors()->Count(), plain->GetErrors()->Count());
    EXPECT_EQ(blocked->GetPPDXControlForKey("*QuillWatermark"), nullptr);
  }
  KRTPPD::Options(saved);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// libcups reads the sample with its block strictly and finds each note's custom parameter.
TEST_F(DialogOptionsTest, LibcupsReadsTheBlock) {
  const std::string sample = ReadText(ExamplePath("QuillSample.ppd"));
  PPDPtr ppd = Parse(sample);
  // The block is checked as written with LF, and again with every line converted to CR LF.
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    std::string text = WithDialogOptions(sample, SampleBlock(*ppd));
    if (crlf) {
      std::string converted;
      for (const std::string& line : SplitLines(text)) converted += line + "\r\n";
      text = converted;
    }
    const std::string path = dir_.Write(crlf ? "crlf.ppd" : "lf.ppd", text);
    // Strict checking gives ok, or else a line and a message that the failure reports.
    const CupsPPD::Reading strict = CupsPPD::Check(path, true);
    EXPECT_TRUE(strict.ok) << strict.line << ": " << strict.error;

    // ppdOpenFile and the other ppd calls here are deprecated in libcups, hence the warning
    // silenced around these two tests.
    ppd_file_t* cups = ppdOpenFile(path.c_str());
    ASSERT_NE(cups, nullptr);
    const struct {
      const char* keyword;
      const char* text;
      ppd_cptype_t type;
      int minimum;
      int maximum;
    } cases[] = {
        {"KRAccount", "Account Number", PPD_CUSTOM_STRING, 1, 16},
        {"KRJobName", "Job Name", PPD_CUSTOM_STRING, 0, 63},
        {"KRSecurePassword", "Secure Print Password", PPD_CUSTOM_PASSCODE, 4, 8},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.keyword);
      // libcups names options without the star.
      ppd_option_t* option = ppdFindOption(cups, c.keyword);
      ASSERT_NE(option, nullptr);
      EXPECT_STREQ(option->text, c.text);
      EXPECT_STREQ(option->defchoice, "None");
      // The dialogs show an option only with more than one choice: "None" and "Custom".
      ASSERT_EQ(option->num_choices, 2);
      EXPECT_STREQ(option->choices[1].choice, "Custom");
      ppd_coption_t* custom = ppdFindCustomOption(cups, c.keyword);
      ASSERT_NE(custom, nullptr);
      ppd_cparam_t* param = ppdFirstCustomParam(custom);
      ASSERT_NE(param, nullptr);
      EXPECT_EQ(param->type, c.type);
      // String and passcode bounds are both read through custom_string, matching the block's 1 16,
      // 0 63 and 4 8.
      EXPECT_EQ(param->minimum.custom_string, c.minimum);
      EXPECT_EQ(param->maximum.custom_string, c.maximum);
      // Each note's custom option has exactly one parameter.
      EXPECT_EQ(ppdNextCustomParam(custom), nullptr);
    }
    ppd_option_t* watermark = ppdFindOption(cups, "QuillWatermark");
    ASSERT_NE(watermark, nullptr);
    // None plus the five defaults W1 to W5, in list order.
    ASSERT_EQ(watermark->num_choices, 6);
    EXPECT_STREQ(watermark->choices[0].choice, "None");
    EXPECT_STREQ(watermark->choices[5].choice, "W5");
    EXPECT_STREQ(watermark->choices[5].text, "SAMPLE");
    // The vendor's own options are still there.
    EXPECT_NE(ppdFindOption(cups, "KRStaple"), nullptr);
    ppdClose(cups);
  }
}

// A label in Latin-1 reaches libcups' option text as UTF-8.
TEST_F(DialogOptionsTest, LibcupsDecodesLabels) {
  // The é is written as the Latin-1 byte <E9> and the colon as <3A>, because a bare colon would
  // end the label's part.
  const std::string text = PPDText("*%KRTJobNote: *KRNumero/Num<E9>ro<3A> 1: 20\n\n");
  PPDPtr ppd = Parse(text);
  const std::string path = dir_.Write(
      "label.ppd", WithDialogOptions(text, DialogOptionLines(*ppd, Watermarks({"F\xC3\xBCr"}))));
  ppd_file_t* cups = ppdOpenFile(path.c_str());
  ASSERT_NE(cups, nullptr);
  ppd_option_t* note = ppdFindOption(cups, "KRNumero");
  ASSERT_NE(note, nullptr);
  // libcups turns the Latin-1 byte into UTF-8 é and the hexadecimal colon back into a colon.
  EXPECT_STREQ(note->text, "Num\xC3\xA9ro: 1");
  ppd_choice_t* mark = ppdFindChoice(ppdFindOption(cups, "QuillWatermark"), "W1");
  ASSERT_NE(mark, nullptr);
  // The watermark label makes the whole trip: from a UTF-8 record, to a Latin-1 label in the PPD,
  // to UTF-8 again in libcups.
  EXPECT_STREQ(mark->text, "F\xC3\xBCr");
  ppdClose(cups);
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace quill::testing
