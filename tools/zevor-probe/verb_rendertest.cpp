// zevor-probe render-test: draws a built-in layer tree with the OpenGL
// renderer and saves it as a PNG (a check that pictures can be made here).
#include "Verb.h"


#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

using namespace zevor::render;

namespace {

// Checks offscreen drawing from end to end: a fixed layer tree is drawn with OpenGL at the asked
// size and scale, saved as a PNG, and its pixel size, draw calls and texture uploads are printed.
// runRenderTest() refuses bad options before it creates a renderer, then asks testTree() for the
// layers. These are placed as fractions of the size, so the arrangement stays the same at other
// sizes. box() makes each layer and puts its anchor point at the frame's origin, so transforms
// start from that corner and not from the middle.
LayerPtr box(const QRectF& frame) {
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(frame);
    return l;
}

// A checkerboard in perspective over a grey ground (its top-left cell red), a
// yellow patch masked to a triangle, and red over blue at half opacity each,
// on a tree of `w` × `h` points.
LayerPtr testTree(double w, double h) {
    auto root = box(QRectF(0, 0, w, h));
    root->setBackgroundColor(QColor(40, 40, 40));

    QImage board(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            board.setPixelColor(x, y, ((x / 32 + y / 32) % 2) ? QColor(Qt::white) : QColor(Qt::black));
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // board any more when setContents() takes it.
    QPainter(&board).fillRect(0, 0, 32, 32, Qt::red);  // top-left cell marks the orientation
    auto pinned = box(QRectF(0, 0, 256, 256));
    pinned->setContents(board);
    // Perspective: the top edge narrower than the bottom.
    Transform3D t = Transform3D::scale(w * 0.5 / 256, h * 0.6 / 256);
    // The perspective divisor grows with the layer's own y, from 1 at y = 0 to 1 + 256 × 0.0015 =
    // 1.384 at y = 256. It has to be set before then(), which combines the matrix as it stands at
    // that moment with the translation.
    t.m24 = 0.0015;
    pinned->setTransform(t.then(Transform3D::translation(w * 0.25, h * 0.2)));
    root->addSublayer(pinned);

    auto masked = box(QRectF(w * 0.05, h * 0.05, w * 0.15, h * 0.25));
    masked->setBackgroundColor(Qt::yellow);
    // Placed from 0, 0 and not from the patch's position, because a mask lies in the coordinates
    // of the layer it cuts.
    auto mask = box(QRectF(0, 0, w * 0.15, h * 0.25));
    QPainterPath tri;
    tri.addPolygon(QPolygonF({QPointF(0, 0), QPointF(w * 0.15, 0), QPointF(w * 0.075, h * 0.25)}));
    tri.closeSubpath();
    mask->setPath(tri);
    masked->setMask(mask);
    root->addSublayer(masked);

    auto blue = box(QRectF(w * 0.8, h * 0.05, w * 0.15, h * 0.25));
    blue->setBackgroundColor(Qt::blue);
    blue->setOpacity(0.5);
    auto red = box(QRectF(w * 0.8, h * 0.05, w * 0.15, h * 0.25));
    red->setBackgroundColor(Qt::red);
    red->setOpacity(0.5);
    // The order of adding is the stacking order. Plain blending over the grey 40 gives about (20,
    // 20, 148) after the blue and (138, 10, 74) after the red; swapping the two would make the
    // patch mostly blue.
    root->addSublayer(blue);
    root->addSublayer(red);
    return root;
}

// Returns 2 for bad arguments, 1 when drawing or saving fails, 0 when the file is written.
int runRenderTest(const QStringList& args) {
    QString out;
    QSize size(1920, 1080);
    double scale = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The test for a following word is part of the condition, so a --size or --scale in last
        // place matches neither branch and is reported as an unrecognised argument.
        if (a == QLatin1String("--size") && i + 1 < args.size()) {
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(args[++i]);
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1 ||
                m.captured(1).toInt() > 8192 || m.captured(2).toInt() > 8192) {
                probe::err() << "dimensione non valida: " << args[i] << " (atteso LARGHEZZAxALTEZZA, 1…8192)\n";
                return 2;
            }
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == QLatin1String("--scale") && i + 1 < args.size()) {
            bool ok = false;
            scale = args[++i].toDouble(&ok);
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused as well.
            if (!ok || !(scale >= 0.25 && scale <= 4)) {
                probe::err() << "scala non valida: " << args[i] << " (da 0.25 a 4)\n";
                return 2;
            }
        } else if (out.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            out = a;
        } else {
            probe::err() << "argomento non riconosciuto: " << a << "\n";
            return 2;
        }
    }
    if (out.isEmpty()) {
        probe::err() << "uso: zevor-probe render-test FILE.png [--size LARGHEZZAxALTEZZA] [--scale S]\n";
        return 2;
    }
    // Valid options can still multiply to too much: 8192 at scale 4 would be 32768 pixels a side.
    // 8192 at scale 2 is exactly 16384 and passes.
    if (std::lround(size.width() * scale) > 16384 || std::lround(size.height() * scale) > 16384) {
        probe::err() << "immagine troppo grande\n";
        return 2;
    }
    OffscreenRenderer renderer;
    if (!renderer.isValid()) {
        probe::err() << "rendering impossibile: " << renderer.errorText() << "\n";
        return 1;
    }
    auto root = testTree(size.width(), size.height());
    // The size is in points and the scale turns it into pixels: 1920 × 1080 at 2 gives 3840 ×
    // 2160. The time is fixed at 0, as nothing in the tree is animated.
    const QImage img = renderer.render(*root, QSizeF(size), scale, 0);
    if (img.isNull()) {
        probe::err() << "rendering impossibile\n";
        return 1;
    }
    QImageWriter writer(out, "png");
    if (!writer.write(img)) {
        probe::err() << "impossibile scrivere «" << out << "»: " << writer.errorString() << "\n";
        return 1;
    }
    const auto& s = renderer.lastStats();
    probe::out() << "immagine " << img.width() << "x" << img.height() << " " << QFileInfo(out).absoluteFilePath()
                 << "\n"
                 << "disegni " << s.drawCalls << " texture " << s.texturesUploaded << "\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("render-test", "FILE.png [--size LARGHEZZAxALTEZZA] [--scale S]", runRenderTest);

