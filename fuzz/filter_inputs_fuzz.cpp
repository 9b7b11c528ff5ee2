// Feeds arbitrary text to what the spooler-side filter reads from outside: command texts (the
// update request, addresses, file names that must stay in the cache folder, ticket names, texts
// that go into the two-way data's XML) and the server profile. A confined name that leaves the
// cache folder, a ticket name that is not a plain file name, or a text that escapes its XML
// attribute is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CommandDispatch.h"
#include "ServerProfile.h"
#include "ServerQuery.h"
#include "TicketStore.h"
#include "TwoWayData.h"
#include "platform/Paths.h"
#include "server/SpoolerFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quill::Paths::SetRoot("/fuzz");

  const quill::cqf::UpdateRequest request = quill::cqf::ParseUpdateRequest(text);
  (void)quill::cqf::IsSafeIdentifier(request.identifier);
  (void)quill::cqf::PrintServerURI(request.address, request.rest);

  if (const auto path = quill::SpoolerFiles::ConfineToCache(text)) {
    const std::string cache = quill::SpoolerFiles::CacheFolder() + "/";
    if (path->compare(0, cache.size(), cache) != 0 || path->find("/../") != std::string::npos ||
        path->find('\0') != std::string::npos) {
      std::abort();
    }
  }

  // A ticket's name: empty, or a plain file name directly in the cache folder.
  std::string why;
  const std::string ticket = quill::cqf::TicketStore::TicketName(text, &why);
  if (!ticket.empty() && (ticket.find('/') != std::string::npos || ticket.front() == '.' ||
                          ticket.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                   "0123456789._-") != std::string::npos)) {
    std::abort();
  }
  // Texts of users' commands stay inside their XML attributes.
  static const std::string plain = quill::cqf::BidiDataText("", "", "", "");
  const std::string xml = quill::cqf::BidiDataText(text, text, text, "");
  for (const char markup : {'"', '<', '>', '\''}) {
    if (std::count(xml.begin(), xml.end(), markup) != std::count(plain.begin(), plain.end(), markup)) {
      std::abort();
    }
  }
  (void)quill::cqf::SameServer(request.address, request.rest);
  const quill::cqf::ServerProfile profile = quill::cqf::ServerProfile::Parse(text);
  (void)quill::cqf::AllowedServer(request.address, profile.AllowedServers());
  std::vector<quill::cqf::ServerProfile::Section> sections = profile.Sections();
  sections.emplace_back("ServerInfo",
                        quill::cqf::ServerInfoText(quill::cqf::ServerState{}, profile));
  (void)quill::cqf::BuildTwoWayFile(sections);
  return 0;
}
