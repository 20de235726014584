#pragma once
// Media made at test time: short movies (ffmpeg), PDFs, stills and animations.

#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace zevor::testmedia {

// Runs the event loop until `done` holds or `timeoutMs` passes (real time:
// for real players and processes only).
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);

bool haveFfmpeg();
// A test-pattern movie with a 440 Hz tone; false when ffmpeg failed.
bool makeMovie(const QString& path, double seconds, int width = 320, int height = 240, int fps = 30,
               bool audio = true, const QString& codec = "libx264");
// ffmpeg with the given arguments after "-y -v error"; true on success.
bool runFfmpeg(const QStringList& args);

struct PdfPage {
    QSizeF points;      // the media box
    int rotate = 0;     // /Rotate
    QSizeF crop{};      // empty: no crop box (the media box)
};
// A small hand-written PDF (no text), one page per entry.
bool writePdf(const QString& path, const std::vector<PdfPage>& pages);

// Solid-colour stills.
bool writePng(const QString& path, int width, int height, unsigned rgb);

}  // namespace zevor::testmedia
