/*
 * Makes small media files on disk and waits for what happens asynchronously, reporting failure as
 * false so that a test can assert or skip. Movies go through one ffmpeg runner, which blocks until
 * the process ends, whereas the waiting helper keeps the event loop turning so that players can
 * deliver their events. PDFs are put together byte by byte and stills are saved through QImage, so
 * neither needs ffmpeg.
 */
#include "media_fixtures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace zevor::testmedia {

// The condition is tested first, so one that already holds returns without running any events.
// Between tests a local loop runs for about 5 ms, in which handlers may run and change or destroy
// what the caller holds. A condition that is never true makes this a plain pause.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool haveFfmpeg() { return !QStandardPaths::findExecutable("ffmpeg").isEmpty(); }

bool runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-y", "-v", "error", "-nostdin"} + args);
    // Also false when ffmpeg could not be started. After two minutes the wait gives up, and the
    // QProcess destructor kills what still runs.
    if (!p.waitForFinished(120000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeMovie(const QString& path, double seconds, int width, int height, int fps, bool audio,
               const QString& codec) {
    QStringList a{"-f", "lavfi", "-i",
                  QString("testsrc=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps)};
    if (audio) a << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000";
    // Both generated inputs are endless, so -t sets the length. With yuv420p, libx264 needs an
    // even width and height.
    a << "-t" << QString::number(seconds, 'f', 3) << "-c:v" << codec << "-pix_fmt" << "yuv420p";
    // A keyframe at least once per second of video, as the interval in frames equals the frame
    // rate.
    if (codec == "libx264") a << "-preset" << "veryfast" << "-g" << QString::number(fps);
    if (audio) a << "-c:a" << "aac" << "-shortest";
    a << path;
    return runFfmpeg(a);
}

bool writePdf(const QString& path, const std::vector<PdfPage>& pages) {
    // Objects: 1 catalog, 2 pages, then one page object and one content stream per page.
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    // Notes where the object starts before appending it, since the cross-reference table lists
    // byte offsets.
    auto obj = [&](int n, const QByteArray& body) {
        offsets.resize(std::max<size_t>(offsets.size(), size_t(n)));
        offsets[size_t(n - 1)] = out.size();
        out += QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += QByteArray::number(3 + 2 * int(i)) + " 0 R ";
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size())) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& p = pages[i];
        // Page i is object 3 + 2i and its content the next number: the first page is 3 with
        // content 4, the second 5 with content 6. The Kids list above counts the same way.
        const int pageObj = 3 + 2 * int(i);
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(p.points.width()) +
                          " " + QByteArray::number(p.points.height()) + "]";
        if (!p.crop.isEmpty())
            dict += " /CropBox [0 0 " + QByteArray::number(p.crop.width()) + " " +
                    QByteArray::number(p.crop.height()) + "]";
        if (p.rotate) dict += " /Rotate " + QByteArray::number(p.rotate);
        dict += " /Contents " + QByteArray::number(pageObj + 1) + " 0 R >>";
        obj(pageObj, dict);
        const QByteArray content = "0 0 1 rg 10 10 50 50 re f";
        obj(pageObj + 1, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                             "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the ten padded digits and the space before the
    // line break.
    for (qsizetype off : offsets) out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile f(path);
    // Opened without text mode, as translated line ends would shift the offsets.
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

bool writePng(const QString& path, int width, int height, unsigned rgb) {
    QImage im(width, height, QImage::Format_RGB32);
    // fromRgb ignores the alpha bits, so 0xRRGGBB gives an opaque colour.
    im.fill(QColor::fromRgb(rgb));
    return im.save(path, "PNG");
}

}  // namespace zevor::testmedia
