#pragma once
// The layers of a Photoshop document (.psd, version 1) or large document
// (.psb, version 2) as the layout import needs them: canvas size, and per
// layer its name, bounds, visibility, groups and vector-mask outline. Only the
// header, the section lengths and the layer records are read; pixel data is
// never touched.

#include <QByteArrayView>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zevor {

class ByteSource;

struct PSDReadError {
    enum class Kind { notPSD, truncated, unreadable };
    Kind kind = Kind::truncated;
    QString description;

    static PSDReadError notPSD();
    static PSDReadError truncated();
};

struct PSDLayer {
    QString name;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool visible = true;
    QStringList groups;  // outermost first
    std::optional<std::vector<QPointF>> outline;  // canvas pixels, y down

    bool operator==(const PSDLayer&) const = default;
};

struct PSDDocument {
    using Layer = PSDLayer;

    int width = 0;
    int height = 0;
    std::vector<PSDLayer> layers;  // top-most first

    // Both throw PSDReadError.
    static PSDDocument read(const QString& path);
    static PSDDocument fromBytes(QByteArrayView bytes);
    static PSDDocument fromSource(ByteSource& source);
};

// Mac OS Roman, the encoding of Pascal layer names (Qt has no codec for it).
QString decodeMacRoman(QByteArrayView bytes);

}  // namespace zevor
