// TicketPieces: a job ticket's pieces as the quill command shows them: the name of each piece's
// site and the pieces as JSON, with texts that must not be shown (job notes) masked when asked.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "output/KRTJobTicket.h"

namespace quill::cli {

// "feature", "job note", "header", ... for the sites this system stores pieces under;
// "site N" for any other.
[[nodiscard]] std::string SiteName(PostScriptInjectionSite site);

// `text` with every occurrence of each of `secrets` (empty ones ignored) replaced by asterisks.
[[nodiscard]] std::string Masked(std::string text, const std::vector<std::string>& secrets);

// An array of {"site", "text"} ("hex" instead of "text" for bytes that are not UTF-8), the texts
// masked as Masked does.
[[nodiscard]] nlohmann::json PiecesJson(const std::vector<KRTJobTicket::Piece>& pieces,
                                        const std::vector<std::string>& secrets = {});

}  // namespace quill::cli
