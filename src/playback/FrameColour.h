#pragma once
// How libswscale is to read a decoded picture's colours: the matrix and range the
// stream names (BT.601 when it names none), so an HD BT.709 movie or a full-range
// one keeps its colours. Callers link libav themselves; only its types are named here.

#include <QImage>
#include <QSize>

struct AVFrame;
struct SwsContext;

namespace zevor {

struct ScalerColour {
    int format = -1;         // the AVPixelFormat to make the scaler for: yuvj formats as their plain twins
    int matrix = -1;         // an SWS_CS_* value
    bool fullRange = false;  // the source's range, apart from its format
    bool operator==(const ScalerColour&) const = default;
};

ScalerColour scalerColourOf(const AVFrame& frame);
// Gives `colour` to a scaler made for colour.format, writing full-range RGB.
void setScalerColour(SwsContext* scaler, const ScalerColour& colour);

// The frame scaled (area average) to `size` as RGBA8888 in its own colours; null when
// libswscale cannot convert it.
QImage frameImage(const AVFrame& frame, QSize size);

}  // namespace zevor
