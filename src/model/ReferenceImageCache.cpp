/*
 * Decodes photos and holds them by path in one process-wide store with a memory budget. request
 * answers from the store or hands a decode to the caller's runner; when that ends, the picture is
 * inserted or the failure time noted, and then the waiting callbacks run. The pictures, their use
 * order and the byte total change together under the mutex, while the waiting and failure tables
 * rely on being used from the main thread.
 */
#include "model/ReferenceImageCache.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zevor::ReferenceImageCache {

namespace {

// Storing the list iterator lets a lookup move its path to the front without searching. std::list
// keeps it valid while other nodes come and go.
struct Held {
    QImage image;
    std::list<QString>::iterator use;  // place in the use order, newest first
};

// Under the mutex, the paths in images and uses match one to one, and bytes is the sum of
// sizeInBytes over images.
struct Store {
    QMutex mutex;
    QHash<QString, Held> images;
    std::list<QString> uses;
    qint64 bytes = 0;
    // Main thread only.
    QHash<QString, qint64> failedAt;
    // A key here marks a decode under way, even when its list of callbacks is empty.
    QHash<QString, std::vector<std::function<void()>>> waiting;
};

Store& store() {
    static Store s;
    return s;
}

// Opened without waiting and checked on the descriptor, so a FIFO swapped in
// after any check by name is still refused.
std::unique_ptr<QFile> openRegular(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return nullptr;
    int fd = -1;
    do {
        // O_NONBLOCK lets the open of a FIFO without a writer return at once, O_NOCTTY keeps a
        // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
        // programs started meanwhile.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode was needed just for the open. The current flags are read first so that the
    // others survive.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // From a successful open on, the QFile owns the descriptor and closes it; the failing exits
    // close it by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

}  // namespace

std::optional<QImage> decode(const QString& path) {
    auto file = openRegular(path);
    if (!file) return std::nullopt;
    return decode(*file, QFileInfo(path).suffix().toLower().toLatin1());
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
        // An 8192x6144 photo is asked for at 4096x3072. For 10000x1 the scaled height would round
        // to 0, so it is raised to 1.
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
    // Without this, an old failure would be reported again once the photo is evicted.
    s.failedAt.remove(path);
    // A photo being replaced gives back its bytes and its place first, otherwise the path would be
    // counted and listed twice.
    if (auto it = s.images.find(path); it != s.images.end()) {
        s.bytes -= it->image.sizeInBytes();
        s.uses.erase(it->use);
        s.images.erase(it);
    }
    s.uses.push_front(path);
    s.images.insert(path, Held{image, s.uses.begin()});
    s.bytes += image.sizeInBytes();
    // The newest photo always stays, even alone over the budget.
    while (s.bytes > kMaxHeldBytes && s.uses.size() > 1) {
        // The path is copied because pop_back destroys the node. As an example, a 4096x4096
        // picture at 4 bytes per pixel takes 64 MiB: eight fill the budget exactly and stay, the
        // ninth pushes out the oldest.
        const QString oldest = s.uses.back();
        s.uses.pop_back();
        auto it = s.images.find(oldest);
        s.bytes -= it->image.sizeInBytes();
        s.images.erase(it);
    }
}

std::optional<QImage> cached(const QString& path) {
    auto& s = store();
    QMutexLocker lock(&s.mutex);
    auto it = s.images.find(path);
    if (it == s.images.end()) return std::nullopt;
    // splice moves the node itself, so the stored iterator remains valid.
    s.uses.splice(s.uses.begin(), s.uses, it->use);
    return it->image;
}

std::optional<QImage> request(const QString& path, qint64 nowMs, const Runner& run, std::function<void()> arrived) {
    if (path.isEmpty()) return std::nullopt;
    // cached and insert take the mutex themselves and it is not recursive, so they must not be
    // called with it held.
    if (auto img = cached(path)) return img;
    auto& s = store();
    if (auto w = s.waiting.find(path); w != s.waiting.end()) {
        if (arrived) w->push_back(std::move(arrived));
        return std::nullopt;
    }
    // After a failure noted at 5000, a request at 6999 is refused and one at 7000 tries again. A
    // reading below the noted time does not block.
    if (auto f = s.failedAt.constFind(path); f != s.failedAt.constEnd() && nowMs - *f < kRetryMs &&
                                             nowMs >= *f)
        return std::nullopt;
    // The entry and its callback must be in place before run, which may finish at once and remove
    // the entry.
    auto& waiters = s.waiting[path];
    if (arrived) waiters.push_back(std::move(arrived));
    auto decoded = std::make_shared<std::optional<QImage>>();
    run([path, decoded] { *decoded = decode(path); },
        [path, decoded, nowMs] {
            auto& st = store();
            // The failure carries the time of the request, not of its end: a decode that fails
            // after 3 seconds can be retried immediately.
            if (decoded->has_value()) insert(path, **decoded);
            else st.failedAt.insert(path, nowMs);
            // The list is taken out before the callbacks run, so a callback may request the same
            // path again without touching the list being walked.
            const auto callbacks = st.waiting.take(path);
            for (const auto& cb : callbacks) cb();
        });
    // Finds the picture if the runner did everything synchronously, otherwise returns nothing.
    return cached(path);
}

bool failed(const QString& path) { return store().failedAt.contains(path) && !cached(path); }

int loading() { return int(store().waiting.size()); }

qint64 heldBytes() {
    auto& s = store();
    QMutexLocker lock(&s.mutex);
    return s.bytes;
}

// The waiting table is left alone, so decodes under way still finish and notify their callers.
void clear() {
    auto& s = store();
    QMutexLocker lock(&s.mutex);
    s.images.clear();
    s.uses.clear();
    s.bytes = 0;
    s.failedAt.clear();
}

}  // namespace zevor::ReferenceImageCache
