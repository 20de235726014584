/*
 * Sorts paths into media kinds by the file name's suffix alone, without opening the file. The
 * tests lower-case that suffix and look it up in a list, so list entries must be lower case to
 * match.
 */
#include "model/MediaTypes.h"

#include <QFileInfo>

namespace zevor::mediaTypes {

namespace {
// Keeps the order of a, then appends what b adds, so an extension in both appears once.
QStringList joined(const QStringList& a, const QStringList& b) {
    QStringList out = a;
    for (const auto& e : b)
        if (!out.contains(e)) out << e;
    return out;
}
}  // namespace

const QStringList& sequenceFrames() {
    static const QStringList list{"png", "jpg", "jpeg", "tif", "tiff", "tga", "bmp", "exr", "heic", "webp", "psd"};
    return list;
}

const QStringList& stills() {
    // Built on the first call, which builds the frame list first, so static initialisation order
    // doesn't matter.
    static const QStringList list = joined(sequenceFrames(), {"gif", "svg"});
    return list;
}

const QStringList& documents() {
    static const QStringList list{"pdf"};
    return list;
}

const QStringList& presentations() {
    static const QStringList list{"key", "pptx", "ppt", "pps", "ppsx", "potx", "odp"};
    return list;
}

const QStringList& movies() {
    static const QStringList list{"mov", "mp4", "m4v",  "mkv", "avi", "webm", "mxf", "mpg", "mpeg",
                                  "ts",  "wav", "mp3", "aif", "aiff", "m4a", "flac", "ogg"};
    return list;
}

// Only what follows the last dot counts: "a.b.PNG" gives "png". A name without a suffix gives "",
// which no list holds.
QString extension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

bool isSequenceFrame(const QString& path) { return sequenceFrames().contains(extension(path)); }
bool isStill(const QString& path) { return stills().contains(extension(path)); }
bool isDocument(const QString& path) { return documents().contains(extension(path)); }
bool isPresentation(const QString& path) { return presentations().contains(extension(path)); }

QStringList globs(const QStringList& extensions) {
    QStringList out;
    for (const auto& e : extensions) out << QStringLiteral("*.") + e;
    return out;
}

QString patterns(const QStringList& extensions) { return globs(extensions).join(QLatin1Char(' ')); }

}  // namespace zevor::mediaTypes
