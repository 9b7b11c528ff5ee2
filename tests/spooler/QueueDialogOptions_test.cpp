// `quill queue add` puts the job notes and the watermark list into the queue's PPD as options of
// the standard print dialogs, once however often it runs, and gives the queue the private policy,
// under which another user does not see the values a job was sent with.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SpoolerTestSupport.h"
#include "output/DialogOptions.h"
#include "platform/Bundle.h"
#include "server/QueueAdmin.h"

namespace quill::testing {
namespace {

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

struct RunResult {
  int status = -1;
  std::string err;
};

// Runs the built quill with `args` (each quoted for the shell) and keeps its standard error.
RunResult Quill(const std::vector<std::string>& args) {
  TempDir dir;
  std::string command = CupsServer::QuillPath();
  for (const std::string& arg : args) command += " '" + arg + "'";
  const std::string err = (dir.path() / "err").string();
  command += " > /dev/null 2> '" + err + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
}

RunResult AddQueue(const std::string& name, const std::string& ppd) {
  CupsServer& server = CupsServer::Shared();
  return Quill({"queue", "add", name, "--ppd", ppd, "--uri", server.PrintServerURI(), "--filter",
                server.FilterPath()});
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

std::string PrinterURI(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

std::string OpPolicy(const std::string& queue) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterURI(queue).c_str());
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  ipp_attribute_t* policy =
      response ? ippFindAttribute(response.get(), "printer-op-policy", IPP_TAG_NAME) : nullptr;
  return policy != nullptr ? ippGetString(policy, 0, nullptr) : "";
}

TEST(QueueDialogOptions, AddPutsTheBlockInOnce) {
  CupsServer& server = CupsServer::Shared();
  const std::string sample_path = ExamplePath("QuillSample.ppd");
  const std::string sample = ReadFile(sample_path);
  const RunResult run = AddQueue("dialog", sample_path);
  ASSERT_EQ(run.status, 0) << run.err;
  // The test spooler has the private policy: nothing to advise.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(OpPolicy("dialog"), QueueAdmin::kPrivatePolicy);

  const std::string kept = ReadFile(server.QueuePPDPath("dialog"));
  // The vendor's lines (with the filter's) as they were, then the block.
  const std::string routed = QueueAdmin::AddFilterLines(sample, server.FilterPath());
  ASSERT_EQ(kept.substr(0, routed.size()), routed);
  EXPECT_EQ(kept.substr(routed.size(), kDialogOptionsStartLine.size()), kDialogOptionsStartLine);
  const std::optional<DialogOptions> read = ReadDialogOptions(kept);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->keywords, (std::vector<std::string>{"*KRAccount", "*KRJobName",
                                                      "*KRSecurePassword", "*QuillWatermark"}));
  // The watermarks a print offers: with nothing saved for the queue, the bundle's five.
  ASSERT_EQ(read->watermarks.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(read->watermarks[i].first, "W" + std::to_string(i + 1));
    EXPECT_EQ(read->watermarks[i].second,
              Bundle::Main().LocalizedString("Watermark" + std::to_string(i)));
  }

  // Again, with the vendor PPD and with the kept one (block and all): the same file.
  ASSERT_EQ(AddQueue("dialog", sample_path).status, 0);
  EXPECT_EQ(ReadFile(server.QueuePPDPath("dialog")), kept);
  TempDir dir;
  const std::string given_back = dir.Write("kept.ppd", kept);
  const RunResult again = AddQueue("dialog", given_back);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(server.QueuePPDPath("dialog")), kept);
  EXPECT_EQ(Count(kept, kDialogOptionsStartLine), 1u);
  EXPECT_EQ(Quill({"queue", "remove", "dialog"}).status, 0);
}

// A PPD without job notes, on a system whose watermark list is empty, gets no block; one it had
// goes.
TEST(QueueDialogOptions, NoNotesAndNoWatermarksGiveNoBlock) {
  CupsServer& server = CupsServer::Shared();
  TempDir dir;
  std::string blank;
  // A record with a control character is refused: the five defaults give no watermark.
  for (int i = 0; i < 5; ++i) blank += "\"Watermark" + std::to_string(i) + "\" = \"\\t\";\n";
  dir.Write("bundle/Localizable.strings", blank);
  const std::string plain =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PLAIN.PPD\"\n"
      "*Manufacturer: \"Quill\"\n*Product: \"(Plain)\"\n*ModelName: \"Plain\"\n"
      "*ShortNickName: \"Plain\"\n*NickName: \"Plain\"\n*PSVersion: \"(3010) 0\"\n"
      "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
      "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
      "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n";
  const std::string with_old_block =
      plain + "*% End of PPD file\n" + std::string(kDialogOptionsStartLine) + "\n" +
      std::string(kDialogOptionsVersionLine) +
      "\n*OpenUI *KROld/Old: PickOne\n"
      "*OrderDependency: 100 AnySetup *KROld\n*DefaultKROld: None\n*KROld None/None: \"\"\n"
      "*CloseUI: *KROld\n" +
      std::string(kDialogOptionsEndLine) + "\n";
  setenv(Bundle::kFolderVariable, (dir.path() / "bundle").c_str(), 1);
  const RunResult run = AddQueue("noblock", dir.Write("plain.ppd", plain));
  const RunResult again = AddQueue("noblock", dir.Write("old.ppd", with_old_block));
  unsetenv(Bundle::kFolderVariable);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string kept = ReadFile(server.QueuePPDPath("noblock"));
  EXPECT_EQ(kept, QueueAdmin::AddFilterLines(plain + "*% End of PPD file\n", server.FilterPath()));
  EXPECT_FALSE(ReadDialogOptions(kept));
  EXPECT_EQ(Quill({"queue", "remove", "noblock"}).status, 0);
}

// A held job's KRAccount value, as a dialog sends it: its owner sees it, another user does not.
TEST(QueueDialogOptions, JobNoteValuesArePrivateToTheirOwner) {
  Printer printer = SharedQueue("private");
  ASSERT_EQ(OpPolicy("private"), QueueAdmin::kPrivatePolicy);
  TempDir dir;
  const std::string page = dir.Write("page.ps", "%!PS\nshowpage\n");
  cups_option_t* options = nullptr;
  int count = cupsAddOption("KRAccount", "Custom.1234", 0, &options);
  count = cupsAddOption("job-hold-until", "indefinite", count, &options);
  cupsSetUser("alice");
  const int job = cupsPrintFile("private", page.c_str(), "held", count, options);
  cupsSetUser(nullptr);
  cupsFreeOptions(count, options);
  ASSERT_GT(job, 0) << cupsLastErrorString();

  auto account_seen_by = [job](const char* user) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterURI("private").c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "all");
    IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    ipp_attribute_t* account =
        response ? ippFindAttribute(response.get(), "KRAccount", IPP_TAG_ZERO) : nullptr;
    const char* value = account != nullptr ? ippGetString(account, 0, nullptr) : nullptr;
    return std::string(value != nullptr ? value : "");
  };
  EXPECT_EQ(account_seen_by("alice"), "Custom.1234");
  EXPECT_EQ(account_seen_by("bob"), "");
  EXPECT_TRUE(cupsCancelJob2(CUPS_HTTP_DEFAULT, "private", job, 1) == IPP_STATUS_OK)
      << cupsLastErrorString();
}

}  // namespace
}  // namespace quill::testing
