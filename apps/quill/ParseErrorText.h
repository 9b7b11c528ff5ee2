// ParseErrorText: the parse errors of a PPD as a PPD author reads them in `quill lint`: what is
// wrong in words, then the error's name, instead of a bare error code.
#pragma once

namespace quill::cli {

// What is wrong, in words ("a shortcut names no control"); "an error the parser has no words
// for" for a code without an entry.
[[nodiscard]] const char* ParseErrorReason(short code);

}  // namespace quill::cli
