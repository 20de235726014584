#pragma once
// The merged picture of a Photoshop file as a Qt picture format ("psd",
// "psb"), so that QImageReader reads it like any picture. Raw or PackBits,
// 8 or 16 bits, grayscale or RGB, with alpha when present; other files are
// not readable, and a side above kMaxSide is refused before anything is
// allocated.

#include <QImage>
#include <QImageIOHandler>

class QIODevice;

namespace zevor {

class PSDPictureHandler : public QImageIOHandler {
public:
    static constexpr int kMaxSide = 16384;

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

    static bool canRead(QIODevice* device);
    // The picture, or a null image for a file that is not readable.
    static QImage decode(QIODevice* device);
};

// Makes "psd" and "psb" known to QImageReader; once per process, before the
// first picture is read.
void registerPSDPictureFormat();

}  // namespace zevor
