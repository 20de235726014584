/*
 * Paints small sets of stripe photos from descriptions of single pixels, decodes photo sets one
 * pixel at a time, and compares two decoded maps bit for bit. photosOf makes one image per frame
 * of the plan, keyed by that frame, which is the form referenceDecode takes. referenceDecode
 * checks the set, pairs each normal photo with its inverted one and reads both axes of a pixel
 * through decodeAxis. The functions share no state.
 */
#include "CalibrationFixtures.h"

#include <cmath>
#include <cstring>
#include <cstdlib>

namespace zevor::test {

// Neighbouring values differ in one bit after this: 5 (101) becomes 7 (111) and 6 (110) becomes 5
// (101). decodeAxis undoes it.
std::uint32_t grayOf(std::uint32_t value) { return value ^ (value >> 1); }

GrayCodeDecoder::Captures photosOf(const GrayCodePlan& plan, const std::vector<PixelCase>& pixels) {
    GrayCodeDecoder::Captures out;
    const int w = int(pixels.size());
    for (const GrayCodeFrame& frame : plan.frames()) {
        GrayImage img{w, 1, std::vector<std::uint8_t>(size_t(w))};
        for (int p = 0; p < w; ++p) {
            const PixelCase& c = pixels[size_t(p)];
            int v = 0;
            switch (frame.kind) {
            case GrayCodeFrame::Kind::white: v = c.white; break;
            case GrayCodeFrame::Kind::black: v = c.black; break;
            case GrayCodeFrame::Kind::column:
            case GrayCodeFrame::Kind::row: {
                const bool isColumn = frame.kind == GrayCodeFrame::Kind::column;
                const int bits = isColumn ? plan.columnBits() : plan.rowBits();
                const std::uint32_t code = isColumn ? c.columnCode : c.rowCode;
                // Bit 0 of a frame is the most significant one: with 8 bits it is read by a shift
                // of 7. Code bits above the plan's bit count are ignored.
                const bool set = (code >> (bits - 1 - frame.bit)) & 1;
                const bool lit = set != frame.inverted;
                // Both photos of the weak pair come through here. With white 200, black 20 and
                // weakDiff 5 the lit one gets 115 and the other 110; a negative weakDiff makes the
                // lit one darker, so the bit reads flipped.
                if (c.weakBit == frame.bit && c.weakColumn == isColumn) {
                    const int base = (c.white + c.black) / 2;
                    v = base + (lit ? c.weakDiff : 0);
                } else {
                    v = lit ? c.white : c.black;
                }
                break;
            }
            }
            // The cast keeps the low eight bits, so a case must keep its values within 0 to 255:
            // 260 would turn into 4.
            img.pixels[size_t(p)] = std::uint8_t(v);
        }
        out[frame] = img;
    }
    return out;
}

namespace {

// The value of one axis at pixel p; none when a coarse bit is undecided.
std::optional<long long> decodeAxis(const std::vector<std::pair<const GrayImage*, const GrayImage*>>& pairs,
                                    size_t p, int threshold) {
    const size_t k = pairs.size();
    long long value = 0;
    for (size_t i = 0; i < k; ++i) {
        const int n = pairs[i].first->pixels[p];
        const int m = pairs[i].second->pixels[p];
        // The last two bits may be undecided and are then taken from the plain comparison. With 8
        // pairs, indices 0 to 5 must reach the threshold, while 6 and 7 pass with any difference,
        // and equal bytes count as 0.
        if (std::abs(n - m) < threshold && i + 2 < k) return std::nullopt;
        value = value * 2 + (n > m ? 1 : 0);
    }
    long long binary = 0;
    // Gray code back to binary by XOR of all right shifts: 7 gives 111 ^ 011 ^ 001 = 101, which is
    // 5.
    for (long long shifted = value; shifted != 0; shifted >>= 1) binary ^= shifted;
    return binary;
}

}  // namespace

GrayCodeDecoder::Result referenceDecode(const GrayCodePlan& plan, const GrayCodeDecoder::Captures& captures,
                                        int minContrast) {
    using GrayCodeDecoder::DecodeError;
    if (captures.empty()) return DecodeError::missingFrames;
    if (!captures.count(GrayCodeFrame::white()) || !captures.count(GrayCodeFrame::black()))
        return DecodeError::missingFrames;
    const GrayImage& white = captures.at(GrayCodeFrame::white());
    const GrayImage& black = captures.at(GrayCodeFrame::black());
    // Runs before the stripe frames are looked up, so a set with both a wrong size and a missing
    // stripe reports sizeMismatch.
    for (const auto& entry : captures)
        if (entry.second.width != white.width || entry.second.height != white.height) return DecodeError::sizeMismatch;
    std::vector<std::pair<const GrayImage*, const GrayImage*>> columnPairs, rowPairs;
    for (int b = 0; b < plan.columnBits(); ++b) {
        if (!captures.count(GrayCodeFrame::column(b, false)) || !captures.count(GrayCodeFrame::column(b, true)))
            return DecodeError::missingFrames;
        columnPairs.emplace_back(&captures.at(GrayCodeFrame::column(b, false)), &captures.at(GrayCodeFrame::column(b, true)));
    }
    for (int b = 0; b < plan.rowBits(); ++b) {
        if (!captures.count(GrayCodeFrame::row(b, false)) || !captures.count(GrayCodeFrame::row(b, true)))
            return DecodeError::missingFrames;
        rowPairs.emplace_back(&captures.at(GrayCodeFrame::row(b, false)), &captures.at(GrayCodeFrame::row(b, true)));
    }
    CalibrationMap map;
    map.width = white.width;
    map.height = white.height;
    const size_t count = size_t(white.width) * size_t(white.height);
    // NaN marks a pixel as undecoded; each `continue` below leaves it that way.
    map.points.assign(count, {std::nanf(""), std::nanf("")});
    size_t decoded = 0;
    for (size_t p = 0; p < count; ++p) {
        const int contrast = int(white.pixels[p]) - int(black.pixels[p]);
        if (contrast < minContrast) continue;
        // Contrast 180 asks for a difference of 22; below 32 the threshold stays at 4, where the
        // division would let it sink towards 0.
        const int threshold = contrast < 32 ? 4 : contrast / 8;
        const auto column = decodeAxis(columnPairs, p, threshold);
        if (!column || *column >= plan.columns()) continue;
        const auto row = decodeAxis(rowPairs, p, threshold);
        if (!row || *row >= plan.rows()) continue;
        // The centre of the block as a fraction of the picture. With blocks of 4 on a width of
        // 1920, column 0 gives 2 / 1920.
        const double x = (double(*column) + 0.5) * plan.block / plan.width;
        const double y = (double(*row) + 0.5) * plan.block / plan.height;
        map.points[p] = {float(x), float(y)};
        ++decoded;
    }
    // Of 1000 pixels, 2 decoded are still noLight and 3 are enough. The max avoids a division by
    // zero for an empty photo, which ends as noLight too.
    if (double(decoded) / double(std::max<size_t>(count, 1)) <= 0.002) return DecodeError::noLight;
    return map;
}

bool sameMap(const CalibrationMap& a, const CalibrationMap& b, int* firstDifference) {
    if (a.width != b.width || a.height != b.height || a.points.size() != b.points.size()) return false;
    for (size_t i = 0; i < a.points.size(); ++i)
        if (std::memcmp(&a.points[i], &b.points[i], sizeof(CalibrationMap::Point)) != 0) {
            if (firstDifference) *firstDifference = int(i);
            return false;
        }
    return true;
}

}  // namespace zevor::test
