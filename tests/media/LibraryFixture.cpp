/*
 * Builds test media on disk and answers with a bool whether it worked. Movies and sound come from
 * an ffmpeg child process, pictures from QImage, and the two rotated files from rewriting bytes of
 * a finished file: the movie's track matrix is overwritten in place, the JPEG gets an extra
 * segment. LibraryTree::make puts these helpers together into one folder and adds links and a pipe
 * through POSIX calls. dominantColour works the other way round, turning a picture back into a
 * colour name that tolerates lossy codecs.
 */
#include "LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace zevor::test {

bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// Blocks until ffmpeg ends, for at most 120 s. A program that can't be started, a timeout, a crash
// and a non-zero exit code all give false. Its error output goes to the test's own stderr, -y
// overwrites an existing target and -nostdin keeps it from waiting for a key.
bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + args);
    if (!p.waitForFinished(120000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

namespace {

// Writes the highest byte first, as MP4 boxes want it: 0x00010000 becomes 00 01 00 00. It
// overwrites four existing bytes, so at + 3 must lie inside the array.
void putBig32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An opaque colour is stored as RGB32, so the PNG gets no alpha channel at all; any alpha below
// 255 selects ARGB32.
bool writePng(const QString& path, QSize size, QColor colour) {
    QImage image(size, colour.alpha() < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, colour.alpha() < 255 ? "PNG" : nullptr);
}

}  // namespace

// ffmpeg writes an unturned 180 × 160 movie beside the target; its bytes are then patched in
// memory, the plain file is removed and the result is written to `path`.
bool writeTurnedMovie(const QString& path, double seconds) {
    const QString plain = path + QStringLiteral(".plain.mp4");
    const QString d = QString::number(seconds);
    if (!ffmpeg({"-f", "lavfi", "-i", "color=red:s=90x160:r=10:d=" + d, "-f", "lavfi", "-i",
                 "color=blue:s=90x160:r=10:d=" + d, "-filter_complex", "[0][1]hstack", "-c:v", "mpeg4", plain}))
        return false;
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    in.close();
    QFile::remove(plain);
    // The track header's matrix: a quarter turn clockwise.
    const qsizetype tkhd = bytes.indexOf("tkhd");
    if (tkhd < 0) return false;
    // Skips the 4 bytes of the box type, then the 40 bytes that come before the matrix in a
    // version 0 header, whose times and duration take 32 bits each.
    const qsizetype matrix = tkhd + 4 + 40;
    // Rows of a, b, u / c, d, v / x, y, w: 0x10000 is 1.0 and 0xFFFF0000 is -1.0 in 16.16, while w
    // is 1.0 in 2.30. A point (x, y) goes to (-y, x), so the red left half ends on top. The 36
    // bytes replace 36 others, so no box size or offset changes.
    const quint32 values[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i) putBig32(bytes, matrix + 4 * i, values[i]);
    return writeFile(path, bytes);
}

// concat joins the inputs one after the other and needs them at the same size; the result lasts
// 0.5 + 1.5 = 2 s.
bool writeRedThenBlueMovie(const QString& path) {
    return ffmpeg({"-f", "lavfi", "-i", "color=red:s=64x36:r=25:d=0.5", "-f", "lavfi", "-i",
                   "color=blue:s=64x36:r=25:d=1.5", "-filter_complex", "[0][1]concat=n=2:v=1", "-c:v", "mpeg4", path});
}

bool writeTurnedJpeg(const QString& path) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is saved.
    QPainter(&image).fillRect(0, 0, 80, 90, Qt::red);
    QByteArray jpeg;
    {
        // The block closes the file before it is opened again for reading, so every byte written
        // is there.
        QFile tmp(path);
        if (!image.save(&tmp, "JPG", 95)) return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    jpeg = f.readAll();
    f.close();
    // An APP1 segment after the start marker: EXIF, big-endian TIFF, one IFD
    // entry, orientation (0x0112) SHORT 6.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    // Tag 0x0112, type 3 (SHORT), count 1, value 6. A SHORT fills the first two of the four value
    // bytes, hence 00 06 00 00. The explicit lengths keep the zero bytes, where a C string would
    // end.
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12);
    tiff += QByteArray(4, '\0');
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written as
    // 00 22.
    const int len = int(payload.size()) + 2;
    app1 += char(len >> 8);
    app1 += char(len & 0xff);
    app1 += payload;
    jpeg.insert(2, app1);
    return writeFile(path, jpeg);
}

// A folder that can't be made ends the work at once. After that `ok &=` runs every step even when
// an earlier one failed, and the result is true only if all succeeded.
bool LibraryTree::make(const QString& root) {
    folder = root + QStringLiteral("/Libreria");
    QDir d;
    for (const char* sub : {"", "/Tunnel", "/Astratti/uno/due", "/Sfondi", "/.nascosta"})
        if (!d.mkpath(folder + QString::fromLatin1(sub))) return false;
    const QString f = folder;
    bool ok = true;
    // Movies: two numbered in one category, a turned one, alpha by depth 32 and by ProRes 4444.
    ok &= ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=10", "-t", "2", "-c:v", "mpeg4", f + "/Tunnel/blu 10.mp4"});
    // Ignoring case, plain text order puts "blu 10" before "Blu 2", and order by number does the
    // reverse. The lengths, 2 s and 1 s, tell the two apart.
    ok &= ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=10", "-t", "1", "-c:v", "mpeg4", f + "/Tunnel/Blu 2.mp4"});
    ok &= writeTurnedMovie(f + "/Tunnel/verticale.mp4");
    ok &= ffmpeg({"-f", "lavfi", "-i", "color=c=red@0.5:s=64x36:r=10,format=argb", "-t", "1", "-c:v", "qtrle",
                  f + "/Sfondi/alfa rle.mov"});
    ok &= ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x36:r=10", "-t", "1", "-c:v", "prores_ks", "-profile:v", "4444",
                  "-pix_fmt", "yuva444p10le", f + "/Sfondi/alfa prores.mov"});
    // Sound only: a video item without picture or length.
    ok &= ffmpeg({"-f", "lavfi", "-i", "sine=d=1", f + "/Sfondi/tono.wav"});
    // Pictures: with and without alpha, deep in a category, and two of one name directly in the folder.
    ok &= writePng(f + "/Astratti/uno/due/trasparente.png", QSize(40, 30), QColor(255, 0, 0, 128));
    ok &= writePng(f + "/Astratti/opaco.png", QSize(1080, 1920), QColor(0, 0, 255));
    ok &= writePng(f + "/logo.png", QSize(20, 10), QColor(0, 255, 0));
    {
        QImage jpg(30, 20, QImage::Format_RGB32);
        jpg.fill(Qt::green);
        ok &= jpg.save(f + "/logo.jpg", "JPG");
    }
    // Not media, hidden, a link loop, a FIFO that looks like a movie and a dangling link.
    ok &= writeFile(f + "/leggimi.txt", "testo");
    ok &= writePng(f + "/.nascosta/segreto.png", QSize(4, 4), Qt::white);
    ok &= writePng(f + "/.nascosto.png", QSize(4, 4), Qt::white);
    // The target is resolved from Tunnel, so giro leads back to the library folder, which holds
    // Tunnel again. symlink and mkfifo fail if the name exists, so `root` has to be fresh.
    ok &= ::symlink("..", QFile::encodeName(f + "/Tunnel/giro").constData()) == 0;
    // Opening a FIFO for reading normally blocks until someone writes, so a scan that opened this
    // one by its suffix would hang.
    ok &= ::mkfifo(QFile::encodeName(f + "/Tunnel/tubo.mp4").constData(), 0600) == 0;
    ok &= ::symlink("manca.png", QFile::encodeName(f + "/Sfondi/rotto.png").constData()) == 0;
    return ok;
}

// `area` must lie inside the picture. Its edges are inclusive, as QRect's bottom() and right()
// are. An area half red and half blue averages about (127, 0, 127) and is "other".
QString dominantColour(const QImage& image, const QRect& area) {
    qint64 r = 0, g = 0, b = 0, n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    // An empty area has no pixels, and the divisions below would be by zero.
    if (!n) return QStringLiteral("other");
    r /= n, g /= n, b /= n;
    if (r > 150 && g < 90 && b < 90) return QStringLiteral("red");
    if (b > 150 && r < 90 && g < 90) return QStringLiteral("blue");
    return QStringLiteral("other");
}

}  // namespace zevor::test
