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
    enum class Kind { notPSD, truncated, unreadable, tooDeep };
    Kind kind = Kind::truncated;
    QString description;

    static PSDReadError notPSD();
    static PSDReadError truncated();
    static PSDReadError tooDeep();
};

// One group of layers. Layers and inner groups point to it, so a path is
// stored once however many layers it holds and however deep it runs.
struct PSDGroup {
    QString name;
    int parent = -1;  // index in PSDDocument::groups; -1 at the top
    int depth = 0;    // 0 at the top

    bool operator==(const PSDGroup&) const = default;
};

struct PSDLayer {
    QString name;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool visible = true;
    int group = -1;  // the innermost group holding the layer; -1 outside any
    std::optional<std::vector<QPointF>> outline;  // canvas pixels, y down

    bool operator==(const PSDLayer&) const = default;
};

struct PSDDocument {
    using Layer = PSDLayer;

    // Groups nested deeper are refused: no stage plan needs them, and a
    // hostile file would make every walk up a path long.
    static constexpr int kMaxGroupDepth = 100;

    int width = 0;
    int height = 0;
    std::vector<PSDLayer> layers;  // top-most first
    std::vector<PSDGroup> groups;  // a group before the groups inside it

    // The names of the groups holding the layer, outermost first.
    QStringList groupPath(const PSDLayer& layer) const;
    // Appends the chain of groups named `path` (outermost first) and gives the
    // innermost one's index, -1 for an empty path.
    int addGroupPath(const QStringList& path);

    // Both throw PSDReadError.
    static PSDDocument read(const QString& path);
    static PSDDocument fromBytes(QByteArrayView bytes);
    static PSDDocument fromSource(ByteSource& source);
};

// Mac OS Roman, the encoding of Pascal layer names (Qt has no codec for it).
QString decodeMacRoman(QByteArrayView bytes);

}  // namespace zevor
