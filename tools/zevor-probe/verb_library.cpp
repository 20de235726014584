// library scan FOLDER...: the media library of those folders, one JSON object a
// line in the library window's order.
// library thumb FILE OUT.png: the library thumbnail of one file as a PNG.
#include "Verb.h"

#include "media/library/LibraryItem.h"
#include "media/library/ThumbnailMaking.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

using namespace zevor;
using namespace zevor::media;

// Checks all the folders before scanning any, so one bad argument returns 1 with nothing printed.
int runScan(const QStringList& args) {
    if (args.isEmpty()) {
        probe::err() << "uso: zevor-probe library scan CARTELLA...\n";
        return 2;
    }
    QStringList folders;
    for (const QString& a : args) {
        const QFileInfo info(a);
        if (!info.isDir()) {
            probe::err() << "non è una cartella: " << a << "\n";
            return 1;
        }
        // Brings different spellings to one absolute form: run from /x, "a/../b/" becomes /x/b.
        folders << QDir::cleanPath(info.absoluteFilePath());
    }
    for (const LibraryItem& item : collectLibrary(folders)) {
        // QJsonObject sorts its keys, so each line starts with "alpha" whatever the order here.
        // The duration is rounded to milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235.
        const QJsonObject line{{"path", item.path},
                               {"kind", item.isVideo ? "video" : "image"},
                               {"category", item.category},
                               {"width", qint64(item.size.width())},
                               {"height", qint64(item.size.height())},
                               {"duration", std::round(item.duration * 1000) / 1000},
                               {"alpha", item.hasAlpha}};
        probe::out() << QJsonDocument(line).toJson(QJsonDocument::Compact) << "\n";
    }
    return 0;
}

int runThumb(const QStringList& args) {
    if (args.size() != 2) {
        probe::err() << "uso: zevor-probe library thumb FILE USCITA.png\n";
        return 2;
    }
    // The optional has three outcomes: true for a video, false for a still image, and empty for a
    // file the library does not take. Test it before reading the value, since a plain false is a
    // valid answer.
    const std::optional<bool> video = libraryKindOf(args[0]);
    if (!video) {
        probe::err() << "non è un file della libreria: " << args[0] << "\n";
        return 1;
    }
    const QImage image = makeThumbnail(args[0], *video ? CueKind::video : CueKind::image, kLibraryFrame);
    // Checked before saving, so a file that yields no thumbnail gets its own message and not the
    // one for a failed write.
    if (image.isNull()) {
        probe::err() << "nessuna miniatura da " << args[0] << "\n";
        return 1;
    }
    if (!image.save(args[1], "PNG")) {
        probe::err() << "impossibile scrivere " << args[1] << "\n";
        return 1;
    }
    probe::out() << QJsonDocument(QJsonObject{{"file", args[1]}, {"width", image.width()}, {"height", image.height()}})
                        .toJson(QJsonDocument::Compact)
                 << "\n";
    return 0;
}

// A missing subcommand reads as an empty string and ends in the usage text.
int runLibrary(const QStringList& args) {
    if (args.value(0) == QLatin1String("scan")) return runScan(args.mid(1));
    if (args.value(0) == QLatin1String("thumb")) return runThumb(args.mid(1));
    probe::err() << "uso: zevor-probe library scan CARTELLA... | library thumb FILE USCITA.png\n";
    return 2;
}

}  // namespace

ZEVOR_PROBE_VERB("library", "scan CARTELLA... | thumb FILE USCITA.png", runLibrary);
