/*
 * Wraps the deprecated libcups PPD calls: an owning handle that closes its file, an attribute
 * lookup, and a check that opens and closes a file under a chosen conformance.
 */
#include "ppddata/CupsPPD.h"

#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace quill {

CupsPPD::CupsPPD(const std::string& path) {
  // An empty path is never passed to ppdOpenFile; the object then holds no file.
  if (!path.empty()) ppd_ = ppdOpenFile(path.c_str());
}

CupsPPD::~CupsPPD() {
  if (ppd_ != nullptr) ppdClose(ppd_);
}

CupsPPD::CupsPPD(CupsPPD&& other) noexcept : ppd_(std::exchange(other.ppd_, nullptr)) {}

CupsPPD& CupsPPD::operator=(CupsPPD&& other) noexcept {
  if (this != &other) {
    // The file already held is closed before the other object's file is taken, so it is not
    // leaked.
    if (ppd_ != nullptr) ppdClose(ppd_);
    ppd_ = std::exchange(other.ppd_, nullptr);
  }
  return *this;
}

const char* CupsPPD::FindAttrValue(ppd_file_t* ppd, const char* name) {
  if (ppd == nullptr || name == nullptr) return nullptr;
  ppd_attr_t* attr = ppdFindAttr(ppd, name, nullptr);
  if (attr == nullptr) return nullptr;
  // An attribute without a value reads as "", so null always means "not found".
  return attr->value != nullptr ? attr->value : "";
}

CupsPPD::Reading CupsPPD::Check(const std::string& path, bool strict) {
  Reading reading;
  // Conformance is a libcups-wide setting, so it is put back to relaxed right after opening. Later
  // opens, such as the constructor's, then read relaxed.
  ppdSetConformance(strict ? PPD_CONFORM_STRICT : PPD_CONFORM_RELAXED);
  ppd_file_t* ppd = ppdOpenFile(path.c_str());
  ppdSetConformance(PPD_CONFORM_RELAXED);
  if (ppd != nullptr) {
    ppdClose(ppd);
    reading.ok = true;
    return reading;
  }
  // ppdLastError reports the error and line of the failed ppdOpenFile just above.
  const ppd_status_t status = ppdLastError(&reading.line);
  reading.error = ppdErrorString(status);
  return reading;
}

}  // namespace quill

#pragma GCC diagnostic pop
