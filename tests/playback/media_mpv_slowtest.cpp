// The libmpv player's cases on the software renderer.
#include "media_mpv_cases.h"

namespace zevor {
namespace {

INSTANTIATE_TEST_SUITE_P(Software, MpvPlayerTest, ::testing::Values(MpvOptions::Render::software), renderName);

}  // namespace
}  // namespace zevor
