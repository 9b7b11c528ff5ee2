// DryRunReport: what `quill print --dry-run` would send, for people (one line each: the queue,
// the documents, the title, copies, each job option, each job note with its text masked, the
// watermark and the ticket's pieces by site) and for scripts (--json, the same in one object).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/KRTJobTicket.h"

namespace quill::cli {

struct DryRun {
  struct Note {
    std::string key;   // without "*"
    std::string name;  // its display name
    std::string text;  // never shown: only its length is
  };
  struct Watermark {
    int number = 0;  // counted from 1, as --watermark counts
    std::string text;
  };

  std::string queue;
  std::vector<std::string> documents;
  std::string title;  // "" when each job is titled after its document
  int copies = 1;
  std::vector<std::pair<std::string, std::string>> options;  // the job options, in order
  std::vector<Note> notes;
  std::optional<Watermark> watermark;
  std::vector<KRTJobTicket::Piece> ticket;
};

// One line per item ("queue: office", "option: Duplex=None", "note: KRAccount (Account
// Number): 5 characters, not shown", "ticket: feature: *Duplex None [3 lines]", ...); the notes'
// texts never appear, not even inside the ticket's pieces.
[[nodiscard]] std::string DryRunText(const DryRun& run);

// The same as a JSON object: queue, documents, title, copies, options [{name, value}], notes
// [{key, name, characters}], watermark {number, text} or null, ticket [{site, site_name, text or
// hex}], the notes' texts masked.
[[nodiscard]] std::string DryRunJson(const DryRun& run);

}  // namespace quill::cli
