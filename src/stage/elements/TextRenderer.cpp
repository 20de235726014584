#include "stage/elements/TextRenderer.h"

#include "model/Color.h"
#include "stage/elements/Blur.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zevor::TextRenderer {

namespace {

Qt::Alignment alignmentOf(TextAlign a) {
    switch (a) {
    case TextAlign::left: return Qt::AlignLeft;
    case TextAlign::right: return Qt::AlignRight;
    case TextAlign::center: break;
    }
    return Qt::AlignHCenter;
}

// Text is measured and drawn on 72-dpi devices, where a font point is one
// unit of the drawing.
QPaintDevice* measureDevice() {
    static QImage dev = [] {
        QImage i(1, 1, QImage::Format_RGBA8888_Premultiplied);
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return &dev;
}

struct Laid {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    double height = 0;
};

// Lines break at word boundaries within `width`; each paragraph of the
// content is one layout, stacked with the font's line spacing (leading
// included).
Laid layOut(const QString& content, const QFont& f, double width, Qt::Alignment align) {
    Laid out;
    QTextOption opt(align);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF fm(f, measureDevice());
    double y = 0;
    const QStringList paras = content.split(QLatin1Char('\n'));
    for (const QString& para : paras) {
        auto layout = std::make_unique<QTextLayout>(para, f, measureDevice());
        layout->setTextOption(opt);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            line.setPosition(QPointF(0, y));
            y += std::max(line.height(), fm.lineSpacing());
        }
        layout->endLayout();
        out.paragraphs.push_back(std::move(layout));
    }
    out.height = y;
    return out;
}

struct Placed {
    double points = 1;
    QFont font;
    QRectF rect;
    Laid laid;
};

// The type, where the block stands and its lines, laid out once.
Placed place(const TextStyle& style, QSizeF box, double stageHeight);

}  // namespace

double pointSize(const TextStyle& style, double stageHeight) {
    const double p = style.size * stageHeight / 100.0;
    return std::isfinite(p) ? std::max(p, 1.0) : 1.0;
}

QFont font(const TextStyle& style, double points) {
    QFont f;
    if (QFontDatabase::hasFamily(style.fontName))
        f = QFont(style.fontName);
    else
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(points);
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

namespace {

Placed place(const TextStyle& style, QSizeF box, double stageHeight) {
    Placed out;
    out.points = pointSize(style, stageHeight);
    out.font = font(style, out.points);
    const double m = stageHeight * 0.02;
    const double tw = std::max(box.width() - 2 * m, 1.0);
    out.laid = layOut(style.content, out.font, tw, alignmentOf(style.align));
    const double th = std::ceil(out.laid.height - 1e-9);
    const double y = std::max(box.height() - th, 0.0) * style.vertical;
    out.rect = QRectF(m, y, tw, th);
    return out;
}

}  // namespace

QRectF textRect(const TextStyle& style, QSizeF box, double stageHeight) { return place(style, box, stageHeight).rect; }

std::optional<QImage> image(const TextStyle& style, QSizeF box, double stageHeight, double scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    // A very large box is drawn at a lower scale rather than as a bitmap that
    // cannot be allocated; the layer stretches it to the box anyway.
    const double longer = std::max(box.width(), box.height());
    if (longer * scale > kMaxSide)
        scale = kMaxSide / longer;
    const double pw = std::trunc(box.width() * scale);
    const double ph = std::trunc(box.height() * scale);
    if (!(pw >= 1) || !(ph >= 1))
        return std::nullopt;
    QImage img(int(pw), int(ph), QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull())
        return std::nullopt;
    // 72 dpi: a point of the font is a unit of the drawing.
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    img.fill(Qt::transparent);

    const Placed placed = place(style, box, stageHeight);
    const double p = placed.points;
    const QRectF rect = placed.rect;
    const Laid& laid = placed.laid;

    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scale, scale);

    if (style.background) {
        QColor bg = colorFromHex(style.backgroundColor).value_or(QColor(Qt::black));
        bg.setAlphaF(float(std::clamp(style.backgroundOpacity, 0.0, 1.0)));
        painter.fillRect(QRectF(QPointF(0, 0), box), bg);
    }

    // The text is clipped to the box; a block taller than the box is cut at
    // the bottom.
    painter.setClipRect(QRectF(QPointF(0, 0), box));

    if (style.shadow) {
        // Black at 80 %, blurred by 0.12 p, 0.05 p below the letters. The mask
        // covers only the lines (a point size around them for overhangs) and
        // what the blur reaches from there, not the whole box.
        const QPointF at = rect.topLeft() + QPointF(0, 0.05 * p);
        const double sigma = 0.12 * p * scale / 2;  // blur radius ≈ two standard deviations
        QRectF lines;
        for (const auto& l : laid.paragraphs)
            for (int i = 0; i < l->lineCount(); ++i)
                lines |= l->lineAt(i).naturalTextRect();
        const QRectF letters = lines.translated(at).adjusted(-p, -p, p, p);
        const int reach = blurReach(sigma) + 1;
        const QRect region =
            QRectF(letters.topLeft() * scale, letters.bottomRight() * scale).toAlignedRect().adjusted(-reach, -reach, reach, reach) &
            img.rect();
        if (!region.isEmpty()) {
            QImage mask(region.size(), QImage::Format_ARGB32_Premultiplied);
            mask.setDotsPerMeterX(2835);
            mask.setDotsPerMeterY(2835);
            mask.fill(Qt::transparent);
            {
                QPainter mp(&mask);
                mp.setRenderHint(QPainter::TextAntialiasing, true);
                mp.translate(-region.topLeft());
                mp.scale(scale, scale);
                mp.setPen(QColor(0, 0, 0, 204));
                for (const auto& l : laid.paragraphs)
                    l->draw(&mp, at);
            }
            blurShadowMask(mask, sigma);
            painter.save();
            painter.resetTransform();
            painter.drawImage(region.topLeft(), mask);
            painter.restore();
        }
    }

    painter.setPen(colorFromHex(style.color).value_or(QColor(Qt::white)));
    for (const auto& l : laid.paragraphs)
        l->draw(&painter, rect.topLeft());
    painter.end();
    return img;
}

}  // namespace zevor::TextRenderer
