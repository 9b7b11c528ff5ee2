// What a file offered as a PPD is, told from its bytes: any content gets a kind, and a reason
// exactly when it is not a Quill PPD.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ppddata/PPDFileKind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ppd_file_kind_fuzz." + std::to_string(::getpid());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const quill::PPDFileCheck check = quill::CheckPPDFile(path);
  if (check.IsQuillPPD() != check.reason.empty()) std::abort();
  if (check.kind == quill::PPDFileKind::kUnreadable) std::abort();  // the file is there and readable
  return 0;
}
