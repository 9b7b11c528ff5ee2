// XmlText: text put into an XML document this system writes.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// `text` with the five characters XML gives meaning to written as entities, so that it stays
// the text of one element or one quoted attribute.
[[nodiscard]] std::string XmlEscape(std::string_view text);

}  // namespace quill
