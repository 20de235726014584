#pragma once
// Pages of PDF documents as pictures, and presentations turned into PDFs.
//
// Pages are rendered (poppler) no larger than a pixel limit on their longer
// side, with the crop box and the page's rotation, and kept in a byte-bounded
// memory cache; page counts are cached per path. Both caches are shared by
// the whole process and thread-safe. prefetch() renders the next page on a
// worker with its own document instance, so that a page turn finds it ready.

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace zevor {

class PresentationConverter;
class WorkRunner;

// The complete Italian sentence shown to the operator.
struct ConversionError {
    QString errorDescription;
};

class DocumentPages {
public:
    // "key", "pptx", "ppt", "pps", "ppsx", "potx", "odp".
    static const QStringList& presentationExtensions();
    static bool isPresentation(const QString& path);
    // The limit the engine renders pages at.
    static constexpr int kPagePixels = 3840;
    // Byte limit of the page cache.
    static constexpr qint64 kImageCacheBytes = 400LL * 1024 * 1024;

    // Pages of the PDF at `path`; 0 when it cannot be opened (also cached).
    // Blocks on the disk the first time for a path.
    static int pageCount(const QString& path);
    // The count when it is cached, without touching the disk (for the main
    // thread); when it is not, it is counted on a worker for the next ask.
    static std::optional<int> knownPageCount(const QString& path);
    // Page `page` (from 1), at most `maxPixels` on the longer side; cached.
    static QImage image(const QString& path, int page, int maxPixels);
    // Renders `page` at kPagePixels on a worker; nothing for a page outside
    // 1 … pageCount.
    static void prefetch(const QString& path, int page);
    // Waits for the prefetches under way (tests, probes, shutdown).
    static void waitForPrefetch();
    // Empties both caches (tests).
    static void clearCaches();
    static qint64 cachedImageBytes();
    static bool isCached(const QString& path, int page, int maxPixels);
    // The pixel size a page of `width` × `height` points (rotation applied)
    // gets at `maxPixels`; empty for a size that is not above 0.
    static QSize pixelSize(double width, double height, int maxPixels);

    // ---- presentations ------------------------------------------------------
    // The converted PDF's places, in order: beside the presentation, then
    // "$XDG_DATA_HOME/Dorbel/Presentazioni".
    static QStringList pdfCandidates(const QString& presentation);
    // An earlier conversion not older than the presentation with at least one
    // page, in the order of pdfCandidates(). Reads the disk.
    static std::optional<QString> existingPDF(const QString& presentation);
    // Where a new PDF goes (creating the fallback folder); none when neither is
    // writable. Reads the disk.
    static std::optional<QString> writableTarget(const QString& presentation);
    // "Converto «name» in PDF con LibreOffice…"
    static QString progressText(const QString& presentation);

    using ConversionResult = std::variant<QString, ConversionError>;
    // Reuses an up-to-date PDF or converts the presentation; `done` gets the
    // PDF's path or the error, on the main thread. The disk checks run through
    // `runner` (a worker in production).
    static void convertToPDF(const QString& presentation, PresentationConverter& converter,
                             WorkRunner& runner, std::function<void(ConversionResult)> done);

    // The folder of the fallback place ("…/Dorbel/Presentazioni").
    static QString fallbackFolder();
};

}  // namespace zevor
