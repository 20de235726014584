/*
 * Equal targets hash alike, as a hashed container needs, because the same optional id decides
 * equality and hash.
 */
#include "mapping/WarpTarget.h"

#include "model/HashMix.h"

size_t std::hash<zevor::WarpTarget>::operator()(const zevor::WarpTarget& t) const noexcept {
    size_t seed = 0;
    if (!t.surfaceID()) {
        zevor::hashmix::add(seed, 0);
        return seed;
    }
    zevor::hashmix::add(seed, 1);
    zevor::hashmix::add(seed, *t.surfaceID());
    return seed;
}
