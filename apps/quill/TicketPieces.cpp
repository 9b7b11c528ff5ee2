/*
 * Turns a ticket's pieces into JSON for display. Each piece gives its site, plus its data as text
 * when it is valid UTF-8, or else as hex, after Masked has hidden any given secret strings.
 * SiteName gives the words for a site value.
 */
#include "TicketPieces.h"

#include "platform/TextEncoding.h"

namespace quill::cli {
namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // The high nibble comes first, in upper case: byte 0xC3 becomes "C3".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace

std::string SiteName(PostScriptInjectionSite site) {
  switch (site) {
    case kSiteBareKeyword:
      return "keyword";
    case kSiteJobNote:
      return "job note";
    case kSitePageSize:
      return "page size";
    case kSitePreParseEnd:
      return "pre-parse end";
    case kSiteFeature:
      return "feature";
    case kSiteHeader:
      return "header";
    case kSiteLayoutHeader:
      return "layout header";
    case kSiteMailbox:
      return "mailbox";
    default:
      // A value with no name prints as "site N".
      return "site " + std::to_string(site);
  }
}

std::string Masked(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // An empty secret would match at every position, so it is skipped.
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 4)) {
      text.replace(at, secret.size(), "****");
    }
  }
  return text;
}

nlohmann::json PiecesJson(const std::vector<KRTJobTicket::Piece>& pieces,
                          const std::vector<std::string>& secrets) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& piece : pieces) {
    nlohmann::json entry = {{"site", piece.site}};
    // Masking comes before the UTF-8 test, so hex output is masked too.
    const std::string data = Masked(piece.data, secrets);
    if (TextEncoding::IsValidUTF8(data)) {
      entry["text"] = data;
    } else {
      entry["hex"] = Hex(data);
    }
    array.push_back(std::move(entry));
  }
  return array;
}

}  // namespace quill::cli
