#include "model/ReferenceImageCache.h"

#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

namespace zevor::ReferenceImageCache {

namespace {

struct Store {
    QMutex mutex;
    QHash<QString, QImage> images;
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

std::optional<QImage> decode(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    QImageReader reader(path);
    return decode(reader);
}

std::optional<QImage> decode(QIODevice& device, const QByteArray& format) {
    QImageReader reader(&device, format);
    return decode(reader);
}

std::optional<QImage> decode(QImageReader& reader) {
    reader.setAutoTransform(true);
    if (!reader.canRead()) return std::nullopt;
    // Scale while decoding, so a huge photo never lands in memory at full size.
    const QSize size = reader.size();
    if (size.isValid()) {
        const int longer = std::max(size.width(), size.height());
        if (longer > kMaxSide)
            reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    // Formats that cannot scale while decoding come out full size.
    if (std::max(img.width(), img.height()) > kMaxSide)
        img = img.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img;
}

void insert(const QString& path, const QImage& image) {
    auto& s = store();
    QMutexLocker lock(&s.mutex);
    s.images.insert(path, image);
}

std::optional<QImage> cached(const QString& path) {
    auto& s = store();
    QMutexLocker lock(&s.mutex);
    auto it = s.images.constFind(path);
    if (it != s.images.constEnd()) return *it;
    return std::nullopt;
}

std::optional<QImage> image(const QString& path) {
    auto& s = store();
    {
        QMutexLocker lock(&s.mutex);
        auto it = s.images.constFind(path);
        if (it != s.images.constEnd()) return *it;
    }
    auto img = decode(path);
    if (img) insert(path, *img);
    return img;
}

}  // namespace zevor::ReferenceImageCache
