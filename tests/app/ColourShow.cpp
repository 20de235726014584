/*
 * Builds a show in memory from plain 64 × 36 pictures saved beside it, then writes it as JSON.
 */
#include "ColourShow.h"

#include "model/ShowFile.h"

#include <QDir>
#include <QImage>

namespace zevor::test {

QString writeColourShow(const QString& folder, const QString& name, const std::vector<QColor>& colours) {
    ShowFile file;
    file.name = name;
    int n = 0;
    for (const QColor& colour : colours) {
        QImage img(64, 36, QImage::Format_RGB32);
        img.fill(colour);
        // Counted up here, before the cue takes its number: for "gala" the first cue is "1" with
        // gala-1.png.
        const QString picture = QDir(folder).filePath(name + QStringLiteral("-%1.png").arg(++n));
        img.save(picture);
        Cue cue;
        cue.number = QString::number(n);
        cue.name = colour.name();
        cue.kind = CueKind::image;
        cue.filePath = picture;
        cue.transition = TransitionKind::cut;
        file.cues.push_back(cue);
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".json"));
    // A true result from write() means failure: the caller then gets an empty path.
    return file.write(path) ? QString() : path;
}

}  // namespace zevor::test
