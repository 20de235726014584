#include "platform/Allocator.h"

#include <malloc.h>

namespace zevor {

void boundAllocator() {
    mallopt(M_ARENA_MAX, 8);
    // A fixed threshold also keeps the trimming threshold at its default.
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
}

}  // namespace zevor
