/*
 * Paints test patterns into images and keeps the finished ones for reuse. A request through
 * cached() is turned into whole pixels, then into a text key, and only a miss reaches image(),
 * which draws the pattern and, if wanted, a caption on a dark rounded box. The box and the text
 * inside it are worked out from the same font and the same unit F, so their formulas have to
 * change together. The cache is shared by the whole process and has no lock, so calls must not
 * overlap between threads.
 */
#include "checks/TestSignalImage.h"

#include "checks/Texts.h"

#include <QColorSpace>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zevor::TestSignalImage {

namespace {

// `draws` counts pictures actually painted, so a cache hit leaves it alone; clearing the pictures
// does not reset it.
struct Cache {
    std::unordered_map<QString, QImage> pictures;
    qint64 draws = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// DejaVu Sans from fonts-dejavu-core, loaded from its file so that the caption's size does not
// depend on what else the machine has installed; the family name alone when the file is missing.
QString captionFamily() {
    // The lambda runs once, on the first call, so the font file is registered a single time. Qt's
    // font database needs the GUI application to exist by then.
    static const QString family = [] {
        for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            if (!QFile::exists(QString::fromLatin1(file))) continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

// The pictures are made at 72 dots per inch, so a point of the font is a pixel of the picture.
constexpr int kDotsPerMeter72 = 2835;

QFont captionFont(int height) {
    QFont font(captionFamily());
    font.setWeight(QFont::DemiBold);
    // At 1080 lines this is 48.6; under about 222 lines the floor of 10 takes over.
    font.setPointSizeF(std::max(0.045 * height, 10.0));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without font merging, a character the family lacks is not borrowed from another font, which
    // could alter the measurements.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

QImage canvas(QSize pixels) {
    QImage img(pixels, QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return img;
    // 72 / 0.0254 is 2834.6 dots per metre, rounded to 2835.
    img.setDotsPerMeterX(kDotsPerMeter72);
    img.setDotsPerMeterY(kDotsPerMeter72);
    img.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // A new QImage has undefined contents, so it is cleared before anything is painted.
    img.fill(Qt::transparent);
    return img;
}

void drawRamp(QPainter& p, double W, double H) {
    // Eleven columns from black to white in steps of a tenth. Each is one pixel wider than its
    // share, which leaves no gap where W / 11 is not whole; the next column paints over the
    // excess.
    for (int k = 0; k <= 10; ++k) p.fillRect(QRectF(k * W / 11, 0, W / 11 + 1, H), rgb(k / 10.0, k / 10.0, k / 10.0));
}

void drawBars(QPainter& p, double W, double H) {
    const QColor bars[] = {rgb(0.75, 0.75, 0.75), rgb(0.75, 0.75, 0), rgb(0, 0.75, 0.75), rgb(0, 0.75, 0),
                           rgb(0.75, 0, 0.75),    rgb(0.75, 0, 0),    rgb(0, 0, 0.75)};
    for (int k = 0; k < 7; ++k) p.fillRect(QRectF(k * W / 7, 0, W / 7 + 1, 0.75 * H), bars[k]);
    // The lower quarter is black, with a white patch under the second bar; the patch has to follow
    // the black fill or it would be covered.
    p.fillRect(QRectF(0, 0.75 * H, W, H - 0.75 * H), rgb(0, 0, 0));
    p.fillRect(QRectF(W / 7, 0.75 * H, W / 7, H - 0.75 * H), rgb(1, 1, 1));
}

void stroke(QPainter& p, const QColor& c, double width) {
    QPen pen(c, width);
    // Flat caps end a line exactly at its end points, and mitred joins keep the corners of the
    // frame square.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void drawGrid(QPainter& p, double W, double H) {
    p.fillRect(QRectF(0, 0, W, H), rgb(0.08, 0.08, 0.08));
    // The line unit grows with the height, 2 pixels at 1080, and never falls below one.
    const double L = std::max(H / 540, 1.0);
    stroke(p, rgb(0.55, 0.55, 0.55), L);
    for (int k = 0; k <= 16; ++k) p.drawLine(QLineF(k * W / 16, 0, k * W / 16, H));
    for (int k = 0; k <= 9; ++k) p.drawLine(QLineF(0, k * H / 9, W, k * H / 9));
    stroke(p, rgb(1, 0.8, 0), 2 * L);
    p.drawLine(QLineF(0, 0, W, H));
    p.drawLine(QLineF(0, H, W, 0));
    stroke(p, rgb(0.2, 0.85, 0.3), 2 * L);
    p.drawLine(QLineF(W / 2, 0, W / 2, H));
    p.drawLine(QLineF(0, H / 2, W, H / 2));
    stroke(p, rgb(1, 1, 1), 2 * L);
    // The radius depends on the height alone, so this is a true circle in pixels at any aspect
    // ratio: 432 pixels at 1080.
    p.drawEllipse(QPointF(W / 2, H / 2), 0.4 * H, 0.4 * H);
    stroke(p, rgb(1, 1, 1), 4 * L);
    // The pen is 4 L wide and centred on its path, so an inset of 2 L makes the frame run from the
    // very edge to 4 L inside.
    p.drawRect(QRectF(2 * L, 2 * L, W - 4 * L, H - 4 * L));
    // The corner squares come last, over the frame. Their four different colours make a mirrored
    // or turned picture recognisable.
    const double S = 0.08 * H;
    p.fillRect(QRectF(0, 0, S, S), rgb(1, 0.2, 0.2));
    p.fillRect(QRectF(W - S, 0, S, S), rgb(0.2, 0.85, 0.3));
    p.fillRect(QRectF(W - S, H - S, S, S), rgb(0.2, 0.45, 1));
    p.fillRect(QRectF(0, H - S, S, S), rgb(1, 0.8, 0));
}

bool inRange(int side) { return side >= 1 && side <= maxSide; }

}  // namespace

QString captionText(const TestSignal& signal, QSize pixels, const QString& title) {
    return title + checkTexts::captionSeparator + checkTexts::captionSize(pixels.width(), pixels.height()) +
           checkTexts::captionSeparator + testSignalLabel(signal.pattern);
}

QRectF captionBox(const TestSignal& signal, QSize pixels, const QString& title) {
    // The one-pixel canvas only lends its resolution to the metrics, so the text measures as it
    // will in the real picture.
    QImage device = canvas(QSize(1, 1));
    const QFont font = captionFont(pixels.height());
    const QFontMetricsF metrics(font, &device);
    const double F = std::max(0.045 * pixels.height(), 10.0);
    const double tw = metrics.horizontalAdvance(captionText(signal, pixels, title));
    const double th = metrics.height();
    // The padding is 0.6 F on each side and 0.25 F above and below. A caption wider than the
    // picture gives a negative x and is cut at both sides.
    return QRectF((pixels.width() - tw) / 2 - 0.6 * F, 0.62 * pixels.height(), tw + 1.2 * F, th + 0.5 * F);
}

QImage image(const TestSignal& signal, QSize pixels, const QString& title) {
    if (!inRange(pixels.width()) || !inRange(pixels.height())) return {};
    QImage img = canvas(pixels);
    if (img.isNull()) return {};
    const double W = pixels.width(), H = pixels.height();
    {
        // The inner block ends the painter before the image is returned.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        switch (signal.pattern) {
        case TestSignalPattern::white: p.fillRect(QRectF(0, 0, W, H), rgb(1, 1, 1)); break;
        case TestSignalPattern::black: p.fillRect(QRectF(0, 0, W, H), rgb(0, 0, 0)); break;
        case TestSignalPattern::gray: p.fillRect(QRectF(0, 0, W, H), rgb(0.5, 0.5, 0.5)); break;
        // Steps and bars with hard edges: a blended seam column would itself read as a step.
        case TestSignalPattern::ramp:
            p.setRenderHint(QPainter::Antialiasing, false);
            drawRamp(p, W, H);
            p.setRenderHint(QPainter::Antialiasing);
            break;
        case TestSignalPattern::bars:
            p.setRenderHint(QPainter::Antialiasing, false);
            drawBars(p, W, H);
            p.setRenderHint(QPainter::Antialiasing);
            break;
        case TestSignalPattern::grid: drawGrid(p, W, H); break;
        }
        if (signal.showLabel && !title.isEmpty()) {
            const double F = std::max(0.045 * H, 10.0);
            const QRectF box = captionBox(signal, pixels, title);
            QPainterPath path;
            path.addRoundedRect(box, 0.3 * F, 0.3 * F);
            p.fillPath(path, rgb(0, 0, 0, 0.7));
            p.setFont(captionFont(pixels.height()));
            p.setPen(rgb(1, 1, 1));
            const QFontMetricsF metrics(p.font(), &img);
            // drawText takes the baseline, hence the ascent added to the top padding.
            p.drawText(QPointF(box.x() + 0.6 * F, box.y() + 0.25 * F + metrics.ascent()),
                       captionText(signal, pixels, title));
        }
    }
    ++cache().draws;
    return img;
}

// A size of 960 x 540 at scale 1.5 gives 1440 x 810. A side that rounds to 0, exceeds maxSide or
// is not finite gives no size at all.
std::optional<QSize> pixelSize(QSizeF size, double scale) {
    const double w = size.width() * scale, h = size.height() * scale;
    if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    // std::round rounds halves away from zero; the range is checked before any conversion to int.
    const double rw = std::round(w), rh = std::round(h);
    if (rw < 1 || rw > maxSide || rh < 1 || rh > maxSide) return std::nullopt;
    return QSize(int(rw), int(rh));
}

// The title is free text and comes last, so a '|' inside it cannot be mistaken for a boundary
// between the earlier fields.
QString cacheKey(const TestSignal& signal, QSize pixels, const QString& title) {
    return testSignalKey(signal.pattern) + QLatin1Char('|') +
           (signal.showLabel ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
           QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height()) + QLatin1Char('|') +
           title;
}

QImage cached(const TestSignal& signal, QSizeF size, double scale, const QString& title) {
    const auto pixels = pixelSize(size, scale);
    if (!pixels) return {};
    Cache& c = cache();
    const QString key = cacheKey(signal, *pixels, title);
    // Returning the stored QImage shares its pixels; they are copied only if someone writes to
    // them.
    if (auto it = c.pictures.find(key); it != c.pictures.end()) return it->second;
    QImage img = image(signal, *pixels, title);
    // A failed picture is not stored, so the next request tries again.
    if (img.isNull()) return {};
    // When the limit is passed all pictures go at once; no record of age or use is kept.
    if (c.pictures.size() > size_t(cacheLimit)) c.pictures.clear();
    c.pictures.emplace(key, img);
    return img;
}

int cacheSize() { return int(cache().pictures.size()); }
qint64 drawCount() { return cache().draws; }
void clearCache() { cache().pictures.clear(); }

}  // namespace zevor::TestSignalImage
