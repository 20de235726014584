// The libmpv player's cases on the OpenGL path (Mesa under Xvfb in CI, which
// the automatic choice would leave to the software renderer).
#include "media_mpv_cases.h"

namespace zevor {
namespace {

INSTANTIATE_TEST_SUITE_P(OpenGL, MpvPlayerTest, ::testing::Values(MpvOptions::Render::opengl), renderName);

}  // namespace
}  // namespace zevor
