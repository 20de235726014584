#pragma once
// A camera made of arithmetic: it sees a projector picture through a known
// homography, with gain, ambient offset, lens blur and sensor noise. The tests,
// the probe and the simulated calibration camera photograph with it.

#include "calibration/GrayCode.h"
#include "model/Homography.h"

#include <QImage>
#include <QSize>

#include <cstdint>

namespace zevor {

struct SyntheticCamera {
    // Projector pixels to camera pixels (pixel centres at integers).
    Homography::Matrix homography{1, 0, 0, 0, 1, 0, 0, 0, 1};
    QSize size{1280, 960};
    double gain = 1.0;
    double offset = 0.0;
    double blurSigma = 0.0;   // camera pixels; 0: sharp
    double noiseSigma = 0.0;  // grey levels; 0: no noise
    std::uint64_t seed = 1;

    // The photo of a projector picture; shot varies the noise between photos of one run.
    GrayImage photograph(const GrayImage& picture, std::uint64_t shot = 0) const;
    GrayImage photograph(const QImage& picture, std::uint64_t shot = 0) const;
};

}  // namespace zevor
