/*
 * Turns a queue's profile text into named sections, ServerInfo items and problem notes. Load reads
 * the whole file and passes it to Parse. Parse gathers each section's lines until the next header
 * and files them through its finish step. AllowedServers later splits one stored section back into
 * hosts.
 */
#include "ServerProfile.h"

#include <fstream>
#include <sstream>

#include "platform/Paths.h"

namespace quill::cqf {
namespace {

// Accepts 1 to 36 ASCII letters or digits: "Paper2" passes, while "Server Info" and "" fail.
bool IsSectionName(std::string_view name) {
  if (name.empty() || name.size() > 36) return false;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes trailing lines that are empty or only blanks, each with the newline before it. So
// "a\n\n" becomes "a", while "a \n" becomes "a " because its last text line stops the loop.
void TrimTrailingBlankLines(std::string& text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    const size_t nl = text.rfind('\n');
    const std::string_view last = std::string_view(text).substr(nl == std::string::npos ? 0 : nl + 1);
    if (last.find_first_not_of(" \t") != std::string_view::npos) break;
    text.erase(nl == std::string::npos ? 0 : nl);
  }
}

}  // namespace

std::string ServerProfile::PathFor(std::string_view queue) {
  return Paths::Resolve("/etc/quill/profiles/" + std::string(queue) + ".conf");
}

ServerProfile ServerProfile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

ServerProfile ServerProfile::Parse(std::string_view text) {
  ServerProfile profile;
  std::string name;
  std::string body;
  bool in_section = false;
  int line_number = 0;
  auto finish = [&] {
    if (!in_section) return;
    TrimTrailingBlankLines(body);
    if (name == "ServerInfo") {
      std::istringstream lines(body);
      std::string line;
      while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        // A line without "=", or with nothing before it, is no item; a second ServerInfo section
        // adds to the items already read.
        if (eq == std::string::npos || eq == 0) continue;
        profile.server_info_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
      }
    } else {
      // A repeated name replaces the text but keeps the place where the name first appeared.
      for (auto& section : profile.sections_) {
        if (section.first == name) {
          section.second = body;
          return;
        }
      }
      profile.sections_.emplace_back(name, body);
    }
  };

  size_t at = 0;
  // The "<=" runs one more pass after a final newline, giving an empty line that is then skipped
  // or trimmed away as trailing.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '#') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      finish();
      name = std::string(line.substr(1, line.size() - 2));
      body.clear();
      in_section = IsSectionName(name);
      // After a bad header in_section stays false, so each non-blank line up to the next good
      // header is reported as outside a section.
      if (!in_section) {
        profile.problems_.push_back("line " + std::to_string(line_number) + ": bad section name \"" +
                                    name + "\"");
      }
      continue;
    }
    if (!in_section) {
      if (line.find_first_not_of(" \t") != std::string_view::npos) {
        profile.problems_.push_back("line " + std::to_string(line_number) + ": outside a section");
      }
      continue;
    }
    if (body.empty() && line.empty()) continue;  // blank lines before the text
    body += line;
    body += '\n';
  }
  finish();
  return profile;
}

std::vector<std::string> ServerProfile::AllowedServers() const {
  std::vector<std::string> hosts;
  for (const auto& [name, text] : sections_) {
    if (name != kAllowedServersSection) continue;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      const size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos) continue;
      line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
      hosts.push_back(line);
    }
  }
  return hosts;
}

}  // namespace quill::cqf
