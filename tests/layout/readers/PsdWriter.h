#pragma once
// Writes small Photoshop files (version 1 or 2) from a description, for the
// layout reader's tests and as seeds of its fuzzer.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace psdtest {

struct Knot {
    QPointF before, anchor, after;  // canvas pixels
};
inline Knot corner(double x, double y) { return {{x, y}, {x, y}, {x, y}}; }

struct Layer {
    QByteArray pascal;  // Mac OS Roman bytes
    std::optional<QString> unicode;
    int left = 0, top = 0, right = 0, bottom = 0;
    uint8_t flags = 0;
    std::optional<uint32_t> divider;
    std::vector<std::vector<Knot>> mask;  // vector-mask subpaths
    QByteArray moreBlocks;                // raw blocks appended after the known ones
    std::optional<uint32_t> extraLength;  // stated length of the extra data, when not the true one
};

Layer pixels(const QByteArray& name, int left, int top, int right, int bottom);
// A group in file order: groupEnd(), its contents, then folder(name).
Layer groupEnd();
Layer folder(const QByteArray& name, bool open = true);

struct Document {
    int version = 1;
    int width = 100;
    int height = 80;
    int depth = 8;
    bool negativeCount = false;
    std::vector<Layer> layers;  // file order: bottom layer first
    // Not empty: the layer information is empty and the records live in a
    // global block of this key ("Lr16").
    QByteArray globalKey;
    std::optional<QImage> merged;  // else white; blended with white where transparent
    bool packBits = false;
};

QByteArray write(const Document& doc);
// One additional-information block as it sits in a layer record.
QByteArray block(const QByteArray& key, const QByteArray& content, bool eightByteLength = false);
QByteArray packBits(const QByteArray& row);

}  // namespace psdtest
