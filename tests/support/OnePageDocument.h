// A one-page PostScript document that shows `label`, for tests that print.
#pragma once

#include <string>
#include <string_view>

namespace quill::testing {

inline std::string OnePageDocument(std::string_view label) {
  return "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
         "/Helvetica findfont 20 scalefont setfont 72 700 moveto (" +
         std::string(label) + ") show showpage\n%%EOF\n";
}

}  // namespace quill::testing
