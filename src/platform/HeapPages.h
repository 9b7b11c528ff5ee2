// HeapPages: the heap of a short-lived command asked for in large pages. A command that parses a
// large PPD touches a few thousand 4 KiB pages of fresh heap, and each first touch is a page
// fault; on virtual machines a fault costs microseconds, a third of such a command's time. Where
// the kernel offers transparent huge pages on request, the heap is grown once by `bytes` and
// marked for them, so those faults become a handful. Elsewhere nothing changes.
#pragma once

#include <cstddef>

namespace quill {

// Call once, first thing in main. Never fails: a kernel or allocator that does not take the
// request leaves the heap as it was.
void PrepareHeapPages(std::size_t bytes);

}  // namespace quill
