// The real application under Xvfb: "Testo" from the Cue menu opens the layer
// editor on the new cue; a text typed there and the sheet closed shows on
// PREVIEW, and Space puts it on PROGRAM; a style chosen in the editor's text
// section shows on PREVIEW too.
#include "support/RealApp.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Light pixels of a text drawn in white, in `part` of the image.
int whitePixels(const QImage& img, QRect part) {
    part &= img.rect();
    int n = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) ++n;
        }
    return n;
}

QString newWindow(const RealApp& app, const std::vector<XWindow>& before) {
    for (const XWindow& w : app.windows()) {
        bool known = false;
        for (const XWindow& b : before) known = known || b.id == w.id;
        if (!known) return w.id;
    }
    return {};
}

// The bounding box of the accent-orange blocks of `part` at least 13 pixels tall (the marked
// choice of a segmented control, not the thin filled part of a slider).
QRect orangeBox(const QImage& img, QRect part) {
    part &= img.rect();
    const auto orange = [&](int x, int y) {
        if (!img.rect().contains(x, y)) return false;
        const QRgb c = img.pixel(x, y);
        return qRed(c) > 230 && qGreen(c) > 120 && qGreen(c) < 175 && qBlue(c) < 40;
    };
    QRect box;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (orange(x, y - 6) && orange(x, y) && orange(x, y + 6)) box |= QRect(x, y, 1, 1);
    return box;
}

// The picture of PREVIEW (left of the top row) under its caption.
QRect previewPane(const QImage& img) {
    return QRect(int(img.width() * 0.185), int(img.height() * 0.13), int(img.width() * 0.3), int(img.height() * 0.33));
}

}  // namespace

TEST(LayerEditorInTheApplication, ATextTypedInTheEditorShowsOnPreviewAndSpaceTakesItToProgram) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("Senza titolo"));
    ASSERT_FALSE(main.isEmpty());
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    QImage empty;
    ASSERT_TRUE(waitUntil([&] {
        empty = app.grab(main);
        return !empty.isNull() && empty.pixelColor(empty.width() / 2, 8) != QColor(Qt::black);
    })) << "la finestra non si è disegnata";
    if (!artefacts.isEmpty()) empty.save(artefacts + QStringLiteral("/layer-app-0.png"));

    // Cue ▸ Testo: the second menu of the bar, its third item.
    const auto before = app.windows();
    app.click(main, 68, 8);
    for (int i = 0; i < 3; ++i) app.keyAnywhere(QStringLiteral("Down"));
    app.keyAnywhere(QStringLiteral("Return"));
    QString sheet;
    ASSERT_TRUE(waitUntil([&] { return !(sheet = newWindow(app, before)).isEmpty(); })) << "l'editor non si è aperto";
    ASSERT_TRUE(waitUntil([&] { return app.grab(sheet).width() >= 1100; }));
    if (!artefacts.isEmpty()) app.grab(sheet).save(artefacts + QStringLiteral("/layer-app-1-editor.png"));

    // The text field has the keyboard: a new text, Return, then Escape closes the sheet.
    // The canvas at the sheet's left shows the cue's text, "Testo" at first.
    const auto canvasText = [&] {
        const QImage img = app.grab(sheet);
        return whitePixels(img, QRect(0, 50, int(img.width() * 0.64), img.height() - 100));
    };
    // Once the canvas has drawn, two grabs in a row agree.
    int initial = -1;
    ASSERT_TRUE(waitUntil([&] {
        const int a = canvasText();
        const int b = canvasText();
        initial = a;
        return a > 50 && a == b;
    })) << initial;
    app.type(sheet, QStringLiteral("ZEVOR ZEVOR ZEVOR"));
    app.key(sheet, QStringLiteral("Return"));
    // Return commits the field, the canvas follows, and the sheet stays open.
    int typed = 0;
    EXPECT_TRUE(waitUntil([&] { return (typed = canvasText()) > 2 * initial; }, 10000)) << initial << " " << typed;
    ASSERT_FALSE(app.grab(sheet).isNull()) << "Return ha chiuso l'editor";
    if (!artefacts.isEmpty()) app.grab(sheet).save(artefacts + QStringLiteral("/layer-app-1-typed.png"));
    app.key(sheet, QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow& w : app.windows())
            if (w.id == sheet) return false;
        return true;
    })) << "l'editor non si è chiuso";

    // The pictures of PREVIEW (left of the top row) and PROGRAM (right), under their captions.
    QImage shot;
    const auto pane = [](const QImage& img, double left) {
        return QRect(int(img.width() * left), int(img.height() * 0.13), int(img.width() * 0.3), int(img.height() * 0.33));
    };
    const auto previewText = [&] {
        shot = app.grab(main);
        return whitePixels(shot, pane(shot, 0.185));
    };
    // Until the main window has drawn over where the sheet lay, a grab still shows the sheet there.
    EXPECT_TRUE(waitUntil([&] {
        shot = app.grab(main);
        return whitePixels(shot, pane(shot, 0.68)) == 0;
    })) << "PROGRAM non è nero prima di GO";
    // The smaller pane shows the same line: at least a fifth of the canvas' light pixels.
    EXPECT_TRUE(waitUntil([&] { return previewText() > std::max(150, typed / 5); })) << previewText() << " " << typed;
    if (!artefacts.isEmpty()) shot.save(artefacts + QStringLiteral("/layer-app-2-preview.png"));

    app.key(main, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("[GO]")); }, 10000)) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        shot = app.grab(main);
        return whitePixels(shot, pane(shot, 0.68)) > 150;
    })) << "il testo non è arrivato in PROGRAM";
    if (!artefacts.isEmpty()) shot.save(artefacts + QStringLiteral("/layer-app-3-program.png"));
}

TEST(LayerEditorInTheApplication, ATextAlignedRightInTheStyleSectionStandsAtTheRightOfPreview) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("Senza titolo"));
    ASSERT_FALSE(main.isEmpty());
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    ASSERT_TRUE(waitUntil([&] {
        const QImage img = app.grab(main);
        return !img.isNull() && img.pixelColor(img.width() / 2, 8) != QColor(Qt::black);
    })) << "la finestra non si è disegnata";

    const auto before = app.windows();
    app.click(main, 68, 8);
    for (int i = 0; i < 3; ++i) app.keyAnywhere(QStringLiteral("Down"));
    app.keyAnywhere(QStringLiteral("Return"));
    QString sheet;
    ASSERT_TRUE(waitUntil([&] { return !(sheet = newWindow(app, before)).isEmpty(); })) << "l'editor non si è aperto";
    ASSERT_TRUE(waitUntil([&] { return app.grab(sheet).width() >= 1100; }));
    const auto canvasText = [&] {
        const QImage img = app.grab(sheet);
        return whitePixels(img, QRect(0, 50, int(img.width() * 0.64), img.height() - 100));
    };
    ASSERT_TRUE(waitUntil([&] { return canvasText() > 50; }));
    app.type(sheet, QStringLiteral("ZEVOR ZEVOR"));

    // The side form's marked alignment is the centre one; the next one to its right is "Destra".
    QImage form = app.grab(sheet);
    const QRect side(form.width() - 380, 60, 380, form.height() - 60);
    const QRect centre = orangeBox(form, side);
    ASSERT_GT(centre.width(), 20) << "nessun allineamento segnato nella sezione del testo";
    app.click(sheet, centre.center().x() + centre.width() + 2, centre.center().y());
    QRect marked;
    ASSERT_TRUE(waitUntil([&] {
        form = app.grab(sheet);
        marked = orangeBox(form, side);
        return marked.left() > centre.right();
    })) << "l'allineamento a destra non si è segnato";
    if (!artefacts.isEmpty()) form.save(artefacts + QStringLiteral("/layer-app-style-editor.png"));
    app.key(sheet, QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow& w : app.windows())
            if (w.id == sheet) return false;
        return true;
    })) << "l'editor non si è chiuso";

    // Every light pixel of the line stands in the right half of PREVIEW.
    QImage shot;
    int left = 0, right = 0;
    EXPECT_TRUE(waitUntil([&] {
        shot = app.grab(main);
        const QRect pane = previewPane(shot);
        left = whitePixels(shot, QRect(pane.left(), pane.top(), int(pane.width() * 0.45), pane.height()));
        right = whitePixels(shot, QRect(pane.center().x(), pane.top(), pane.width() / 2, pane.height()));
        return right > 150;
    })) << left << " " << right;
    if (!artefacts.isEmpty()) shot.save(artefacts + QStringLiteral("/layer-app-style-preview.png"));
    EXPECT_EQ(left, 0) << "il testo non è allineato a destra";
}
