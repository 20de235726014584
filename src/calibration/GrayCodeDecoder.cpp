/*
 * Turns a set of photos of projected stripes into a map from camera pixel to projector position.
 * It first checks that the needed frames are present and equal in size, then works through the
 * picture a row at a time: white minus black decides which pixels are lit, and the normal and
 * inverted pairs give a column and a row number. A shared ok flag per pixel is only ever cleared
 * along the way, so failing one test leaves the pixel undecoded.
 */
#include "calibration/GrayCodeDecoder.h"

#include "calibration/Texts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zevor::GrayCodeDecoder {

QString text(DecodeError error) {
    switch (error) {
    case DecodeError::missingFrames: return calibrationTexts::missingFrames;
    case DecodeError::sizeMismatch: return calibrationTexts::sizeMismatch;
    case DecodeError::noLight: return calibrationTexts::noLight;
    }
    return {};
}

namespace {

using Pair = std::pair<const GrayImage*, const GrayImage*>;

// Collects the pairs from bit 0 up, the coarsest first, which decodeAxisRow relies on to build its
// values. The pointers refer into captures, so that must outlive them.
bool findPairs(const Captures& captures, GrayCodeFrame::Kind kind, int bits, std::vector<Pair>& out) {
    for (int b = 0; b < bits; ++b) {
        const auto n = captures.find({kind, b, false});
        const auto m = captures.find({kind, b, true});
        if (n == captures.end() || m == captures.end()) return false;
        out.emplace_back(&n->second, &m->second);
    }
    return true;
}

// The axis value of one row of pixels, whole-row pass per bit so the loops
// vectorise; the outcome is the same as the per-pixel reading with its early exit.
// ok is cleared where a coarse bit is undecided or the value is out of range.
void decodeAxisRow(const std::vector<Pair>& pairs, std::size_t offset, int w, const std::int16_t* threshold,
                   std::uint8_t* ok, std::uint32_t* value, std::uint32_t count) {
    std::fill(value, value + w, 0u);
    const std::size_t k = pairs.size();
    for (std::size_t i = 0; i < k; ++i) {
        const std::uint8_t* n = pairs[i].first->pixels.data() + offset;
        const std::uint8_t* m = pairs[i].second->pixels.data() + offset;
        // The two finest bits are taken as whichever photo is brighter, with no contrast demanded.
        // A wrong reading there shifts the result by at most 3 cells, while a doubtful coarser bit
        // could put it far away and so drops the pixel.
        if (i + 2 < k) {
            for (int x = 0; x < w; ++x) {
                const std::int16_t d = std::int16_t(n[x]) - std::int16_t(m[x]);
                const std::int16_t a = d < 0 ? std::int16_t(-d) : d;
                ok[x] &= std::uint8_t(a >= threshold[x]);
                value[x] = value[x] * 2 + std::uint32_t(n[x] > m[x]);
            }
        } else {
            for (int x = 0; x < w; ++x) value[x] = value[x] * 2 + std::uint32_t(n[x] > m[x]);
        }
    }
    for (int x = 0; x < w; ++x) {
        std::uint32_t v = value[x];
        // Undoes the Gray code by folding each higher bit into those below it: 110 becomes 101
        // after the first step and 100, cell 4, after the second. Five doublings cover 32 bits.
        v ^= v >> 1;
        v ^= v >> 2;
        v ^= v >> 4;
        v ^= v >> 8;
        v ^= v >> 16;
        value[x] = v;
        // With 480 columns, 9 bits can still spell 480 to 511, which no cell has. This check also
        // keeps the later table lookups in bounds.
        ok[x] &= std::uint8_t(v < count);
    }
}

}  // namespace

Result decode(const GrayCodePlan& plan, const Captures& captures, int minContrast) {
    if (captures.empty()) return DecodeError::missingFrames;
    const auto white = captures.find(GrayCodeFrame::white());
    const auto black = captures.find(GrayCodeFrame::black());
    if (white == captures.end() || black == captures.end()) return DecodeError::missingFrames;
    const int w = white->second.width, h = white->second.height;
    // Covers every capture, including frames the plan does not use.
    for (const auto& [frame, photo] : captures)
        if (photo.width != w || photo.height != h) return DecodeError::sizeMismatch;

    std::vector<Pair> columnPairs, rowPairs;
    if (!findPairs(captures, GrayCodeFrame::Kind::column, plan.columnBits(), columnPairs)) return DecodeError::missingFrames;
    if (!findPairs(captures, GrayCodeFrame::Kind::row, plan.rowBits(), rowPairs)) return DecodeError::missingFrames;

    CalibrationMap map = CalibrationMap::undecoded(w, h);
    const std::size_t total = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    // Every photo has the white one's size now; a photo whose bytes do not fill it cannot be read.
    for (const auto& [frame, photo] : captures)
        if (photo.pixels.size() < total) return DecodeError::sizeMismatch;

    // The centres of the code cells, computed once per cell.
    const int columns = plan.columns(), rows = plan.rows();
    std::vector<float> cellX(std::max(columns, 0)), cellY(std::max(rows, 0));
    // Divides by the picture's pixels, not by the cell count, as the last cell may be cut off.
    // Cell 0 of 4 pixels in 1920 lies at 2 / 1920.
    for (int c = 0; c < columns; ++c) cellX[c] = float((c + 0.5) * plan.block / plan.width);
    for (int r = 0; r < rows; ++r) cellY[r] = float((r + 0.5) * plan.block / plan.height);

    // Contrast stays within -255 to 255, so the clamp changes no outcome.
    const int least = std::clamp(minContrast, -1000, 1000);
    std::vector<std::int16_t> threshold(std::max(w, 0));
    std::vector<std::uint8_t> ok(std::max(w, 0));
    std::vector<std::uint32_t> column(std::max(w, 0)), row(std::max(w, 0));
    std::size_t decoded = 0;
    for (int y = 0; y < h; ++y) {
        const std::size_t offset = std::size_t(y) * w;
        const std::uint8_t* wp = white->second.pixels.data() + offset;
        const std::uint8_t* bp = black->second.pixels.data() + offset;
        for (int x = 0; x < w; ++x) {
            const std::int16_t contrast = std::int16_t(wp[x]) - std::int16_t(bp[x]);
            ok[x] = std::uint8_t(contrast >= least);
            // A bit must differ by an eighth of the pixel's own contrast: 200 asks for 25. Below
            // 32 the floor of 4 applies.
            threshold[x] = contrast < 32 ? 4 : std::int16_t(contrast / 8);
        }
        decodeAxisRow(columnPairs, offset, w, threshold.data(), ok.data(), column.data(), std::uint32_t(std::max(columns, 0)));
        decodeAxisRow(rowPairs, offset, w, threshold.data(), ok.data(), row.data(), std::uint32_t(std::max(rows, 0)));
        CalibrationMap::Point* out = map.points.data() + offset;
        for (int x = 0; x < w; ++x) {
            // Must come before the lookups, since a rejected pixel may hold a cell number beyond
            // the tables.
            if (!ok[x]) continue;
            out[x] = {cellX[column[x]], cellY[row[x]]};
            ++decoded;
        }
    }
    // At least one pixel in 500 must be exceeded: a million pixels need 2001 decoded. An empty
    // picture divides by 1 and ends here too.
    if (double(decoded) / double(std::max<std::size_t>(total, 1)) <= 0.002) return DecodeError::noLight;
    return map;
}

}  // namespace zevor::GrayCodeDecoder
