// JobNotesInput: how `quill print` takes the texts of job notes: from the command line (--note),
// from a file descriptor (--note-fd, so that a PIN never stands on the command line, which every
// local user can read while the print runs), or asked on the terminal without echo for secrets.
// Each text is checked against the note's own rules before it is set.
#pragma once

#include <string>

#include "LoadedPPD.h"

namespace quill::cli {

// Sets the job note `key` to `text`. Throws UsageError when `key` names no job note, or the text
// holds a control character or breaks the note's rules.
void SetNote(LoadedPPD& loaded, const std::string& key, const std::string& text);

// Reads the note of "KEY=FD" from file descriptor FD: its first line, without the line end.
void ReadNoteFromDescriptor(LoadedPPD& loaded, const std::string& assignment);

// Asks for the job note `key` on the terminal, without echo, until the note takes the text.
// Throws UsageError without a terminal on standard input (`terminal` false).
void AskForNote(LoadedPPD& loaded, const std::string& key, bool terminal);

// Asks on the terminal for every note the queue requires that has no text yet (without echo for
// passwords); without a terminal throws UsageError naming the first such note and its --note.
void AskForRequiredNotes(LoadedPPD& loaded, bool terminal);

}  // namespace quill::cli
