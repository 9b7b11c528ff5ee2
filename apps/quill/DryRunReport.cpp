/*
 * Renders a DryRun for quill print --dry-run, as text lines or as one JSON object. Both forms
 * gather the notes' texts with Secrets and pass each ticket piece's data through Masked with them,
 * while the notes themselves appear only as a character count from Characters. The text form
 * squeezes each piece into one line with PieceLine; the JSON form takes the pieces as PiecesJson
 * gives them and adds each site's name.
 */
#include "DryRunReport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "TicketPieces.h"
#include "server/SDMText.h"

namespace quill::cli {
namespace {

// The longest part of a piece's first line that one line of the report shows.
constexpr std::size_t kShownBytes = 72;

std::vector<std::string> Secrets(const DryRun& run) {
  std::vector<std::string> secrets;
  for (const DryRun::Note& note : run.notes) secrets.push_back(note.text);
  // The longest first, so that a text inside another is not unmasked by half.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "né" is the three bytes 0x6E
// 0xC3 0xA9 and counts 2.
std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A piece in one line: its first non-empty line, cut at a character boundary, and how many lines
// it has when more than one.
std::string PieceLine(const std::string& data) {
  // A newline count, plus one for a last line without its end: "a\nb\nc" counts 3, "a\n" counts 1
  // and "" counts 0.
  std::size_t lines = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
  if (!data.empty() && data.back() != '\n') ++lines;
  // Data made only of line ends leaves start at the end, so the first line is empty.
  std::size_t start = data.find_first_not_of("\r\n");
  if (start == std::string::npos) start = data.size();
  std::string first = data.substr(start, data.find_first_of("\r\n", start) - start);
  if (first.size() > kShownBytes) first = first.substr(0, UTF8PrefixLength(first, kShownBytes)) + "...";
  // Control bytes, tab included, become '?' so that a piece cannot break the report's lines; bytes
  // from 0x80 up are kept for UTF-8.
  for (char& c : first) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (lines > 1) first += " [" + std::to_string(lines) + " lines]";
  return first;
}

}  // namespace

std::string DryRunText(const DryRun& run) {
  const std::vector<std::string> secrets = Secrets(run);
  std::string text = "queue: " + run.queue + "\n";
  for (const std::string& document : run.documents) text += "document: " + document + "\n";
  // Only the text form shows a placeholder for an empty title; the JSON keeps the empty string.
  text += "title: " + (run.title.empty() ? std::string("(each document's name)") : run.title) + "\n";
  text += "copies: " + std::to_string(run.copies) + "\n";
  for (const auto& [name, value] : run.options) text += "option: " + name + "=" + value + "\n";
  for (const DryRun::Note& note : run.notes) {
    text += "note: " + note.key + " (" + note.name + "): " + std::to_string(Characters(note.text)) +
            " characters, not shown\n";
  }
  text += run.watermark ? "watermark: " + std::to_string(run.watermark->number) + " " +
                              run.watermark->text + "\n"
                        : std::string("watermark: none\n");
  // Masking runs on the whole piece before PieceLine cuts it, so a secret that crosses the 72-byte
  // cut is still masked.
  for (const KRTJobTicket::Piece& piece : run.ticket) {
    text += "ticket: " + SiteName(piece.site) + ": " + PieceLine(Masked(piece.data, secrets)) + "\n";
  }
  return text;
}

std::string DryRunJson(const DryRun& run) {
  nlohmann::ordered_json options = nlohmann::ordered_json::array();
  for (const auto& [name, value] : run.options) options.push_back({{"name", name}, {"value", value}});
  nlohmann::ordered_json notes = nlohmann::ordered_json::array();
  for (const DryRun::Note& note : run.notes) {
    notes.push_back({{"key", note.key}, {"name", note.name}, {"characters", Characters(note.text)}});
  }
  nlohmann::ordered_json ticket = nlohmann::ordered_json::array();
  // Only site and text or hex are copied from each PiecesJson entry, with site_name placed right
  // after site.
  for (const nlohmann::json& piece : PiecesJson(run.ticket, Secrets(run))) {
    nlohmann::ordered_json entry = {{"site", piece["site"]},
                                    {"site_name", SiteName(piece["site"].get<int>())}};
    if (piece.contains("text")) entry["text"] = piece["text"];
    if (piece.contains("hex")) entry["hex"] = piece["hex"];
    ticket.push_back(std::move(entry));
  }
  const nlohmann::ordered_json watermark =
      run.watermark ? nlohmann::ordered_json{{"number", run.watermark->number},
                                             {"text", run.watermark->text}}
                    : nlohmann::ordered_json(nullptr);
  // ordered_json keeps insertion order, so the keys come out in the order listed here.
  const nlohmann::ordered_json report = {
      {"queue", run.queue},     {"documents", run.documents},
      {"title", run.title},     {"copies", run.copies},
      {"options", options},     {"notes", notes},
      {"watermark", watermark}, {"ticket", ticket}};
  return report.dump(2) + "\n";
}

}  // namespace quill::cli
