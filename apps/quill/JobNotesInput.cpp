/*
 * Sets a loaded PPD's job notes from the command line, a file descriptor or the terminal. Every
 * path ends in SetNote, which checks that the key names a job note, refuses control characters and
 * lets the loaded PPD check the value before setting it. Prompts repeat in Ask until SetNote
 * accepts an answer; end of input throws.
 */
#include "JobNotesInput.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "PPDX/PPDObjects/Controls/PPDXControl.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "output/KRTJobNoteList.h"
#include "output/RequiredNotes.h"

namespace quill::cli {
namespace {

// The longest text read from a descriptor; no note is nearly this long.
constexpr std::size_t kMaxDescriptorText = 4096;

// The control's type is checked before the cast, so a key naming another kind of control is
// refused.
PPDXJobNote& NoteOf(LoadedPPD& loaded, const std::string& key) {
  PPDXControl& control = loaded.Control(key);
  if (control.Type() != kJobNoteControl) throw UsageError{key + " is not a job note"};
  return static_cast<PPDXJobNote&>(control);
}

// Reads one line from the terminal, without echo when `secret`.
std::optional<std::string> ReadLine(bool secret) {
  termios saved{};
  // Echo goes off only when asked and standard input has terminal attributes; TCSAFLUSH also drops
  // input typed before the prompt.
  const bool hide = secret && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (hide) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Ends the prompt's line, since the user's Enter was not echoed.
    std::fputc('\n', stderr);
  }
  if (!got) return std::nullopt;
  return line;
}

// Asks for `note` until it takes the answer; an empty answer counts only when `mayBeEmpty`.
void Ask(LoadedPPD& loaded, PPDXJobNote& note, bool secret, bool mayBeEmpty) {
  for (;;) {
    std::fprintf(stderr, "%s: ", note.CFStringUserName().c_str());
    std::fflush(stderr);
    std::optional<std::string> text = ReadLine(secret);
    if (!text) throw UsageError{"no answer for the job note " + std::string(note.Keyword())};
    // An empty answer is thrown inside the try so that it is reported and asked again, like a
    // refused text; only end of input leaves with an error.
    try {
      if (text->empty() && !mayBeEmpty) throw UsageError{"the queue requires a text"};
      SetNote(loaded, note.Keyword(), *text);
      return;
    } catch (const UsageError& refused) {
      std::fprintf(stderr, "quill: %s\n", refused.message.c_str());
    }
  }
}

}  // namespace

void SetNote(LoadedPPD& loaded, const std::string& key, const std::string& text) {
  PPDXJobNote& note = NoteOf(loaded, key);
  if (HasControlCharacter(text)) {
    throw UsageError{std::string("value for ") + note.Keyword() +
                     " has a control character, which no job note takes"};
  }
  loaded.CheckValue(note, text);
  note.SetCurrentControlWithCFString(text);
}

void ReadNoteFromDescriptor(LoadedPPD& loaded, const std::string& assignment) {
  const auto [key, number] = SplitAssignment(assignment);
  int fd = -1;
  const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), fd);
  // from_chars takes no '+' or spaces and the end check refuses trailing text: "3" gives 3, while
  // "3x" and "-1" are refused.
  if (failed != std::errc() || end != number.data() + number.size() || fd < 0) {
    throw UsageError{"--note-fd takes KEY=FD with a file descriptor number, not " + assignment};
  }
  std::string text;
  char c = 0;
  for (;;) {
    // One byte a read, so nothing past the first newline is taken from the descriptor, which stays
    // open.
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw UsageError{"cannot read the job note " + key + " from file descriptor " + number +
                       ": " + std::strerror(errno)};
    }
    if (got == 0 || c == '\n') break;
    // Tested before appending: at most 4096 bytes are kept, and a 4097th byte before the line end
    // throws.
    if (text.size() >= kMaxDescriptorText) {
      throw UsageError{"the job note " + key + " read from file descriptor " + number +
                       " is too long"};
    }
    text += c;
  }
  // A CRLF line end loses its CR too; an empty line or an immediate end of input gives an empty
  // text for SetNote to judge.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  SetNote(loaded, key, text);
}

void AskForNote(LoadedPPD& loaded, const std::string& key, bool terminal) {
  PPDXJobNote& note = NoteOf(loaded, key);
  if (!terminal) {
    throw UsageError{"--ask-note " + key + " needs a terminal; give the text with --note-fd " +
                     key + "=FD"};
  }
  Ask(loaded, note, true, true);
}

void AskForRequiredNotes(LoadedPPD& loaded, bool terminal) {
  const std::vector<PPDXJobNote*> notes = quill::NotesNeedingText(loaded.ppd());
  if (notes.empty()) return;
  if (!terminal) {
    // Only the first missing note is named; Keyword() + 1 drops the keyword's leading '*'.
    const PPDXJobNote* note = notes.front();
    throw UsageError{std::string("the queue requires the job note ") + note->Keyword() + " (" +
                     note->CFStringUserName() + "); give it with --note " +
                     (note->Keyword() + 1) + "=TEXT"};
  }
  // Password notes are asked without echo, the others with it, and none may be left empty.
  for (PPDXJobNote* note : notes) Ask(loaded, *note, note->IsPassword(), false);
}

}  // namespace quill::cli
