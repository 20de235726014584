#pragma once
// Photos for the decoder made one camera pixel at a time, and the plain
// per-pixel decoder the library's vectorised one must equal.

#include "calibration/GrayCodeDecoder.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zevor::test {

// One camera pixel: the code values it sees and how bright. A weak bit has its
// normal and inverted bytes `weakDiff` apart instead of white and black.
struct PixelCase {
    int white = 200;
    int black = 20;
    std::uint32_t columnCode = 0;  // the Gray code the column frames show, bits as sent
    std::uint32_t rowCode = 0;
    bool weakColumn = true;        // the weak bit is a column bit (else a row bit)
    int weakBit = -1;              // -1: no weak bit
    int weakDiff = 0;
};

std::uint32_t grayOf(std::uint32_t value);

// The photos of a one-row camera, one pixel per case.
GrayCodeDecoder::Captures photosOf(const GrayCodePlan& plan, const std::vector<PixelCase>& pixels);

// Written straight from the algorithm, pixel by pixel with its early exit.
GrayCodeDecoder::Result referenceDecode(const GrayCodePlan& plan, const GrayCodeDecoder::Captures& captures,
                                        int minContrast);

// Same size and, pixel by pixel, the same bits (NaN equal to NaN).
bool sameMap(const CalibrationMap& a, const CalibrationMap& b, int* firstDifference = nullptr);

}  // namespace zevor::test
