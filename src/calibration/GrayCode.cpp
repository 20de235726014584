/*
 * Draws the stripe pictures of a plan, turns frames into names and back, and converts between
 * photos and tightly packed grey pixels. The frame list and the drawing both take their bit counts
 * from the plan, so a frame's bit number means the same stripe width in each. The block size is a
 * divisor throughout and must not be zero.
 */
#include "calibration/GrayCode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace zevor {

// Counts up until 2^k covers n: 480 columns need 9 bits, as 256 is too few and 512 is enough. Zero
// and negative n give 1, and the stop at 62 keeps the shift inside a signed 64-bit value.
int GrayCodePlan::bitCount(long long n) {
    int k = 1;
    while (k < 62 && (1LL << k) < n) ++k;
    return k;
}

std::vector<GrayCodeFrame> GrayCodePlan::frames() const {
    std::vector<Frame> out{Frame::white(), Frame::black()};
    const int cb = columnBits(), rb = rowBits();
    // A 1920 x 1080 plan with blocks of 4 has 9 column and 9 row bits, so 38 frames.
    out.reserve(2 + 2 * (cb + rb));
    for (int b = 0; b < cb; ++b) {
        out.push_back(Frame::column(b, false));
        out.push_back(Frame::column(b, true));
    }
    for (int b = 0; b < rb; ++b) {
        out.push_back(Frame::row(b, false));
        out.push_back(Frame::row(b, true));
    }
    return out;
}

namespace {

// 255 where the Gray code bit of the cell of coordinate i is set (xor inverted).
std::uint8_t stripeValue(int i, int block, int bits, int bit, bool inverted) {
    const long long cell = i / block;
    // Neighbouring cells differ in one code bit: cell 3 becomes 010 and cell 4 becomes 110. A
    // pixel on a stripe edge can therefore be misread by one cell at most.
    const long long gray = cell ^ (cell >> 1);
    // Bit 0 is the highest, so with 9 bits it is shifted down by 8. A bit beyond the code counts
    // as unset and gives a plain picture.
    const long long shift = static_cast<long long>(bits) - 1 - bit;
    const int codeBit = (shift < 0 || shift >= 64) ? 0 : static_cast<int>((gray >> shift) & 1);
    return (codeBit ^ (inverted ? 1 : 0)) ? 255 : 0;
}

}  // namespace

GrayImage GrayCodePlan::pattern(const Frame& frame) const {
    GrayImage img;
    img.width = std::max(width, 0);
    img.height = std::max(height, 0);
    const std::size_t w = img.width, h = img.height;
    switch (frame.kind) {
    case Frame::Kind::white: img.pixels.assign(w * h, 255); break;
    case Frame::Kind::black: img.pixels.assign(w * h, 0); break;
    case Frame::Kind::column: {
        img.pixels.resize(w * h);
        if (w == 0 || h == 0) break;
        const int bits = columnBits();
        std::uint8_t* first = img.pixels.data();
        for (std::size_t x = 0; x < w; ++x) first[x] = stripeValue(int(x), block, bits, frame.bit, frame.inverted);
        // Column stripes do not change with y, so the first line is computed once and copied down.
        for (std::size_t y = 1; y < h; ++y) std::memcpy(first + y * w, first, w);
        break;
    }
    case Frame::Kind::row: {
        img.pixels.resize(w * h);
        const int bits = rowBits();
        for (std::size_t y = 0; y < h; ++y)
            std::memset(img.pixels.data() + y * w, stripeValue(int(y), block, bits, frame.bit, frame.inverted), w);
        break;
    }
    }
    return img;
}

QString GrayCodeFrame::name() const {
    switch (kind) {
    case Kind::white: return QStringLiteral("white");
    case Kind::black: return QStringLiteral("black");
    case Kind::column:
    case Kind::row: {
        QString s = (kind == Kind::column ? QStringLiteral("column-") : QStringLiteral("row-")) + QString::number(bit);
        if (inverted) s += QStringLiteral("-inv");
        return s;
    }
    }
    return {};
}

std::optional<GrayCodeFrame> GrayCodeFrame::fromName(const QString& name) {
    if (name == QLatin1String("white")) return white();
    if (name == QLatin1String("black")) return black();
    const QStringList parts = name.split(QLatin1Char('-'));
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    if (parts.size() == 3 && parts[2] != QLatin1String("inv")) return std::nullopt;
    const QString& digits = parts[1];
    // Two digits at most keep toInt far from overflow. The ASCII test is needed because isDigit
    // also accepts digits of other scripts.
    if (digits.isEmpty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    const int bit = digits.toInt();
    const bool inv = parts.size() == 3;
    if (parts[0] == QLatin1String("column")) return column(bit, inv);
    if (parts[0] == QLatin1String("row")) return row(bit, inv);
    return std::nullopt;
}

std::optional<GrayImage> GrayImage::fromImage(const QImage& photo, int maxWidth) {
    if (photo.isNull() || photo.width() <= 0 || photo.height() <= 0) return std::nullopt;
    // The cap at 1 means a small photo is never enlarged. A very flat one, such as 4000 x 1 at
    // maxWidth 1000, would round to height 0, so each side is held at 1 or more.
    const double scale = std::min(double(maxWidth) / photo.width(), 1.0);
    const int newW = std::max(1, static_cast<int>(photo.width() * scale));
    const int newH = std::max(1, static_cast<int>(photo.height() * scale));

    QImage src = photo;
    int code = -1;  // colour conversion; -1: already grey
    switch (src.format()) {
    case QImage::Format_Grayscale8: break;
    case QImage::Format_RGB32:
    // These formats are 32-bit words with alpha on top, which lie in memory as blue, green, red,
    // alpha on a little-endian machine.
    case QImage::Format_ARGB32_Premultiplied: code = cv::COLOR_BGRA2GRAY; break;
    case QImage::Format_RGB888: code = cv::COLOR_RGB2GRAY; break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied: code = cv::COLOR_RGBA2GRAY; break;
    default:
        // Alpha over black, as drawing into a zeroed grey bitmap gives.
        src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (src.isNull()) return std::nullopt;
        code = cv::COLOR_BGRA2GRAY;
        break;
    }
    const int type = code < 0 ? CV_8UC1 : (code == cv::COLOR_RGB2GRAY ? CV_8UC3 : CV_8UC4);
    // Wraps the pixels without copying, so src must stay alive and unchanged while this is in use.
    // The line stride is passed because QImage pads its lines.
    const cv::Mat in(src.height(), src.width(), type, const_cast<uchar*>(src.constBits()),
                     static_cast<size_t>(src.bytesPerLine()));
    cv::Mat grey;
    if (code < 0) grey = in;
    else cv::cvtColor(in, grey, code);

    GrayImage out;
    out.width = newW;
    out.height = newH;
    out.pixels.resize(std::size_t(newW) * newH);
    // Writes straight into out.pixels. Size and type already match the result, so OpenCV keeps
    // this buffer instead of allocating another.
    cv::Mat dst(newH, newW, CV_8UC1, out.pixels.data(), std::size_t(newW));
    if (newW == grey.cols && newH == grey.rows) grey.copyTo(dst);
    else cv::resize(grey, dst, dst.size(), 0, 0, cv::INTER_AREA);
    return out;
}

QImage GrayImage::toImage() const {
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * height) return {};
    QImage img(width, height, QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    // Copied line by line because QImage lines are padded to 4 bytes: a width of 5 takes 8.
    for (int y = 0; y < height; ++y)
        std::memcpy(img.scanLine(y), pixels.data() + std::size_t(y) * width, std::size_t(width));
    return img;
}

}  // namespace zevor
