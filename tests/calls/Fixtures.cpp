/*
 * Makes small one-colour pictures by running ffmpeg or ImageMagick and reading the resulting file
 * back. The makers build a command line and pass it to runTool(), whose empty result on failure
 * reaches the test unchanged. File names carry the size, or the matrix and range, but not the
 * colour, so a later call may overwrite an earlier file whose bytes have already been returned.
 * The colour helpers compare with a tolerance because lossy coding shifts values slightly.
 */
#include "Fixtures.h"

#include "calls/H264Decoder.h"

#include <QFile>
#include <QProcess>

#include <cstdlib>

namespace zevor::calls::test {

QByteArray runTool(const QString& program, const QStringList& args, const QString& outFile) {
    QProcess p;
    p.start(program, args);
    // A tool that cannot start also ends the wait with false, and one still running after two
    // minutes is killed when p is destroyed. The exit code has meaning only after a normal exit,
    // so that is checked first.
    if (!p.waitForFinished(120'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QFile f(outFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray h264Stream(const QString& dir, QColor colour, int width, int height, int frames, int gop) {
    const QString out = dir + QStringLiteral("/s%1x%2.h264").arg(width).arg(height);
    // QColor::name() gives #ff8000, and ffmpeg is given it as 0xff8000, hence the dropped first
    // character.
    const QString source = QStringLiteral("color=c=0x%1:s=%2x%3:r=30")
                               .arg(colour.name().mid(1))
                               .arg(width)
                               .arg(height);
    return runTool(QStringLiteral("ffmpeg"),
                   {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v",
                    QString::number(frames), "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p",
                    "-g", QString::number(gop), "-x264-params", "aud=1", "-f", "h264", out},
                   out);
}

QByteArray h264Tagged(const QString& dir, QColor colour, int width, int height, const QString& matrix, bool fullRange) {
    const QString out = dir + QStringLiteral("/t%1%2.h264").arg(matrix, fullRange ? "pc" : "tv");
    const QString source = QStringLiteral("color=c=0x%1:s=%2x%3:r=30").arg(colour.name().mid(1)).arg(width).arg(height);
    // Converted with that matrix and range, and saying so in the stream.
    const QString convert = QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=yuv420p")
                                .arg(matrix, fullRange ? "full" : "limited");
    // The scale filter changes the pixels while -colorspace and -color_range only label them, so
    // both must be given the same choice. The filter calls the ranges full and limited, the option
    // pc and tv.
    return runTool(QStringLiteral("ffmpeg"),
                   {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "2", "-vf",
                    convert, "-colorspace", matrix, "-color_range",
                    fullRange ? "pc" : "tv", "-c:v", "libx264", "-profile:v", "baseline", "-x264-params", "aud=1",
                    "-f", "h264", out},
                   out);
}

QByteArray jpeg(const QString& dir, QColor colour, int width, int height) {
    const QString out = dir + QStringLiteral("/p%1x%2.jpg").arg(width).arg(height);
    return runTool(QStringLiteral("convert"),
                   {"-size", QStringLiteral("%1x%2").arg(width).arg(height), "xc:" + colour.name(), "-quality", "70", out},
                   out);
}

QByteArray announcing(QByteArray jpeg, int width, int height) {
    // Starts after the two-byte start marker and walks the segments; the bound keeps reads and
    // writes up to i + 8 inside the data.
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        if (uint8_t(jpeg[i]) != 0xff) break;
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        const int length = uint8_t(jpeg[i + 2]) << 8 | uint8_t(jpeg[i + 3]);
        if (marker >= 0xc0 && marker <= 0xc3) {
            // The height comes before the width, after marker, length and one precision byte. A
            // height of 8000 (0x1F40) is written as 1F 40.
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xff);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xff);
            return jpeg;
        }
        // A segment's length counts its own two bytes but not the two of the marker.
        i += 2 + length;
    }
    return {};
}

QColor centre(const QImage& picture) { return picture.pixelColor(picture.width() / 2, picture.height() / 2); }

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace zevor::calls::test
