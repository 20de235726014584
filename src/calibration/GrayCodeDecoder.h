#pragma once
// Turns the photos of a plan's frames into a camera-to-projector map.

#include "calibration/CalibrationMap.h"
#include "calibration/GrayCode.h"

#include <QString>

#include <map>
#include <variant>

namespace zevor {

namespace GrayCodeDecoder {

enum class DecodeError { missingFrames, sizeMismatch, noLight };
QString text(DecodeError error);

using Captures = std::map<GrayCodeFrame, GrayImage>;
using Result = std::variant<CalibrationMap, DecodeError>;

// minContrast: the least white-minus-black difference of a pixel worth decoding.
Result decode(const GrayCodePlan& plan, const Captures& captures, int minContrast);

}  // namespace GrayCodeDecoder

}  // namespace zevor
