// The job options that any client sends to a queue with the options of standard dialogs (from an
// application's dialog, lp, or a hostile user): the filter builds the job's ticket from them, and
// the quill backend takes the job notes out of them before the network backend gets them. Neither
// may crash, a built ticket never holds the secure-print PIN in clear, and no note's option is
// left for the network backend.
#include <cups/cups.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "TicketBuilder.h"
#include "platform/DialogNoteOptions.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample PPD with a dialog block, and the demonstration keys under a private root.
struct Queue {
  std::string ppdPath;
  std::string ppdText;

  Queue() {
    const fs::path source = fs::path(__FILE__).parent_path().parent_path();
    const fs::path root = fs::temp_directory_path() / ("quill-fuzz-" + std::to_string(getpid()));
    fs::create_directories(root / "etc/quill");
    fs::copy_file(source / "examples/demo-keys", root / "etc/quill/keys",
                  fs::copy_options::overwrite_existing);
    setenv("QUILL_ROOT", root.c_str(), 1);
    ppdText = ReadAll(source / "examples/QuillSample.ppd") + "\n*% End of PPD file\n" +
              std::string(quill::dialog_notes::kBlockStart) +
              "\n*%QuillDialogOptions: 1\n*OpenGroup: QuillJobNotes/Job Notes\n"
              "*OpenUI *KRAccount/Account Number: PickOne\n*OrderDependency: 100 AnySetup "
              "*KRAccount\n*DefaultKRAccount: None\n*KRAccount None/None: \"\"\n"
              "*CloseUI: *KRAccount\n*CustomKRAccount True/Account Number: \"\"\n"
              "*ParamCustomKRAccount Text/Account Number: 1 string 1 16\n"
              "*OpenUI *KRSecurePassword/PIN: PickOne\n*OrderDependency: 100 AnySetup "
              "*KRSecurePassword\n*DefaultKRSecurePassword: None\n*KRSecurePassword None/None: "
              "\"\"\n*CloseUI: *KRSecurePassword\n*CustomKRSecurePassword True/PIN: \"\"\n"
              "*ParamCustomKRSecurePassword Text/PIN: 1 passcode 4 8\n"
              "*CloseGroup: QuillJobNotes\n*OpenGroup: QuillWatermark/Watermark\n"
              "*OpenUI *QuillWatermark/Watermark: PickOne\n*DefaultQuillWatermark: None\n"
              "*QuillWatermark None/None: \"\"\n*QuillWatermark W1/DRAFT: \"\"\n"
              "*%QuillWatermarkRecord W1: 302c302c302c302c3132302c3132302c3132302c44524146542c48656c7665746963612c34382c302c30\n"
              "*CloseUI: *QuillWatermark\n*CloseGroup: QuillWatermark\n*%QuillDialogOptionsEnd\n";
    ppdPath = (root / "queue.ppd").string();
    std::ofstream(ppdPath, std::ios::binary) << ppdText;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Queue queue;
  const std::string options(reinterpret_cast<const char*>(data), size);
  if (options.find('\0') != std::string::npos) return 0;  // argv cannot hold one

  quill::cqf::FilterJob job;
  job.jobId = "1";
  job.user = "fuzz";
  job.options = options;
  job.ppdPath = queue.ppdPath;
  job.queue = "fuzz";
  job.behindBackend = true;
  const quill::cqf::BuiltTicket built = quill::cqf::BuildTicket(job, queue.ppdText);

  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  const char* pin = cupsGetOption("KRSecurePassword", count, parsed);
  const std::string_view custom = pin != nullptr ? std::string_view(pin) : std::string_view();
  if (built.status == quill::cqf::BuiltTicket::Status::kBuilt && custom.rfind("Custom.", 0) == 0 &&
      custom.size() >= 7 + 6) {
    const std::string_view secret = custom.substr(7);
    for (const auto& piece : built.pieces) {
      if (piece.data.find(secret) != std::string::npos) std::abort();
    }
  }
  cupsFreeOptions(count, parsed);

  const std::string passed =
      quill::dialog_notes::WithoutOptions(options, {"KRAccount", "KRSecurePassword"});
  parsed = nullptr;
  const int left = cupsParseOptions(passed.c_str(), 0, &parsed);
  for (int i = 0; i < left; ++i) {
    if (strcasecmp(parsed[i].name, "KRAccount") == 0 ||
        strcasecmp(parsed[i].name, "KRSecurePassword") == 0) {
      std::abort();
    }
  }
  cupsFreeOptions(left, parsed);
  return 0;
}
