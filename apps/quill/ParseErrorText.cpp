/*
 * Turns a parser error code into a sentence a PPD author can read. It does this by looking the
 * code up in a fixed table of code and wording pairs. A code the table lacks gets a general phrase
 * instead. Every text returned is a string literal with static storage, so a caller may keep the
 * pointer for as long as it likes.
 */
#include "ParseErrorText.h"

#include "PPDX/PPDXErrorObj.h"

namespace quill::cli {
namespace {

// Pairs one parser error code with its wording. The code is compared directly with the short that
// ParseErrorReason receives.
struct Reason {
  short code;
  // Some texts are fragments, such as "defined a second time" or "no options", that only read well
  // beside the keyword the caller prints.
  const char* text;
};

// Worded from where the parser raises each error; the keyword, when there is one, is printed
// beside it.
constexpr Reason kReasons[] = {
    {PPDErr_OutOfMemory, "out of memory while reading the file"},
    {PPDErr_PropPageParsing, "a *%KRTPropPage line without a page keyword"},
    {PPDErr_GroupParsing, "the *%KRTGroup lines of the option cannot be read"},
    {PPDErr_JobNoteParsing, "a *%KRTJobNote line without a note keyword"},
    {PPDErr_RangeParsing, "the range line cannot be read (keyword, name, \"(\" and four numbers)"},
    {PPDErr_OpenUIParsing, "an *OpenUI line without an option keyword"},
    {PPDErr_BooleanParsing, "the choices of a boolean option cannot be read"},
    {PPDErr_OpenUIKRTParsing1, "the *OpenUIKRT section has no *CloseUIKRT"},
    {PPDErr_PopupParsing, "the pick-one option has two defaults or no *CloseUI"},
    {PPDErr_GroupNameParsing, "a *%KRTGroupName line without a group keyword"},
    {PPDErr_ParentParsingNoParent, "the parent that a *%KRTParent line names is not defined"},
    {PPDErr_ParentParsing, "a *%KRTParent line without a child and a parent"},
    {PPDErr_ControlParsing, "an option line that is none of the known kinds"},
    {PPDErr_FileError, "the file cannot be read"},
    {PPDErr_BadShortcut, "a *%KRShortcut names no option of the file"},
    {PPDErr_NoParent, "the option has no group, and options without one are not kept"},
    {PPDErr_Duplicate, "defined a second time"},
    {PPDErr_NoPropertyPages, "no property pages (*%KRTPropPage)"},
    {PPDErr_NoGroups, "no groups (*%KRTGroupName)"},
    {PPDErr_NoControls, "no options"},
    {PPDErr_NotPPDFile, "not a PPD: the first line is not *PPD-Adobe: \"4.3\""},
    {PPDErr_InvalidParent, "the option stands outside a roll-down group"},
    {PPDErr_InvalidOpenUIType, "an *OpenUI type other than Boolean, PickOne or PickMany"},
    {PPDErr_UnsupportedJobNoteFlag, "a job note flag that this vendor extension does not allow"},
    {PPDErr_NoDefaultValueFlag, "the option has no default"},
    {PPDErr_OpenUIKRTParsing2, "an *OpenUIKRT section, which is skipped"},
    {PPDErr_NoPostscript, "the option has no PostScript code"},
    {PPDErr_BadConstraint, "a constraint that names one option only"},
    {PPDErr_SubGroupNameParsing, "a *%KRTSubGroupName line without a group keyword"},
};

}  // namespace

// Scans kReasons front to back and returns the first entry whose code matches, so if two entries
// shared a code, only the earlier text could ever be returned.
const char* ParseErrorReason(short code) {
  for (const Reason& reason : kReasons) {
    if (reason.code == code) return reason.text;
  }
  // Any code missing from the table lands here, so the result is never null and can be printed
  // directly.
  return "an error the parser has no words for";
}

}  // namespace quill::cli
