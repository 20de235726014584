// The real application under Xvfb with the cue list chosen: Down in the list
// moves the standby, a name typed in the inspector renames the cue and marks
// the show edited, Ctrl+S writes it.
#include "app/ColourShow.h"
#include "support/RealApp.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Theme::control, the fill of the inspector's text fields.
bool fieldFill(QRgb c) { return std::abs(qRed(c) - 59) < 4 && std::abs(qGreen(c) - 59) < 4 && std::abs(qBlue(c) - 59) < 4; }

// The first line, from the top of the lower half, with a long run of field fill
// in the right-hand part of the window (the inspector).
QPoint firstField(const QImage& img) {
    for (int y = img.height() / 2; y < img.height(); ++y) {
        int run = 0;
        for (int x = img.width() - 440; x < img.width(); ++x) {
            run = fieldFill(img.pixel(x, y)) ? run + 1 : 0;
            if (run > 150) return {x - 60, y + 3};
        }
    }
    return {};
}

bool edited(const RealApp& app, const QString& id) {
    for (const XWindow& w : app.windows())
        if (w.id == id) return w.name.contains(QStringLiteral("modificato"));
    return false;
}

}  // namespace

TEST(ListInTheApplication, DownMovesTheStandbyAndANameTypedInTheInspectorIsSaved) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    app.setting(QStringLiteral("inputViewMode"), QStringLiteral("list"));
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("elenco"), {Qt::red, Qt::blue, Qt::green});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("elenco"));
    ASSERT_FALSE(main.isEmpty());
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    QImage first;
    ASSERT_TRUE(waitUntil([&] {
        first = app.grab(main);
        return !firstField(first).isNull();
    })) << "nessun campo nell'ispettore";
    // The preview shows the standby cue's picture: red for the first.
    auto previewIs = [&](bool (*test)(QRgb)) {
        const QImage img = app.grab(main);
        return test(img.pixel(img.width() / 3, int(img.height() * 0.29)));
    };
    ASSERT_TRUE(waitUntil([&] { return previewIs([](QRgb c) { return qRed(c) > 220 && qGreen(c) < 40 && qBlue(c) < 40; }); }));

    // Into the table's empty part, then Down: the second cue becomes the standby.
    app.click(main, int(first.width() * 0.4), int(first.height() * 0.8));
    app.key(main, QStringLiteral("Down"));
    EXPECT_TRUE(waitUntil([&] { return previewIs([](QRgb c) { return qBlue(c) > 220 && qRed(c) < 40 && qGreen(c) < 40; }); }))
        << "lo standby non ha seguito la selezione";
    EXPECT_FALSE(edited(app, main));

    // The inspector now holds the second cue: a new name.
    const QPoint name = firstField(app.grab(main));
    ASSERT_FALSE(name.isNull());
    app.click(main, name.x(), name.y());
    app.key(main, QStringLiteral("ctrl+a"));
    app.type(main, QStringLiteral("Saluti"));
    app.key(main, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return edited(app, main); }))
        << "lo show non risulta modificato";
    if (!artefacts.isEmpty()) app.grab(main).save(artefacts + QStringLiteral("/list-app-renamed.png"));

    app.key(main, QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] {
        QFile f(show);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("Saluti");
    })) << "il nome non è stato salvato";
    EXPECT_TRUE(waitUntil([&] { return !edited(app, main); }));
}
