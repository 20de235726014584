#pragma once
// The stripe pictures a projector shows for calibration (reflected binary Gray
// code, coarsest bit first) and the grey photos the camera takes of them.

#include <QImage>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace zevor {

// An 8-bit grey picture, row by row from the top-left pixel.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // The photo in grey, scaled down (area resampling) to at most maxWidth pixels
    // wide. None for a photo with a side of 0.
    static std::optional<GrayImage> fromImage(const QImage& photo, int maxWidth);
    // A Format_Grayscale8 copy of the pixels.
    QImage toImage() const;

    bool operator==(const GrayImage&) const = default;
};

struct GrayCodeFrame {
    enum class Kind { white, black, column, row };
    Kind kind = Kind::white;
    int bit = 0;  // 0 is the most significant bit of the code
    bool inverted = false;

    static GrayCodeFrame white() { return {Kind::white, 0, false}; }
    static GrayCodeFrame black() { return {Kind::black, 0, false}; }
    static GrayCodeFrame column(int bit, bool inverted) { return {Kind::column, bit, inverted}; }
    static GrayCodeFrame row(int bit, bool inverted) { return {Kind::row, bit, inverted}; }

    // "white", "black", "column-3", "column-3-inv", "row-0", "row-0-inv": the
    // names of the probe's files. fromName reads them back.
    QString name() const;
    static std::optional<GrayCodeFrame> fromName(const QString& name);

    auto operator<=>(const GrayCodeFrame&) const = default;
};

struct GrayCodePlan {
    using Frame = GrayCodeFrame;

    int width = 1920;
    int height = 1080;
    int block = 4;  // pixels per code column and code row

    int columns() const { return (width + block - 1) / block; }
    int rows() const { return (height + block - 1) / block; }
    int columnBits() const { return bitCount(columns()); }
    int rowBits() const { return bitCount(rows()); }
    // The smallest k >= 1 with 2^k >= n.
    static int bitCount(long long n);

    // White, black, then each column bit normal and inverted, then each row bit.
    std::vector<Frame> frames() const;
    GrayImage pattern(const Frame& frame) const;
    // The pattern as a Format_Grayscale8 picture.
    QImage image(const Frame& frame) const { return pattern(frame).toImage(); }

    bool operator==(const GrayCodePlan&) const = default;
};

}  // namespace zevor
