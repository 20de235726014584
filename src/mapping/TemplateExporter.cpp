/*
 * Draws measured pictures of a show's canvas, writes a text sheet of the same measures and saves
 * them in a new folder. exportTo drives the work: it makes the folder, then has guide, mask,
 * screenGuide and sheet produce their content one after the other, and stops at the first failed
 * write. Drawing is done in canvas pixels, while makeCanvas and begin hide any reduction of the
 * bitmap. Picture labels and sheet take screen and output measures from pixelRect, and both use
 * partialOutputs and overlaps, so their numbers agree.
 */
#include "mapping/TemplateExporter.h"

#include "platform/SystemErrors.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

#include <sys/stat.h>

namespace zevor::TemplateExporter {

namespace {

const QString kApp = QStringLiteral("KIVO Zevor");
const QChar kTimes(0x00D7);
const QString kEnDash = QString(QChar(0x2013));
const QString kDot = QString(QChar(0x00B7));

// The named colours of the template, fixed so that every machine draws the same.
const QColor kYellow(255, 204, 0);
const QColor kGreen(52, 199, 89);
const QColor kGray(128, 128, 128);
const QColor kLightGray(170, 170, 170);

// The components are fractions from 0 to 1, not bytes.
QColor grey(double g, double alpha = 1) { return QColor::fromRgbF(float(g), float(g), float(g), float(alpha)); }
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Cuts the fraction off instead of rounding: 1919.9 gives "1919". Rectangles from pixelRect are
// already whole, so nothing is lost on them.
QString num(double v) { return QString::number(static_cast<long long>(std::trunc(v))); }

// The text face is DejaVu Sans from the system's font folder, registered once,
// so the pictures do not depend on the desktop's font settings.
QString fontFamily() {
    static std::once_flag once;
    static QString family = QStringLiteral("DejaVu Sans");
    // The family is written only inside call_once, so threads that come later can read it without
    // a lock.
    std::call_once(once, [] {
        for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
            // A file that cannot be loaded gives a negative id and is passed over. If both load,
            // the second one's family name stays; if neither does, the initial name remains and Qt
            // picks a substitute when it is not installed.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).first();
        }
    });
    return family;
}

QFont font(double size, bool semibold) {
    QFont f(fontFamily());
    // Qt refuses point sizes of zero or less, so very small drawings get a tiny positive size.
    f.setPointSizeF(std::max(size, 0.01));
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    // Hinting would snap glyphs to the pixel grid and make their widths depend on the painter's
    // scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Text placed by its top left.
void text(QPainter& p, const QString& s, QPointF topLeft, double size, bool semibold, const QColor& color) {
    const QFont f = font(size, semibold);
    p.setFont(f);
    p.setPen(color);
    // The metrics are taken for the painter's own device, so they follow the 72 dots per inch of
    // the image and not those of a screen. drawText wants the baseline, hence the ascent added to
    // the top.
    const QFontMetricsF fm(f, p.device());
    p.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()), s);
}

// Must measure with the same size and weight that text() will draw with, or centred text drifts.
double textWidth(QPainter& p, const QString& s, double size, bool semibold) {
    return QFontMetricsF(font(size, semibold), p.device()).horizontalAdvance(s);
}

QPen pen(const QColor& color, double width) {
    // Qt's default square cap would lengthen each line by half its width at both ends and eat into
    // the gaps of dashed lines. The miter join keeps the corners of rectangles sharp.
    QPen pn(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return pn;
}

// The width must not be zero, since both lengths are divided by it. A 14-unit dash with a 2-unit
// pen is stored as 7.
QPen dashed(const QColor& color, double width, double on, double off) {
    QPen pn = pen(color, width);
    // Qt counts dashes in pen widths.
    pn.setDashPattern({on / width, off / width});
    pn.setDashOffset(0);
    return pn;
}

void line(QPainter& p, QPointF a, QPointF b, const QPen& pn) {
    p.setPen(pn);
    p.drawLine(a, b);
}

void strokeRect(QPainter& p, const QRectF& r, const QPen& pn) {
    p.setPen(pn);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// A bitmap for a drawing area of w × h canvas pixels and a painter on it
// that draws in canvas pixels from the top left.
struct Canvas {
    // Null when the bitmap could not be allocated; the drawing methods check this before they call
    // begin.
    QImage image;
    // Bitmap pixels per canvas pixel, at most 1 once bitmapSize has set it.
    double scale = 1;
};

Canvas makeCanvas(double w, double h, bool opaque) {
    Canvas c;
    const QSize size = bitmapSize(w, h, &c.scale);
    // The opaque format carries no transparency; the premultiplied one lets areas outside a
    // screen's outline stay see-through.
    c.image = QImage(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (c.image.isNull()) return c;
    c.image.setColorSpace(QColorSpace::SRgb);
    // 72 dots per inch: a point of text is a canvas pixel.
    c.image.setDotsPerMeterX(2835);
    // The unit is dots per metre: 72 / 0.0254 is 2834.6, rounded to 2835. Both axes need the same
    // value or text would be distorted.
    c.image.setDotsPerMeterY(2835);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
    c.image.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
    return c;
}

// The painter keeps a pointer to the image, so the Canvas must stay in place until end() is
// called.
void begin(QPainter& p, Canvas& c) {
    p.begin(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(c.scale, c.scale);
}

bool isWholeCanvas(const NormRect& r) {
    return std::abs(r.x) < 0.0001 && std::abs(r.y) < 0.0001 && std::abs(r.width - 1) < 0.0001 &&
           std::abs(r.height - 1) < 0.0001;
}

// Fewer than three points enclose no area, so such a shape does not count as free form.
bool isFreeform(const StageScreen& s) { return s.shape && s.shape->size() >= 3; }

// Returns nothing on success and the reason as text on failure. QSaveFile writes to a temporary
// file and puts it in place at commit, so a failed write leaves no half picture under the final
// name.
std::optional<QString> writePng(const QImage& image, const QString& path) {
    if (image.isNull()) return QStringLiteral("immagine non disponibile");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return systemErrorText(file.errorString());
    QImageWriter writer(&file, "png");
    // Light compression: the pictures are flat colours, and a fast write keeps
    // a 16384-pixel canvas within seconds.
    writer.setQuality(80);
    if (!writer.write(image)) {
        // The device's error goes first because it names the cause, such as a full disk, where the
        // writer may just report that writing failed.
        const QString why = file.error() != QFileDevice::NoError ? systemErrorText(file.errorString())
                                                                 : writer.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return systemErrorText(file.errorString());
    return std::nullopt;
}

std::optional<QString> writeText(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return systemErrorText(file.errorString());
    // A short write counts as a failure too, as does the -1 of an error.
    if (file.write(bytes) != bytes.size()) {
        const QString why = systemErrorText(file.errorString());
        file.cancelWriting();
        return why;
    }
    if (!file.commit()) return systemErrorText(file.errorString());
    return std::nullopt;
}

// Replaces characters one for one, so that a slash in a show or screen name cannot turn part of it
// into a folder. The other characters, accents included, stay.
QString cleanName(QString s) {
    for (QChar& c : s)
        if (c == u'/' || c == u':' || c.category() == QChar::Other_Control) c = u'-';
    return s;
}

}  // namespace

// Runs the one-time font registration ahead of the first drawing; later calls do nothing more.
void prepareFont() { (void)fontFamily(); }

QString baseName(const QString& showName) { return cleanName(showName.isEmpty() ? kApp : showName); }

// The limit counts UTF-8 bytes, not characters, and the tail is kept whole because it carries the
// number, size or extension. With 5 bytes of room "caffè", which takes 6, is cut to "caff".
QString fitFileName(const QString& head, const QString& tail) {
    const qsizetype room = kMaxFileNameBytes - tail.toUtf8().size();
    if (head.toUtf8().size() <= room) return head + tail;
    // Cutting at grapheme boundaries keeps a letter and its combining accents, or the parts of an
    // emoji, together.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype cut = 0;
    // toNextBoundary gives -1 past the end, which ends the loop. If not even the first grapheme
    // fits, cut stays 0 and the tail alone is returned.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (head.left(at).toUtf8().size() > room) break;
        cut = at;
    }
    return head.left(cut) + tail;
}

// Uses a plain "x" because the result goes into file names; labels in the pictures use the
// multiplication sign.
QString sizeText(double width, double height) { return num(width) + u'x' + num(height); }

// Position and size are rounded separately, so the size does not depend on where the rectangle
// starts: a width of 0.25 on a 1366-pixel canvas is 341.5 and becomes 342 anywhere.
QRectF pixelRect(const NormRect& r, double W, double H) {
    return QRectF(std::round(r.x * W), std::round(r.y * H), std::round(r.width * W), std::round(r.height * H));
}

// Shrinks so that the longer side fits kMaxBitmapSide and does not enlarge: a canvas twice that
// long gets scale 0.5. Each side keeps at least one pixel, so a very thin strip still gives a
// valid image. The scale pointer may be null.
QSize bitmapSize(double w, double h, double* scale) {
    const double L = std::max(w, h);
    const double s = L <= 1 ? 1 : std::min(kMaxBitmapSide / L, 1.0);
    if (scale) *scale = s;
    return QSize(std::max(1, int(std::lround(w * s))), std::max(1, int(std::lround(h * s))));
}

// Pairs each output with its index in the full list, so the numbers shown in the guide match those
// of the sheet even when outputs before it are left out.
std::vector<std::pair<int, OutputConfig>> partialOutputs(const std::vector<OutputConfig>& outputs) {
    std::vector<std::pair<int, OutputConfig>> out;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputConfig& o = outputs[i];
        // A whole-canvas output has no edge worth drawing and would overlap every other; one with
        // its pixel map in force is described by its wall instead.
        if (isWholeCanvas(o.region) || o.pixelMap.inForce()) continue;
        out.emplace_back(int(i), o);
    }
    return out;
}

// Looks at each pair once, so three outputs sharing one area give three entries. On a 1920-pixel
// canvas, regions 0 to 0.55 and 0.45 to 1 become 0–1056 and 864–1920, an overlap 192 pixels wide.
std::vector<Overlap> overlaps(const std::vector<OutputConfig>& outputs, const ScreenLayout& layout) {
    std::vector<Overlap> out;
    const double W = layout.canvasWidth, H = layout.canvasHeight;
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const QRectF r = pixelRect(outputs[i].region, W, H).intersected(pixelRect(outputs[j].region, W, H));
            // Outputs that merely touch meet in a rectangle without width or height and are not
            // reported.
            if (r.isEmpty() || r.width() < 1 || r.height() < 1) continue;
            out.push_back({outputs[i].name + QStringLiteral(" + ") + outputs[j].name, r});
        }
    return out;
}

// Scales the outline from fractions to canvas pixels without rounding, so slanted edges keep their
// exact course. A screen without points gives an empty path, which draws nothing.
QPainterPath outlinePath(const StageScreen& screen, const ScreenLayout& layout) {
    QPainterPath path;
    // With the winding rule, the inner part of an outline that crosses itself in the same
    // direction is filled and not left as a hole.
    path.setFillRule(Qt::WindingFill);
    const auto points = screen.outline();
    if (points.empty()) return path;
    path.moveTo(points[0].x * layout.canvasWidth, points[0].y * layout.canvasHeight);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x * layout.canvasWidth, points[i].y * layout.canvasHeight);
    path.closeSubpath();
    return path;
}

void hatch(QPainter& p, const QRectF& R, double u) {
    // The clip set below must not outlast the hatch, or later drawing would be cut to this
    // rectangle.
    p.save();
    p.setClipRect(R, Qt::IntersectClip);
    p.fillRect(R, withAlpha(kYellow, 0.12));
    const QPen pn = pen(withAlpha(kYellow, 0.45), 1.5 * u);
    // The lines rise at 45 degrees, so the first starts one height left of the rectangle in order
    // to cover its upper left corner; the clip trims the rest. A step of zero would never reach
    // the right edge, hence the test.
    const double step = 18 * u;
    if (step > 0)
        for (double x = R.left() - R.height(); x < R.right(); x += step)
            line(p, QPointF(x, R.bottom()), QPointF(x + R.height(), R.top()), pn);
    p.restore();
}

QImage guide(const QString& name, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
             const QDateTime& now) {
    const double W = layout.canvasWidth, H = layout.canvasHeight;
    Canvas c = makeCanvas(W, H, true);
    if (c.image.isNull()) return {};
    // Line widths and text sizes are multiples of u, which is 1 when the longer side is 1920 and 2
    // at 3840, so the guide looks alike at any resolution.
    const double u = std::max(W, H) / 1920;
    QPainter p;
    begin(p, c);

    p.fillRect(QRectF(0, 0, W, H), grey(0.08));

    // The wider spacing keeps large canvases readable: 1920 pixels across give 20 vertical lines
    // at 100, and 7680 give 16 at 500. Each fifth line is brighter and carries its coordinate,
    // except at the canvas edges.
    const double g = std::max(W, H) > 6000 ? 500 : 100;
    for (int k = 0; k * g <= W; ++k) {
        const double x = k * g;
        line(p, QPointF(x, 0), QPointF(x, H), pen(grey(k % 5 == 0 ? 0.28 : 0.17), u));
        if (k % 5 == 0 && x > 0 && x < W) text(p, num(x), QPointF(x + 4 * u, 4 * u), 13 * u, false, kGray);
    }
    for (int k = 0; k * g <= H; ++k) {
        const double y = k * g;
        line(p, QPointF(0, y), QPointF(W, y), pen(grey(k % 5 == 0 ? 0.28 : 0.17), u));
        if (k % 5 == 0 && y > 0 && y < H) text(p, num(y), QPointF(4 * u, y + 4 * u), 13 * u, false, kGray);
    }

    const QPen cross = pen(grey(0.5), u);
    line(p, QPointF(W / 2 - 30 * u, H / 2), QPointF(W / 2 + 30 * u, H / 2), cross);
    line(p, QPointF(W / 2, H / 2 - 30 * u), QPointF(W / 2, H / 2 + 30 * u), cross);

    // What is drawn later lies on top: screens cover the grid, then come outputs, overlaps, LED
    // walls and finally the legend. Disabled screens are drawn here too.
    for (size_t i = 0; i < layout.screens.size(); ++i) {
        const StageScreen& s = layout.screens[i];
        const QPainterPath path = outlinePath(s, layout);
        p.fillPath(path, withAlpha(s.color(), 0.28));
        p.strokePath(path, pen(s.color(), 3 * u));
        const QRectF r = pixelRect(s.frame, W, H);
        // A seventh of the height, held between 10 and 34 units. With u at 1, a screen 105 pixels
        // high gets 15, one of 35 gets 10 and one of 1080 gets 34.
        const double fs = std::min(std::max(10 * u, r.height() / 7), 34 * u);
        text(p, QString::number(i + 1) + QStringLiteral("  ") + s.name, QPointF(r.left() + 10 * u, r.top() + 8 * u),
             fs, true, Qt::white);
        QString second = num(r.width()) + kTimes + num(r.height()) + QStringLiteral(" px   da ") + num(r.left()) +
                         QStringLiteral(", ") + num(r.top());
        if (isFreeform(s)) second += QStringLiteral("   forma libera");
        text(p, second, QPointF(r.left() + 10 * u, r.top() + 12 * u + 1.2 * fs), 0.6 * fs, false,
             QColor::fromRgbF(1, 1, 1, 0.85f));
    }

    const auto partial = partialOutputs(outputs);
    for (const auto& [k, o] : partial) {
        const QRectF r = pixelRect(o.region, W, H);
        // The inset of u is half the pen's width, so the stroke stays inside the region and is not
        // cut off at the canvas edge.
        strokeRect(p, r.adjusted(u, u, -u, -u), dashed(kYellow, 2 * u, 14 * u, 8 * u));
        text(p,
             QStringLiteral("Uscita ") + QString::number(k + 1) + u' ' + kDot + u' ' + o.name + QStringLiteral("  ") +
                 num(r.width()) + kTimes + num(r.height()),
             QPointF(r.left() + 10 * u, r.bottom() - 30 * u), 18 * u, false, kYellow);
    }

    // Overlaps are sought among the partial outputs alone; a whole-canvas one would hatch the full
    // area of each of them.
    std::vector<OutputConfig> partialConfigs;
    for (const auto& entry : partial) partialConfigs.push_back(entry.second);
    for (const Overlap& ov : overlaps(partialConfigs, layout)) {
        hatch(p, ov.rect, u);
        text(p, QStringLiteral("Sovrapposizione ") + num(ov.rect.width()) + QStringLiteral(" px"),
             QPointF(ov.rect.left() + 6 * u, ov.rect.center().y()), 14 * u, false, kYellow);
    }

    for (size_t k = 0; k < outputs.size(); ++k) {
        const PixelMap& m = outputs[k].pixelMap;
        // The wall is already in canvas pixels, unlike the regions and frames, so it does not go
        // through pixelRect.
        const QRectF R(m.wall.x, m.wall.y, m.wall.width, m.wall.height);
        if (!m.enabled || R.width() < 1 || R.height() < 1) continue;
        const double cw = m.cabinetWidth, ch = m.cabinetHeight;
        // Cabinets under one pixel are ignored, which also keeps the loops below from running with
        // a step of zero.
        const bool cabinets = cw >= 1 && ch >= 1;
        if (cabinets) {
            const QPen cab = pen(withAlpha(kGreen, 0.45), u);
            // Only inner divisions are drawn, since the wall's border follows: a wall 1000 wide
            // with cabinets of 250 gets lines at 250, 500 and 750. The half pixel absorbs rounding
            // that would put one more line on the border.
            for (double x = R.left() + cw; x < R.right() - 0.5; x += cw)
                line(p, QPointF(x, R.top()), QPointF(x, R.bottom()), cab);
            for (double y = R.top() + ch; y < R.bottom() - 0.5; y += ch)
                line(p, QPointF(R.left(), y), QPointF(R.right(), y), cab);
        }
        strokeRect(p, R, pen(kGreen, 3 * u));
        QString label = QStringLiteral("LED wall ") + kDot + QStringLiteral(" uscita ") + QString::number(k + 1) +
                        u' ' + kDot + u' ' + num(R.width()) + kTimes + num(R.height()) + QStringLiteral(" px");
        // Counts are rounded up, so a cabinet that is only partly covered still counts: 1100
        // pixels with cabinets of 500 give 3.
        if (cabinets)
            label += QStringLiteral("   ") + num(std::ceil(R.width() / cw)) + kTimes + num(std::ceil(R.height() / ch)) +
                     QStringLiteral(" cabinet");
        text(p, label, QPointF(R.left() + 10 * u, R.bottom() - 30 * u), 18 * u, false, kGreen);
    }

    // The legend sits 20 units from the lower right corner, with three lines of text 1.5 n apart.
    // On a 1920×1080 canvas it starts at (1440, 972.5) and measures 460 × 87.5.
    const double n = 15 * u;
    const QRectF panel(W - 460 * u - 20 * u, H - (20 * u + 4.5 * n) - 20 * u, 460 * u, 20 * u + 4.5 * n);
    p.fillRect(panel, QColor::fromRgbF(0, 0, 0, 0.7f));
    const QPointF at(panel.left() + 12 * u, panel.top() + 10 * u);
    text(p, name.isEmpty() ? kApp : name, at, 1.1 * n, true, Qt::white);
    text(p,
         QStringLiteral("Tela ") + num(W) + kTimes + num(H) + QStringLiteral(" px ") + kDot + u' ' +
             QString::number(layout.screens.size()) + QStringLiteral(" schermi ") + kDot + u' ' +
             QString::number(outputs.size()) + QStringLiteral(" uscite"),
         at + QPointF(0, 1.5 * n), 0.9 * n, false, kLightGray);
    // The locale is fixed so that month names match the Italian text whatever the machine is set
    // to.
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    text(p, QStringLiteral("Template KIVO Zevor ") + kDot + u' ' + italian.toString(now.date(), QStringLiteral("d MMM yyyy")),
         at + QPointF(0, 3 * n), 0.9 * n, false, kLightGray);
    // The painter has to let go of the image before it is returned; copying a QImage that is still
    // being painted duplicates all its pixels.
    p.end();
    return c.image;
}

QImage mask(const ScreenLayout& layout) {
    Canvas c = makeCanvas(layout.canvasWidth, layout.canvasHeight, true);
    if (c.image.isNull()) return {};
    QPainter p;
    begin(p, c);
    p.fillRect(QRectF(0, 0, layout.canvasWidth, layout.canvasHeight), Qt::black);
    // Disabled screens stay black, although the guide still shows them. Antialiasing leaves grey
    // pixels along slanted edges, so the mask is not strictly two-coloured.
    for (const StageScreen& s : layout.screens)
        if (s.enabled) p.fillPath(outlinePath(s, layout), Qt::white);
    p.end();
    return c.image;
}

// The bitmap covers the screen's frame alone and stays transparent outside its outline. The index
// counts from zero and is shown from one.
QImage screenGuide(const StageScreen& screen, int index, const ScreenLayout& layout) {
    const QRectF r = pixelRect(screen.frame, layout.canvasWidth, layout.canvasHeight);
    Canvas c = makeCanvas(r.width(), r.height(), false);
    if (c.image.isNull()) return {};
    // Taken from the screen's own size and not the canvas's, so small screens get lines and text
    // in proportion.
    const double v = std::max(r.width(), r.height()) / 1920;
    QPainter p;
    begin(p, c);
    // Moves the frame's corner to the bitmap's origin, so the code below can go on using canvas
    // coordinates: a screen starting at x 960 has its left edge at 0.
    p.translate(-r.left(), -r.top());
    p.save();
    const QPainterPath path = outlinePath(screen, layout);
    // The clip follows the outline, so the stroke of 6 v centred on it shows only its inner half.
    p.setClipPath(path);
    p.fillRect(r, grey(0.12));
    p.fillRect(r, withAlpha(screen.color(), 0.22));
    const QPen diag = pen(grey(0.35), v);
    line(p, r.topLeft(), r.bottomRight(), diag);
    line(p, r.topRight(), r.bottomLeft(), diag);
    // The safety margin takes 5% from each side: a 1920×1080 screen loses 96 and 54 pixels per
    // side and keeps 1728 × 972.
    strokeRect(p, r.adjusted(0.05 * r.width(), 0.05 * r.height(), -0.05 * r.width(), -0.05 * r.height()),
               dashed(QColor::fromRgbF(1, 1, 1, 0.3f), v, 10 * v, 6 * v));
    p.strokePath(path, pen(screen.color(), 6 * v));
    // The cap is applied last and wins over the minimum of 10: at 192×108, v is 0.1 and the text
    // is 6, not 13.5. At 1920×1080 an eighth of the height would be 135, and the cap gives 60.
    const double fs = std::min(std::max(r.height() / 8, 10.0), 60 * v);
    const QString title = QString::number(index + 1) + QStringLiteral("  ") + screen.name;
    const QString size = num(r.width()) + kTimes + num(r.height()) + QStringLiteral(" px");
    const QPointF mid = r.center();
    text(p, title, QPointF(mid.x() - textWidth(p, title, fs, true) / 2, mid.y() - fs), fs, true, Qt::white);
    text(p, size, QPointF(mid.x() - textWidth(p, size, 0.6 * fs, false) / 2, mid.y() + 0.4 * fs), 0.6 * fs, false,
         kLightGray);
    p.restore();
    p.end();
    return c.image;
}

// Collects the lines in a list and joins them at the end. Screens and outputs are numbered by
// their place in the given lists, as in the guide.
QString sheet(const QString& name, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
              const QDateTime& now) {
    const QString x = QStringLiteral(" ") + kTimes + QStringLiteral(" ");
    const double W = layout.canvasWidth, H = layout.canvasHeight;
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    QStringList l;
    l << QStringLiteral("TEMPLATE PER I CONTENUTI \u2014 ") + (name.isEmpty() ? kApp : name);
    l << QStringLiteral("Creato con KIVO Zevor il ") + italian.toString(now.date(), QStringLiteral("d MMMM yyyy")) +
             QStringLiteral(" alle ") + italian.toString(now.time(), QStringLiteral("HH:mm"));
    l << QString();
    l << QStringLiteral("TELA DELLO SHOW: ") + num(W) + x + num(H) + QStringLiteral(" px");
    l << QStringLiteral("Prepara i contenuti a questa misura: KIVO Zevor li mostra sugli schermi così come sono, pixel per pixel.");
    l << QStringLiteral("Le coordinate partono dall'angolo in alto a sinistra (0, 0).");
    l << QString();
    l << QStringLiteral("FILE");
    l << QStringLiteral("\u2022 guida: tutto il palco con schermi, uscite, sovrapposizioni e LED wall. Mettila come livello in alto");
    l << QStringLiteral("  (in Photoshop o After Effects) e spegnila prima di esportare.");
    l << QStringLiteral("\u2022 maschera: bianco dove c'è uno schermo, nero altrove. Serve come matte o per controllare cosa si vede.");
    l << QStringLiteral("\u2022 Schermo N: un file per schermo, alla sua risoluzione, se il contenuto si prepara schermo per schermo.");
    l << QStringLiteral("  La linea tratteggiata è il margine di sicurezza al 5%.");
    l << QString();
    l << QStringLiteral("SCHERMI");
    if (layout.screens.empty()) l << QStringLiteral("  Nessuno schermo disegnato: si usa la tela intera.");
    for (size_t i = 0; i < layout.screens.size(); ++i) {
        const StageScreen& s = layout.screens[i];
        const QRectF r = pixelRect(s.frame, W, H);
        QString line = QStringLiteral("  ") + QString::number(i + 1) + QStringLiteral(". ") + s.name +
                       QStringLiteral(": ") + num(r.width()) + x + num(r.height()) + QStringLiteral(" px, da x ") +
                       num(r.left()) + QStringLiteral(" y ") + num(r.top());
        if (isFreeform(s)) line += QStringLiteral(" (forma libera: vedi la maschera)");
        // A disabled screen stays in the list, marked as off, so the numbers of those after it do
        // not shift.
        if (!s.enabled) line += QStringLiteral(" \u2014 spento");
        l << line;
    }
    l << QString();
    l << QStringLiteral("USCITE");
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputConfig& o = outputs[i];
        QString line = QStringLiteral("  ") + QString::number(i + 1) + QStringLiteral(". ") + o.name + QStringLiteral(": ");
        const PixelMap& m = o.pixelMap;
        // The pixel map is tested first: when it is in force, the output is described by its wall
        // and signal size even if its region spans the whole canvas.
        if (m.inForce()) {
            line += QStringLiteral("LED wall ") + num(m.wall.width) + x + num(m.wall.height) + QStringLiteral(" px da x ") +
                    num(m.wall.x) + QStringLiteral(" y ") + num(m.wall.y) + QStringLiteral(", segnale ") +
                    num(m.outputWidth) + x + num(m.outputHeight);
            if (m.cabinetWidth >= 1 && m.cabinetHeight >= 1)
                line += QStringLiteral(", cabinet ") + num(m.cabinetWidth) + x + num(m.cabinetHeight);
        } else if (isWholeCanvas(o.region)) {
            line += QStringLiteral("tutta la tela");
        } else {
            const QRectF r = pixelRect(o.region, W, H);
            line += num(r.width()) + x + num(r.height()) + QStringLiteral(" px da x ") + num(r.left()) +
                    QStringLiteral(" y ") + num(r.top());
        }
        if (o.blend.enabled) line += QStringLiteral(", con edge blending");
        l << line;
    }
    std::vector<OutputConfig> partialConfigs;
    for (const auto& entry : partialOutputs(outputs)) partialConfigs.push_back(entry.second);
    // Without overlaps the whole section, heading and advice included, is left out.
    const auto overlapList = overlaps(partialConfigs, layout);
    if (!overlapList.empty()) {
        l << QString();
        l << QStringLiteral("SOVRAPPOSIZIONI TRA PROIETTORI (qui l'immagine è doppia e viene sfumata)");
        for (const Overlap& ov : overlapList)
            l << QStringLiteral("  ") + ov.names + QStringLiteral(": ") + num(ov.rect.width()) + x +
                     num(ov.rect.height()) + QStringLiteral(" px da x ") + num(ov.rect.left()) + QStringLiteral(" y ") +
                     num(ov.rect.top());
        l << QStringLiteral("  Evita testi e dettagli importanti proprio su queste fasce.");
    }
    l << QString();
    l << QStringLiteral("CONSIGLI");
    l << QStringLiteral("\u2022 Video: H.264 o HEVC per i contenuti normali, ProRes 4444 o HEVC con alfa per le sovrimpressioni trasparenti.");
    l << QStringLiteral("\u2022 Stessa frequenza di fotogrammi per tutti i contenuti (25 o 50 in Europa).");
    l << QStringLiteral("\u2022 Contenuti di misura diversa dalla tela vengono adattati: meglio prepararli alla misura esatta.");
    // The join puts breaks only between lines, so the last one is added by hand.
    return l.join(u'\n') + u'\n';
}

// On failure the result carries the error along with the folder and the files finished so far;
// nothing already written is removed.
Result exportTo(const QString& name, const ScreenLayout& layout, const std::vector<OutputConfig>& outputs,
                const QString& folder, const Options& options, const QDateTime& now, const Writers& writers) {
    Result result;
    // A caller may supply its own writers; an empty one falls back to writing real files.
    const auto writeImage = writers.image ? writers.image : writePng;
    const auto writeBytes = writers.text ? writers.text : writeText;
    const QString base = baseName(name);

    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        // The system's own reason: mkpath keeps none.
        int why = ENOTDIR;
        // Something that exists but is no folder gives ENOTDIR. If nothing is there, mkdir is
        // tried once more just to obtain errno; should it succeed this time, the reason becomes 0
        // and the export goes on.
        if (!QFileInfo::exists(folder)) why = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
        if (why != 0) {
            result.error = QStringLiteral("Impossibile creare la cartella «") + folder + QStringLiteral("»: ") +
                           systemErrorText(why);
            return result;
        }
    }
    // mkdir fails on anything already there, so two exports never share a folder.
    for (int n = 1;; ++n) {
        // The first try has no number and the next ones count from 2. The number is part of the
        // tail, so shortening a long show name cannot cut it off and make two tries alike.
        const QString tail = QStringLiteral(" ") + kEnDash + QStringLiteral(" template") +
                             (n == 1 ? QString() : QStringLiteral(" ") + QString::number(n));
        const QString path = QDir(folder).filePath(fitFileName(base, tail));
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            result.folder = path;
            break;
        }
        // Only a name already taken leads to another try; any other reason, such as missing
        // permission, would come back for each number. The upper bound keeps the loop from running
        // without end.
        if (errno != EEXIST || n >= 100000) {
            result.error = QStringLiteral("Impossibile creare la cartella «") + path + QStringLiteral("»: ") +
                           systemErrorText(errno);
            return result;
        }
    }
    const QDir dir(result.folder);
    // This is the canvas size and goes into the file names even when the bitmap itself had to be
    // reduced.
    const QString size = sizeText(layout.canvasWidth, layout.canvasHeight);

    // Writes one picture and lists it only after the write succeeded. A false return means that
    // the error is set and the export must stop.
    auto put = [&](const QImage& image, const QString& fileName) {
        if (auto why = writeImage(image, dir.filePath(fileName))) {
            result.error = QStringLiteral("Impossibile scrivere «") + fileName + QStringLiteral("»: ") + *why;
            return false;
        }
        result.files.push_back({fileName, image.size()});
        return true;
    };
    // One canvas-sized bitmap at a time: each is dropped once written.
    if (options.guide &&
        !put(guide(name, layout, outputs, now), fitFileName(base, QStringLiteral(" ") + kEnDash + QStringLiteral(" guida ") + size + QStringLiteral(".png"))))
        return result;
    if (options.mask &&
        !put(mask(layout), fitFileName(base, QStringLiteral(" ") + kEnDash + QStringLiteral(" maschera ") + size + QStringLiteral(".png"))))
        return result;
    if (options.screenImages)
        for (size_t i = 0; i < layout.screens.size(); ++i) {
            const StageScreen& s = layout.screens[i];
            const QRectF r = pixelRect(s.frame, layout.canvasWidth, layout.canvasHeight);
            // A frame that rounds to less than one pixel has nothing to show. Skipping it leaves
            // its number unused, so the other files still match the guide.
            if (r.width() < 1 || r.height() < 1) continue;
            const QImage image = screenGuide(s, int(i), layout);
            if (image.isNull()) continue;
            // The number comes first in the name, so screens with equal names, or long ones that
            // get shortened, still have separate files.
            const QString head = QStringLiteral("Schermo ") + QString::number(i + 1) + u' ' + kEnDash + u' ' + cleanName(s.name);
            if (!put(image, fitFileName(head, QStringLiteral(" ") + sizeText(r.width(), r.height()) + QStringLiteral(".png"))))
                return result;
        }
    if (options.sheet) {
        const QString fileName = QStringLiteral("LEGGIMI ") + kEnDash + QStringLiteral(" misure.txt");
        if (auto why = writeBytes(sheet(name, layout, outputs, now).toUtf8(), dir.filePath(fileName))) {
            result.error = QStringLiteral("Impossibile scrivere «") + fileName + QStringLiteral("»: ") + *why;
            return result;
        }
        // The empty size marks an entry that is not a picture.
        result.files.push_back({fileName, QSize()});
    }
    return result;
}

}  // namespace zevor::TemplateExporter
