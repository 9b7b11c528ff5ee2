/*
 * Implements a free-text PPD control that holds a user-typed note as an owned 8-bit CString, a
 * separate preset string, a default text and an output code built on demand. Setters replace the
 * text and drop the cached code; PostScript rebuilds it on its next call. It either substitutes
 * the text into the control's PPD code through Inject or, when there is no usable code, emits one
 * comment line chosen from a rule table. Preset strings pass through a cipher keyed by a fixed
 * pass phrase, except for a short list of keywords kept as plain text. An extern "C" layer exposes
 * each accessor over an untyped pointer, checking the control's type before the downcast.
 */
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "PPDX/PPDObjects/Controls/JobNoteCharacterRule.h"
#include "foundation/ProcessGlobals.h"
#include "foundation/UTF8.h"
#include "platform/Log.h"
#include "platform/TextEncoding.h"
#include "security/KRCFCrypto.h"

namespace {

// Pass phrase of the cipher that keeps note texts in presets and print settings.
constexpr std::string_view kPresetPassPhrase = "7C3E91A4-5D2B-4E8F-9A06-B1F3C8D2E57A";

// Notes whose preset value is the plain text: the colour-management values that the
// job-properties module and the automation presets exchange as they are.
constexpr const char* kPlainPresetKeywords[] = {"*KRSimulation",   "*KROutProfile",
                                                "*KRRGBOverride",  "*KRControlBar",
                                                "*KRSpotPriority", "*KRGrayOverride"};

// The comment line of a note without PPD code, by the first row that matches.
struct CommentRule {
  // A non-zero flag makes the row match on that bit alone and ignore the keyword; the keyword is
  // compared only when this is 0.
  JobNoteFlag flag;     // the row matches a note with this flag, or
  char const* keyword;  // with exactly this keyword
  char const* prefix;
};
// Rows are tried in order and the first match wins, so a note with both the Resume and Member bits
// gets the PersPassword line. The flag rows come first, so a flagged note named *Notes1 still gets
// a password line.
constexpr CommentRule kCommentRules[] = {
    {kJobNoteResume, nullptr, "%%PersPassword: "},
    {kJobNoteMember, nullptr, "%%DeptPassword: "},
    {0, "*Notes1", "%%KRTCustom1: "},
    {0, "*Notes2", "%%KRTCustom2: "},
    {0, "*Instruc", "%%KRTCustom3: "},
};
// Written only when no row matched, so the note's text is not in the output at all.
constexpr std::string_view kEmptyOption = "%%EmptyOption\n\n";

// Example: the Member row matches any note whose flags contain that bit, whatever its keyword; a
// keyword row never matches a note with a null keyword.
bool matches(CommentRule const& rule, JobNoteFlag flags, char const* keyword) {
  if (rule.flag != 0) return (flags & rule.flag) != 0;
  return keyword != nullptr && std::strcmp(keyword, rule.keyword) == 0;
}

}  // namespace

PPDXJobNote::PPDXJobNote(char const* keyword, std::string localizedName, PointerList& controlFlags,
                         unsigned char* code, long codeLength, CString* notes,
                         CString* /*language*/, bool visible, long maxLength,
                         JobNoteFlag const& flags, long minLength)
    : PPDXControl(keyword, std::move(localizedName), controlFlags, code, codeLength, visible,
                  nullptr),
      notes_(notes),
      maxLength_(maxLength),
      minLength_(minLength),
      flags_(flags) {
  // as_note checks this type tag before downcasting an untyped pointer, so the flat functions
  // below find a job note only because of this call.
  SetType(kJobNoteControl);
  if (notes_ != nullptr) {
    // The default is an independent copy, so later SetNotes calls leave what a reset restores
    // untouched.
    defaultNotes_ = std::make_unique<CString>(*notes_);
    // A CString that converts to null keeps notesString_ empty, and CopyPresetValueString then
    // gives nullopt.
    if (char const* text = *notes_) {
      notesString_ = quill::TextEncoding::Convert(text, quill::TextEncoding::SystemEncoding(),
                                                  quill::kEncodingUTF8);
    }
  }
}

PPDXJobNote::~PPDXJobNote() = default;

bool PPDXJobNote::OkayToDisplay(_DISPLAY_OPTIONS_ const& options) const {
  // Only the two options that exclude hidden elements consult visibility; any other option shows
  // the note.
  if (options == 0 || options == kDisplayOrphans) return IsVisible();
  return true;
}

// The casts matter: without them the conditional would build a temporary CString from nullptr
// and hand out its buffer.
char const* PPDXJobNote::GetNotes() const {
  return notes_ ? static_cast<char const*>(*notes_) : nullptr;
}

char const* PPDXJobNote::GetDefaultNotes() const {
  return defaultNotes_ ? static_cast<char const*>(*defaultNotes_) : nullptr;
}

void PPDXJobNote::SetNotes(char const* text) {
  // The cached code was built from the old text, so it must be dropped or PostScript would keep
  // emitting the old value.
  DropPostScript();
  if (notes_ == nullptr) {
    notes_ = std::make_unique<CString>(text);
  } else {
    *notes_ = text;
  }
}

void PPDXJobNote::SetUTF8Notes(std::string const& utf8) {
  // The cached code would still carry the old text, so it goes like it does for SetNotes.
  SetNotes(utf8.c_str());
}

void PPDXJobNote::SetDefaultNotes(char const* text) {
  if (defaultNotes_ == nullptr) {
    defaultNotes_ = std::make_unique<CString>(text);
  } else {
    *defaultNotes_ = text;
  }
}

// The tests run in a fixed order, so the Japanese setting wins over the UTF-8 level. Example:
// KRUTF8Version 4 without Japanese reads the text in the system encoding; version 5 or above
// returns the bytes unchanged once they validate.
std::optional<std::string> PPDXJobNote::CopyNotes() const {
  char const* text = GetNotes();
  // No text gives an empty string rather than nullopt, so callers can tell a missing text from
  // unreadable bytes.
  if (text == nullptr) return std::string();
  ProcessGlobals const& globals = Globals();
  if (globals.popupJobNotesLangIsJapanese) {
    return quill::TextEncoding::Convert(text, quill::kEncodingShiftJIS, quill::kEncodingUTF8);
  }
  if (globals.KRUTF8Version < 5) {
    return quill::TextEncoding::Convert(text, quill::TextEncoding::SystemEncoding(),
                                        quill::kEncodingUTF8);
  }
  if (!quill::TextEncoding::IsValidUTF8(text)) return std::nullopt;
  return std::string(text);
}

void PPDXJobNote::SetCurrentControlWithCFString(std::string const& value) {
  // The preset string keeps the value exactly as given, while notes_ gets CString's conversion;
  // the two differ whenever the value does not fit the 8-bit encoding.
  notesString_ = value;
  DropPostScript();
  if (notes_ == nullptr) notes_ = std::make_unique<CString>();
  *notes_ = value;
}

ValueRefusal PPDXJobNote::CheckValue(std::string const& value, std::string* why) const {
  // Validity is checked first so that DecodeUTF8 below only ever sees well-formed input.
  if (!quill::TextEncoding::IsValidUTF8(value)) {
    return RefuseValue(kValueNotText, why, "is not UTF-8 text");
  }
  const std::vector<char32_t> characters = DecodeUTF8(value);
  // Whatever the flags allow, a control character could end the note's line or string in the job.
  for (char32_t c : characters) {
    // Refuses C0 (below 0x20, tab and line feed included), DEL (0x7F) and C1 (0x80 to 0x9F) code
    // points.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      return RefuseValue(kValueCharacterRefused, why,
                         "has a control character, which no job note takes");
    }
  }
  // Length is counted in code points, not bytes: with maxLength_ 3, "äöü" (six bytes) passes and
  // "abcd" is refused. A maxLength_ of 0 or less sets no limit.
  if (maxLength_ > 0 && characters.size() > static_cast<size_t>(maxLength_)) {
    return RefuseValue(kValueTooLong, why,
                       "is longer than " + std::to_string(maxLength_) + " characters");
  }
  // An empty text is no note at all (a required one is asked for); any other text has at least the
  // note's minimum length.
  if (minLength_ > 0 && !characters.empty() && characters.size() < static_cast<size_t>(minLength_)) {
    return RefuseValue(kValueTooShort, why,
                       "is shorter than " + std::to_string(minLength_) + " characters");
  }
  for (char32_t c : characters) {
    // The loop stops at the first refused character, and only that one is quoted in `why`.
    if (!JobNoteAcceptsCharacter(flags_, c)) {
      std::string shown;
      AppendUTF8(shown, c);
      return RefuseValue(kValueCharacterRefused, why,
                         "has the character \"" + shown + "\", which the note refuses");
    }
  }
  // The setter keeps the text in an 8-bit encoding and would keep "" for text it cannot hold.
  ProcessGlobals const& globals = Globals();
  // The encoding is chosen from the same globals CString uses for display text, so this check
  // predicts what SetCurrentControlWithCFString would store.
  const quill::TextEncodingId kept_in = CString::EncodingForDisplayText(
      globals.KRUTF8Version, globals.popupJobNotesLangIsJapanese, globals.documentServer,
      quill::TextEncoding::ApplicationEncoding());
  if (!quill::TextEncoding::Convert(value, quill::kEncodingUTF8, kept_in)) {
    return RefuseValue(kValueNotText, why, "has characters the note's text encoding cannot hold");
  }
  return kValueAccepted;
}

// Exact, case-sensitive match against the fixed list; a note without a keyword is never plain.
bool PPDXJobNote::IsPlainPresetKeyword() const {
  char const* keyword = Keyword();
  if (keyword == nullptr) return false;
  for (char const* plain : kPlainPresetKeywords) {
    if (std::strcmp(keyword, plain) == 0) return true;
  }
  return false;
}

std::optional<std::string> PPDXJobNote::CopyPresetValueString() {
  if (!notesString_) return std::nullopt;
  // These keywords are read back as plain text (SetPresetValueString); writing them enciphered
  // would bring the cipher text back as the note's value.
  if (IsPlainPresetKeyword()) return notesString_;
  // Enciphering here and deciphering in SetPresetValueString share kPresetPassPhrase; changing it
  // makes stored presets undecipherable, and they would then be ignored.
  return KRCFCreateEncryptedString(*notesString_, kPresetPassPhrase);
}

void PPDXJobNote::SetPresetValueString(std::string const& value) {
  if (IsPlainPresetKeyword()) {
    SetCurrentControlWithCFString(value);
    return;
  }
  if (std::optional<std::string> plain = KRCFCreateDecryptedString(value, kPresetPassPhrase)) {
    SetCurrentControlWithCFString(*plain);
  }
}

void PPDXJobNote::ResetToDefaultValue() {
  ProcessGlobals const& globals = Globals();
  // True only once pop-up setup has finished without finding any pop-up note; while setup is still
  // running this is false.
  const bool popup_notes_absent =
      globals.popupJobNotesDoneInitializing && !globals.popupJobNotesFoundOne;
  // The short-circuit order matters: IsPopupJN writes a process-wide flag, and it runs only when
  // the first two tests pass.
  if (!popup_notes_absent && globals.popupJobNotesDefaultsButton && IsPopupJN()) {
    SetDefaultNotes("");
  }
  // A null default leads to SetNotes(nullptr), leaving no text; the cached code is dropped in
  // every case.
  SetNotes(GetDefaultNotes());
}

bool PPDXJobNote::IsPopupJN() const {
  if (!Has(kJobNotePopupJN)) return false;
  ProcessGlobals& globals = Globals();
  // The flag is only ever set to true, so the log line appears at most once per process, and
  // ResetToDefaultValue's absence test reads it.
  if (!globals.popupJobNotesFoundOne) {
    globals.popupJobNotesFoundOne = true;
    quill::PanelLog("At least one PUJN found !!!!!!!!");
  }
  return true;
}

void PPDXJobNote::BuildPDLString(char const* text) {
  // A null text becomes empty, so a matched row still writes its prefix and line feed.
  const std::string_view value = text ? text : "";
  std::string result;
  for (CommentRule const& rule : kCommentRules) {
    if (matches(rule, flags_, Keyword())) {
      // Example: a note with the Member bit and text "42" gets "%%DeptPassword: 42\n".
      result.append(rule.prefix).append(value).append("\n");
      break;
    }
  }
  // A matched row always appends at least its prefix, so result is empty only when no row matched.
  if (result.empty()) result = kEmptyOption;
  postScript_ = std::move(result);
}

long PPDXJobNote::PostScript(unsigned char* buffer) {
  char const* notes = GetNotes();
  // Without text or keyword nothing is written and 0 is returned; the cached code stays as it is.
  if (notes == nullptr || Keyword() == nullptr) return 0;

  // Work on a copy: building the code must not depend on the note's own buffer.
  const std::string whole(notes);
  if (!postScript_) {
    // Example: a 600-byte text puts its first 511 bytes into the code, while the block's choice
    // text passed below is still all 600.
    const std::string text = whole.substr(0, kMaxPostScriptText);
    // PostScript(nullptr) on the base class asks only for the size of the control's own code; a
    // size of 0 counts as no usable code, and the comment line is built instead.
    if (Code() != nullptr && PPDXControl::PostScript(nullptr) > 0) {
      unsigned char* injected = nullptr;
      const long length = Inject(Keyword(), Code(), CodeLength(), text.c_str(), injected);
      // Inject's buffer is copied into postScript_ and then freed. A null result leaves
      // postScript_ empty, so the next call tries again.
      if (injected != nullptr) {
        postScript_.emplace(reinterpret_cast<char const*>(injected), static_cast<size_t>(length));
        std::free(injected);
      }
    } else {
      BuildPDLString(text.c_str());
    }
  }

  const unsigned char* code =
      postScript_ ? reinterpret_cast<const unsigned char*>(postScript_->data()) : nullptr;
  const long length = postScript_ ? static_cast<long>(postScript_->size()) : 0;
  // With no cached code the call gets a null pointer and length 0; the whole text goes in as the
  // choice text.
  return GeneratePSOutputData(buffer, code, length, whole.c_str(), true);
}

namespace {

// The type tag is checked before the downcast, so a control of another type gives null instead of
// a mistyped pointer.
PPDXJobNote* as_note(void* control) {
  auto* as_control = static_cast<PPDXControl*>(control);
  if (as_control == nullptr || as_control->Type() != kJobNoteControl) return nullptr;
  return static_cast<PPDXJobNote*>(as_control);
}

// A member-function pointer lets one helper serve every flag wrapper; a null or wrong-type control
// gives false without calling it.
bool note_flag(void* control, bool (PPDXJobNote::*accessor)() const) {
  PPDXJobNote* note = as_note(control);
  return note != nullptr && (note->*accessor)();
}

}  // namespace

extern "C" {

bool IsJobNoteControl(void* control) { return as_note(control) != nullptr; }

char const* GetJobNoteNotes(void* note) {
  PPDXJobNote* n = as_note(note);
  return n ? n->GetNotes() : nullptr;
}

char const* GetJobNoteDefaultNotes(void* note) {
  PPDXJobNote* n = as_note(note);
  return n ? n->GetDefaultNotes() : nullptr;
}

void SetJobNoteNotes(void* note, char const* text) {
  if (PPDXJobNote* n = as_note(note)) n->SetNotes(text);
}

void SetJobNoteUTF8Notes(void* note, char const* utf8) {
  PPDXJobNote* n = as_note(note);
  if (n != nullptr && utf8 != nullptr) n->SetUTF8Notes(utf8);
}

void SetJobNoteDefaultNotes(void* note, char const* text) {
  if (PPDXJobNote* n = as_note(note)) n->SetDefaultNotes(text);
}

// Unreadable text gives null, while a note without text gives an empty string. The copy includes
// the terminating zero (size + 1 bytes).
char* CopyJobNoteNotes(void* note) {
  PPDXJobNote* n = as_note(note);
  if (n == nullptr) return nullptr;
  std::optional<std::string> text = n->CopyNotes();
  if (!text) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text->size() + 1));
  if (copy != nullptr) std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

bool GetJobNoteNotesOn(void* note) { return note_flag(note, &PPDXJobNote::GetNotesOnValue); }

void SetJobNoteNotesOn(void* note, bool on) {
  if (PPDXJobNote* n = as_note(note)) n->SetNotesOnValue(on);
}

long GetJobNoteMaxLength(void* note) {
  PPDXJobNote* n = as_note(note);
  return n ? n->MaxLength() : 0;
}

long GetJobNoteMinLength(void* note) {
  PPDXJobNote* n = as_note(note);
  return n ? n->MinLength() : 0;
}

uint32_t GetJobNoteFlags(void* note) {
  PPDXJobNote* n = as_note(note);
  return n ? n->Flags() : 0;
}

bool IsJobNoteAlpha(void* note) { return note_flag(note, &PPDXJobNote::IsAlpha); }
bool IsJobNoteNumeric(void* note) { return note_flag(note, &PPDXJobNote::IsNumeric); }
bool IsJobNoteDecimal(void* note) { return note_flag(note, &PPDXJobNote::IsDecimal); }
bool IsJobNoteRequired(void* note) { return note_flag(note, &PPDXJobNote::IsRequired); }
bool IsJobNoteRemembered(void* note) { return note_flag(note, &PPDXJobNote::Remember); }
bool IsJobNotePassword(void* note) { return note_flag(note, &PPDXJobNote::IsPassword); }
bool IsJobNoteAlwaysDisplay(void* note) { return note_flag(note, &PPDXJobNote::AlwaysDisplay); }
bool IsJobNoteResume(void* note) { return note_flag(note, &PPDXJobNote::Resume); }
bool IsJobNoteMember(void* note) { return note_flag(note, &PPDXJobNote::IsMember); }
bool IsJobNoteOnOffSwitch(void* note) { return note_flag(note, &PPDXJobNote::IsOnOffSwitch); }
bool IsJobNoteLengthReq(void* note) { return note_flag(note, &PPDXJobNote::IsLengthReq); }
bool IsJobNoteSecPrint(void* note) { return note_flag(note, &PPDXJobNote::IsSecPrint); }
bool IsJobNoteSpace(void* note) { return note_flag(note, &PPDXJobNote::IsSpace); }
bool IsJobNoteNegative(void* note) { return note_flag(note, &PPDXJobNote::IsNegative); }
bool IsJobNoteEncrypt(void* note) { return note_flag(note, &PPDXJobNote::IsEncrypt); }
bool IsJobNoteMultiSpace(void* note) { return note_flag(note, &PPDXJobNote::IsMultiSpace); }
bool IsJobNoteMultiComma(void* note) { return note_flag(note, &PPDXJobNote::IsMultiComma); }
bool IsJobNoteLCD(void* note) { return note_flag(note, &PPDXJobNote::IsLCD); }
bool IsJobNoteHyphen(void* note) { return note_flag(note, &PPDXJobNote::IsHyphen); }
bool IsJobNoteTwoCharFields(void* note) { return note_flag(note, &PPDXJobNote::IsTwoCharFields); }
bool IsJobNoteNoComma(void* note) { return note_flag(note, &PPDXJobNote::IsNoComma); }
bool IsJobNoteUTF8(void* note) { return note_flag(note, &PPDXJobNote::IsUTF8); }
bool IsJobNoteAESEncrypt(void* note) { return note_flag(note, &PPDXJobNote::IsAESEncrypt); }
// Unlike the other wrappers, this one can change process-wide state through IsPopupJN.
bool IsJobNotePopupJN(void* note) { return note_flag(note, &PPDXJobNote::IsPopupJN); }
bool IsJobNoteAnyText(void* note) { return note_flag(note, &PPDXJobNote::IsAnyText); }

}  // extern "C"
