#include "platform/HeapPages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace quill {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void PrepareHeapPages(std::size_t bytes) {
  // The allocator grows the heap by `bytes` at a time and keeps it (no trimming), and large
  // blocks (a whole PPD read at once) come from the heap rather than mappings of their own, so
  // the region marked below is where the command's allocations land.
  const int size = static_cast<int>(bytes);
  if (mallopt(M_TOP_PAD, size) == 0 || mallopt(M_TRIM_THRESHOLD, 2 * size) == 0 ||
      mallopt(M_MMAP_THRESHOLD, size / 2) == 0) {
    return;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Grows the heap now, before anything is in it (through a volatile pointer, so that the pair
  // is not left out as having no effect).
  void* volatile block = std::malloc(bytes / 4);
  std::free(block);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = end & ~(kHugePage - 1);
  if (to <= from) return;
  (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace quill
