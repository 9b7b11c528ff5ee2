#include "QueuePPD.h"

#include "PPDX/KRTPPD.h"
#include "foundation/ProcessGlobals.h"

namespace quill::cqf {

void ReleasePPD::operator()(KRTPPD* ppd) const { ppd->Release(); }

ParsedPPD ParseQueuePPD(const std::string& path) {
  // The display options count while the tree is built; they are the process's, so they are put
  // back afterwards.
  struct Restore {
    _DISPLAY_OPTIONS_ options;
    ~Restore() { KRTPPD::Options(options); }
  } restore{KRTPPD::Options()};
  KRTPPD::Options(kDisplayOrphans | kDisplayHidden);
  // A parse reads until the file's end-of-PPD line latches; a new file starts unlatched.
  Globals().endOfPPDLatch = false;
  ParsedPPD ppd(new KRTPPD(path, kParseOrphans | kParseHidden));
  ppd->Retain();
  return ppd;
}

}  // namespace quill::cqf
