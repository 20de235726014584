/*
 * Turns each part of a cue into an ElementMedia carrying a picture, a sequence player or an error
 * text. loadClipMedia() passes the parts one by one to loadElement(), which branches on the kind
 * and, for videos and images, checks the file before reading it. A failure is stored as text in
 * that part's entry, so the remaining parts still load.
 */
#include "playback/MediaLoading.h"

#include "playback/DocumentPages.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/ImageDecoding.h"
#include "platform/RegularFile.h"
#include "playback/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace zevor {

const ElementMedia* ClipMedia::find(const QUuid& id) const {
    for (const auto& e : elements)
        if (e.id == id) return &e;
    return nullptr;
}

static bool readsFiles(CueKind k) {
    return k == CueKind::video || k == CueKind::image || k == CueKind::sequence;
}

// Looks at the kinds only and touches no file. One video, image or sequence among the parts is
// enough.
bool needsMediaLoad(const Cue& cue) {
    const auto parts = cue.parts();
    return std::any_of(parts.begin(), parts.end(), [](const Cue& e) { return readsFiles(e.kind); });
}

QImage vectorImage(const QString& path, int maxPixels) {
    QSvgRenderer svg(path);
    if (!svg.isValid()) return {};
    const QSizeF size = svg.defaultSize();
    if (!(size.width() > 0) || !(size.height() > 0) || maxPixels <= 0) return {};
    // One factor for both sides keeps the proportions: a 200 × 100 drawing at maxPixels 3840 gets
    // 19.2 and becomes 3840 × 1920.
    const double s = maxPixels / std::max(size.width(), size.height());
    const int w = std::max(1, int(std::lround(size.width() * s)));
    // A very thin drawing can round to 0 here, which would make a null image, hence the minimum of
    // 1.
    const int h = std::max(1, int(std::lround(size.height() * s)));
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    // A new QImage holds uninitialised pixels, so areas the drawing leaves bare must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(0, 0, w, h));
    painter.end();
    return image;
}

static QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

static QString missingText(const Cue& c) { return playbackTexts::missingFile(c.displayName()); }
static QString notRegularText(const Cue& c) {
    return playbackTexts::notARegularFile(c.displayName());
}

std::optional<QString> mediaFileProblem(const Cue& c) {
    // Sequences pass without a check because their path is a folder; loadElement() tests that
    // itself.
    if (c.kind != CueKind::video && c.kind != CueKind::image) return std::nullopt;
    switch (fileKind(c.filePath.value_or(QString()))) {
    case FileKind::regular: return std::nullopt;
    case FileKind::missing: return missingText(c);
    case FileKind::other: return notRegularText(c);
    }
    return std::nullopt;
}

static ElementMedia loadElement(const Cue& c, Scheduler& scheduler, WorkRunner& runner) {
    ElementMedia m;
    m.id = c.id;
    switch (c.kind) {
    case CueKind::video:
    case CueKind::image: {
        const QString path = c.filePath.value_or(QString());
        // Only regular files: a FIFO or a device named by a received show must
        // not hang the reader. The rule is the open-time check's.
        if (const auto problem = mediaFileProblem(c)) {
            m.error = *problem;
            return m;
        }
        const QFileInfo info(path);
        // A video needs nothing more here: its entry carries just the id, with no error.
        if (c.kind == CueKind::video) return m;
        if (c.isDocument()) {
            // At least 1 even when no page can be counted, so that the clamp below has a valid
            // range. A stored page 9 of a 4-page document shows page 4.
            m.pageCount = std::max(1, DocumentPages::pageCount(*c.filePath));
            const int page = std::clamp(c.page, 1, m.pageCount);
            m.image = DocumentPages::image(*c.filePath, page, kRasterPixels);
            // The stored page, not the clamped one: the next page the operator turns to.
            DocumentPages::prefetch(*c.filePath, c.page + 1);
            if (m.image.isNull()) m.error = playbackTexts::unreadablePdf(fileName(*c.filePath));
            return m;
        }
        QString reason;
        const RegularFile file = RegularFile::open(path);
        if (!file.isOpen()) {
            // The path may have changed since the check above, so a failed open picks its text
            // from its own result.
            m.error = file.problem() == RegularFile::Problem::notRegular ? notRegularText(c) : missingText(c);
            return m;
        }
        if (info.suffix().toLower() == QLatin1String("svg")) {
            // Rendered through the file already opened, not by looking the path up again.
            m.image = vectorImage(file.procPath(), kRasterPixels);
        } else {
            // An animated image repeats unless its end action says otherwise.
            const EndAction action = c.endAction == EndAction::holdLastFrame ? EndAction::loop : c.endAction;
            m.sequence = ImageSequencePlayer::fromAnimated(path, action, scheduler, runner);
            // No player means the file isn't an animation of two or more frames, and it is then
            // read as a still.
            if (m.sequence) return m;
            StillResult still = readStill(*c.filePath);
            m.image = std::move(still.image);
            reason = still.reason;
        }
        // For an SVG the reason is still empty here, as only readStill() supplies one.
        if (m.image.isNull()) m.error = unreadableText(*c.filePath, reason);
        return m;
    }
    case CueKind::sequence: {
        if (c.filePath && QFileInfo(*c.filePath).isDir())
            m.sequence = ImageSequencePlayer::fromFolder(*c.filePath, c.fps, c.endAction, scheduler, runner);
        // Covers an unset path, a path that isn't a folder and a folder without images, all with
        // the same text.
        if (!m.sequence)
            m.error = playbackTexts::missingFolder(c.displayName());
        return m;
    }
    // Other kinds read nothing, but they still get an entry with their id, so find() succeeds for
    // them.
    default:
        return m;
    }
}

ClipMedia loadClipMedia(const Cue& cue, Scheduler& scheduler, WorkRunner& runner) {
    ClipMedia media;
    // One entry per part, in the order of parts(), whether or not it loaded.
    for (const Cue& e : cue.parts()) media.elements.push_back(loadElement(e, scheduler, runner));
    return media;
}

WorkRunner& threadPoolRunner() { return workPools::files(); }

}  // namespace zevor
