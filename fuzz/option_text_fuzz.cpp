// The -o texts of `quill print` and `quill ticket` as users type them: split into options as lp
// splits them, then each standard option's value checked. Every text either gives options with
// a key that holds no separator, or is refused with a message; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "LoadedPPD.h"
#include "OptionWords.h"
#include "StandardOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const quill::cli::OptionWord& word : quill::cli::SplitOptionText(text)) {
      if (word.key.empty() || word.key.find_first_of(" \t=") != std::string::npos) std::abort();
      if (const auto standard = quill::cli::FindStandardOption(word.key)) {
        try {
          const std::string checked = quill::cli::CheckStandardValue(standard->name, word.value);
          if (checked.empty()) std::abort();
        } catch (const quill::cli::UsageError& refused) {
          if (refused.message.empty()) std::abort();
        }
      }
      try {
        (void)quill::cli::HoldOptions(word.value);
      } catch (const quill::cli::UsageError& refused) {
        if (refused.message.empty()) std::abort();
      }
    }
  } catch (const quill::cli::UsageError& refused) {
    if (refused.message.empty()) std::abort();
  }
  return 0;
}
