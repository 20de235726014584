/*
 * Renders PDF pages to images, counts pages, and obtains a PDF for a presentation. Images and
 * counts sit in one process-wide pair of caches behind a single mutex, which is released while a
 * document is opened or rendered. Page requests look in the cache, render on a miss and store the
 * result; prefetch takes the same path on a worker, so a later request finds the page ready.
 * Conversion first looks for a usable PDF and otherwise runs the converter, then counts the pages
 * of what it wrote before reporting success.
 */
#include "playback/DocumentPages.h"

#include "playback/MediaLoading.h"
#include "playback/MediaProbe.h"
#include "playback/PresentationConverter.h"
#include "platform/AppPaths.h"
#include "model/MediaTypes.h"
#include "platform/RegularFile.h"
#include "platform/WorkRunner.h"
#include "playback/Texts.h"

#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <poppler-qt6.h>

#include <cmath>
#include <memory>

namespace zevor {

namespace {

// The mutex guards both containers. Even a lookup in images needs it, because QCache reorders its
// entries on access.
struct Caches {
    QMutex mutex;
    QCache<QString, QImage> images{DocumentPages::kImageCacheBytes};
    QHash<QString, int> counts;
};

Caches& caches() {
    static Caches c;
    return c;
}

// The size is part of the key, so one page rendered at two sizes takes two entries.
QString imageKey(const QString& path, int page, int maxPixels) {
    return path + "#" + QString::number(page) + "@" + QString::number(maxPixels);
}

// Bytes per line include row padding, and the 64-bit product avoids int overflow on large
// pictures.
qint64 imageCost(const QImage& image) { return qint64(image.bytesPerLine()) * image.height(); }

std::unique_ptr<Poppler::Document> openDocument(const QString& path) {
    // poppler would block for good on a FIFO, and read a device without end:
    // it opens the very file checked here, through its descriptor.
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) return nullptr;
    auto doc = Poppler::Document::load(file.procPath());
    if (!doc || doc->isLocked()) return nullptr;
    return doc;
}

// Each call opens its own document: poppler documents are not shared between threads.
QImage render(const QString& path, int page, int maxPixels) {
    auto doc = openDocument(path);
    // Pages count from 1 here and from 0 in poppler, hence the subtraction below.
    if (!doc || page < 1 || page > doc->numPages() || maxPixels < 1) return {};
    auto p = doc->page(page - 1);
    if (!p) return {};
    // The crop box, already upright (width and height swapped for 90° and 270°).
    const QSizeF points = p->pageSizeF();
    const QSize px = DocumentPages::pixelSize(points.width(), points.height(), maxPixels);
    if (px.isEmpty()) return {};
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    doc->setRenderHint(Poppler::Document::TextHinting, true);
    doc->setPaperColor(Qt::white);
    // Poppler takes dots per inch and a point is 1/72 inch. A 595 × 842 page at maxPixels 1684 has
    // scale 2, so it renders at 144 dpi into 1190 × 1684.
    const double s = double(maxPixels) / std::max(points.width(), points.height());
    QImage image = p->renderToImage(72.0 * s, 72.0 * s, 0, 0, px.width(), px.height());
    if (image.isNull()) return {};
    // Forces the exact size pixelSize promised, should the rendered image differ.
    if (image.size() != px) image = image.copy(0, 0, px.width(), px.height());
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QDateTime> modified(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return std::nullopt;
    const QDateTime d = fi.lastModified();
    if (!d.isValid()) return std::nullopt;
    return d;
}

bool writableFolder(const QString& folder) {
    QFileInfo fi(folder);
    return fi.isDir() && fi.isWritable();
}

}  // namespace

const QStringList& DocumentPages::presentationExtensions() { return mediaTypes::presentations(); }

bool DocumentPages::isPresentation(const QString& path) { return mediaTypes::isPresentation(path); }

QSize DocumentPages::pixelSize(double width, double height, int maxPixels) {
    // Written as not greater than 0 so that NaN fails too.
    if (!(width > 0) || !(height > 0) || maxPixels < 1 || !std::isfinite(width) || !std::isfinite(height))
        return {};
    const double s = double(maxPixels) / std::max(width, height);
    // The longer side becomes maxPixels and the other follows in proportion, at least 1: a 1000 ×
    // 1 page at 100 would otherwise round to height 0.
    const int w = std::max(1, int(std::lround(width * s)));
    const int h = std::max(1, int(std::lround(height * s)));
    return {w, h};
}

int DocumentPages::pageCount(const QString& path) {
    Caches& c = caches();
    {
        // Held only for the lookup, so opening a slow file does not block other threads. Two
        // threads may both miss and count the same file; the later insert simply replaces the
        // earlier one.
        QMutexLocker lock(&c.mutex);
        auto it = c.counts.constFind(path);
        if (it != c.counts.constEnd()) return *it;
    }
    auto doc = openDocument(path);
    // A file that cannot be opened is remembered as 0 pages, and stays so until its count is
    // forgotten or the caches are cleared.
    const int n = doc ? std::max(0, doc->numPages()) : 0;
    QMutexLocker lock(&c.mutex);
    c.counts.insert(path, n);
    return n;
}

std::optional<int> DocumentPages::knownPageCount(const QString& path) {
    {
        Caches& c = caches();
        QMutexLocker lock(&c.mutex);
        auto it = c.counts.constFind(path);
        if (it != c.counts.constEnd()) return *it;
    }
    // The count is left in the cache by the worker, so the caller gets it by asking again; nothing
    // calls back.
    workPools::prefetch().run([path] { pageCount(path); }, {});
    return std::nullopt;
}

QImage DocumentPages::image(const QString& path, int page, int maxPixels) {
    Caches& c = caches();
    const QString key = imageKey(path, page, maxPixels);
    {
        QMutexLocker lock(&c.mutex);
        // Copied while the lock is held, because another thread's insert could evict the cached
        // object. QImage shares its pixels, so the copy is cheap.
        if (const QImage* hit = c.images.object(key)) return *hit;
    }
    QImage image = render(path, page, maxPixels);
    // A failed render is not cached, so the next request tries again.
    if (image.isNull()) return image;
    QMutexLocker lock(&c.mutex);
    const qint64 cost = imageCost(image);
    // A page larger than the whole cache is served but not kept.
    if (cost <= kImageCacheBytes) c.images.insert(key, new QImage(image), cost);
    return image;
}

void DocumentPages::prefetch(const QString& path, int page) {
    if (page < 1) return;
    workPools::prefetch().run(
        [path, page] {
            // Asking past the last page is harmless, and the count is cached along the way.
            if (page > pageCount(path)) return;
            image(path, page, kPagePixels);
        },
        {});
}

void DocumentPages::waitForPrefetch() { workPools::prefetch().waitForDone(); }

void DocumentPages::clearCaches() {
    Caches& c = caches();
    QMutexLocker lock(&c.mutex);
    c.images.clear();
    c.counts.clear();
}

qint64 DocumentPages::cachedImageBytes() {
    Caches& c = caches();
    QMutexLocker lock(&c.mutex);
    return c.images.totalCost();
}

bool DocumentPages::isCached(const QString& path, int page, int maxPixels) {
    Caches& c = caches();
    QMutexLocker lock(&c.mutex);
    return c.images.contains(imageKey(path, page, maxPixels));
}

// ---- presentations -------------------------------------------------------------

QString DocumentPages::fallbackFolder() {
    return systemAppPaths().supportFolder() + "/Presentazioni";
}

// The order matters: the place beside the presentation comes first, and writableTarget picks by
// index.
QStringList DocumentPages::pdfCandidates(const QString& presentation) {
    const QFileInfo fi(presentation);
    const QString name = fi.completeBaseName() + " (KIVO Zevor).pdf";
    return {fi.absolutePath() + "/" + name, fallbackFolder() + "/" + name};
}

std::optional<QString> DocumentPages::existingPDF(const QString& presentation) {
    const auto source = modified(presentation);
    for (const QString& candidate : pdfCandidates(presentation)) {
        const auto date = modified(candidate);
        // A PDF older than its presentation is out of date; equal times are accepted. If either
        // date is unknown the candidate is passed over.
        if (!source || !date || *date < *source) continue;
        // A file with no readable page, such as a broken export, does not count as existing.
        if (pageCount(candidate) >= 1) return candidate;
    }
    return std::nullopt;
}

std::optional<QString> DocumentPages::writableTarget(const QString& presentation) {
    const QStringList c = pdfCandidates(presentation);
    if (writableFolder(QFileInfo(presentation).absolutePath())) return c[0];
    QDir().mkpath(fallbackFolder());  // a failure shows in the test below
    if (writableFolder(fallbackFolder())) return c[1];
    return std::nullopt;
}

QString DocumentPages::progressText(const QString& presentation) {
    return "Converto «" + QFileInfo(presentation).fileName() + "» in PDF con LibreOffice…";
}

namespace {

// Needed after a file is rewritten under the same path, since the cache keys hold no modification
// time.
void forgetCount(const QString& path) {
    Caches& c = caches();
    QMutexLocker lock(&c.mutex);
    c.counts.remove(path);
    // Pages of the old file must not be shown for the new one.
    const QString prefix = path + "#";
    // This list is a copy, so removing entries during the loop does not disturb it.
    const auto keys = c.images.keys();
    for (const QString& k : keys)
        if (k.startsWith(prefix)) c.images.remove(k);
}

}  // namespace

// Works in alternating steps: the runner checks the disk, the callback decides, the converter
// writes, and the runner counts the pages. The converter and runner are captured by reference and
// must live until done has run, which happens once on each path here.
void DocumentPages::convertToPDF(const QString& presentation, PresentationConverter& converter,
                                 WorkRunner& runner, std::function<void(ConversionResult)> done) {
    const QString name = QFileInfo(presentation).fileName();
    struct Plan {
        std::optional<QString> existing;
        std::optional<QString> target;
    };
    // Shared by both steps: the job fills it in and the callback reads it afterwards.
    auto plan = std::make_shared<Plan>();
    runner.run(
        [presentation, plan] {
            plan->existing = existingPDF(presentation);
            if (!plan->existing) plan->target = writableTarget(presentation);
        },
        [presentation, name, plan, &converter, &runner, done] {
            // Checked before the converter's availability, so an earlier PDF still serves on a
            // machine without LibreOffice.
            if (plan->existing) {
                done(*plan->existing);
                return;
            }
            if (!converter.available()) {
                done(ConversionError{playbackTexts::needsLibreOffice(name)});
                return;
            }
            if (!plan->target) {
                done(ConversionError{playbackTexts::noFolderForPdf(name)});
                return;
            }
            const QString target = *plan->target;
            converter.convert(QFileInfo(presentation).absoluteFilePath(), target,
                              [target, name, &runner, done](ConversionRun run) {
                                  auto pages = std::make_shared<int>(0);
                                  runner.run(
                                      [target, pages] {
                                          // The target may have been counted before this export,
                                          // and pageCount would then return the old number.
                                          forgetCount(target);
                                          *pages = pageCount(target);
                                      },
                                      [target, name, run, pages, done] {
                                          // A clean exit is not enough: the written file must also
                                          // open and hold at least one page.
                                          if (run.started && !run.timedOut && run.exitStatus == 0 &&
                                              *pages >= 1) {
                                              done(target);
                                              return;
                                          }
                                          QString text = run.errorText.trimmed();
                                          // The converter's own message wins; the timeout text
                                          // only fills in when there is none.
                                          if (run.timedOut && text.isEmpty())
                                              text = playbackTexts::timedOut;
                                          done(ConversionError{playbackTexts::exportFailed(name, text)});
                                      });
                              });
        });
}

}  // namespace zevor
