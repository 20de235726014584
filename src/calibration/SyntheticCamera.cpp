/*
 * Makes a grey photo in steps: warp the picture into the camera's view, apply gain and offset,
 * blur, add noise, then round to bytes. The steps work on floats, so rounding and clipping happen
 * once, at the end. A missing or too short picture still gives a full-sized photo, lit by the
 * offset alone.
 */
#include "calibration/SyntheticCamera.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace zevor {

GrayImage SyntheticCamera::photograph(const GrayImage& picture, std::uint64_t shot) const {
    GrayImage out;
    out.width = std::max(size.width(), 0);
    out.height = std::max(size.height(), 0);
    out.pixels.assign(std::size_t(out.width) * out.height, 0);
    if (out.pixels.empty()) return out;

    cv::Mat lit(out.height, out.width, CV_32F, cv::Scalar(0));
    if (picture.width > 0 && picture.height > 0 &&
        picture.pixels.size() >= std::size_t(picture.width) * picture.height) {
        // Wraps the picture's bytes without a copy; they are only read.
        const cv::Mat in(picture.height, picture.width, CV_8UC1, const_cast<std::uint8_t*>(picture.pixels.data()),
                         std::size_t(picture.width));
        const cv::Matx33d h(homography.data());
        cv::Mat seen;
        cv::warpPerspective(in, seen, h, lit.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        seen.convertTo(lit, CV_32F);
    }
    // With gain 0.5 and offset 20, a level of 200 becomes 120 and an unlit pixel 20.
    lit = lit * gain + offset;
    if (blurSigma > 0) cv::GaussianBlur(lit, lit, cv::Size(0, 0), blurSigma);
    if (noiseSigma > 0) {
        // The same seed and shot repeat the same noise exactly.
        cv::RNG rng(seed * 0x9E3779B97F4A7C15ULL + shot + 1);
        cv::Mat noise(lit.size(), CV_32F);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        lit += noise;
    }
    cv::Mat dst(out.height, out.width, CV_8UC1, out.pixels.data(), std::size_t(out.width));
    lit.convertTo(dst, CV_8U);  // rounds and saturates
    return out;
}

GrayImage SyntheticCamera::photograph(const QImage& picture, std::uint64_t shot) const {
    const auto grey = GrayImage::fromImage(picture, std::max(picture.width(), 1));
    return photograph(grey ? *grey : GrayImage{}, shot);
}

}  // namespace zevor
