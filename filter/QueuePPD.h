// QueuePPD: the queue's PPD parsed into the option tree, as the filter needs it for a job: every
// control the file defines, hidden and orphaned ones included.
#pragma once

#include <memory>
#include <string>

class KRTPPD;

namespace quill::cqf {

// The tree is reference counted: released, never deleted directly.
struct ReleasePPD {
  void operator()(KRTPPD* ppd) const;
};
using ParsedPPD = std::unique_ptr<KRTPPD, ReleasePPD>;

// Parses the PPD at `path` (a file that exists).
[[nodiscard]] ParsedPPD ParseQueuePPD(const std::string& path);

}  // namespace quill::cqf
