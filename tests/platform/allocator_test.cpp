// The allocator as main() sets it: a picture-sized block is a mapping of its
// own, so freeing it gives it back to the system, even after others of its
// size were freed (glibc would then take them from its arenas, where 200
// GO/stop cycles of movies left tens of megabytes behind).
#include "platform/Allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// glibc marks a block mapped on its own in the size word before it.
bool mappedOnItsOwn(void* p) { return (static_cast<size_t*>(p)[-1] & 2) != 0; }

}  // namespace

TEST(Allocator, PictureSizedBlocksStayMappedOnTheirOwnAfterOthersWereFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator stands in for glibc's";
#endif
    zevor::boundAllocator();
    std::thread([] {
        constexpr size_t kBlock = 3 << 20;  // a 1080p frame's planes
        for (int round = 0; round < 3; ++round) {
            void* p = std::malloc(kBlock);
            std::memset(p, 1, kBlock);
            EXPECT_TRUE(mappedOnItsOwn(p)) << "round " << round;
            std::free(p);
        }
    }).join();
}
