// The real application under Xvfb: words typed into the text section of the
// standby text cue's inspector go on the PREVIEW picture, mark the show
// edited, and Ctrl+S writes them; the mouse wheel over the inspector scrolls
// it and edits nothing.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Theme::control, the fill of the inspector's text fields.
bool fieldFill(QRgb c) { return std::abs(qRed(c) - 59) < 4 && std::abs(qGreen(c) - 59) < 4 && std::abs(qBlue(c) - 59) < 4; }

// A point inside the first tall text editor of the inspector (the right-hand
// part of the window): a column of field fill over 60 pixels high.
QPoint textEditor(const QImage& img) {
    const int x = img.width() - 150;
    int run = 0;
    for (int y = img.height() / 10; y < img.height(); ++y) {
        run = fieldFill(img.pixel(x, y)) ? run + 1 : 0;
        if (run > 60) return {x, y - 30};
    }
    return {};
}

// The bright pixels around the middle of the PREVIEW picture.
int brightInPreview(const QImage& img) {
    const QPoint centre(img.width() / 3, int(img.height() * 0.29));
    int n = 0;
    for (int y = centre.y() - 40; y <= centre.y() + 40; ++y)
        for (int x = centre.x() - 160; x <= centre.x() + 160; ++x)
            if (qGray(img.pixel(x, y)) > 200) ++n;
    return n;
}

bool edited(const RealApp& app, const QString& id) {
    for (const XWindow& w : app.windows())
        if (w.id == id) return w.name.contains(QStringLiteral("modificato"));
    return false;
}

}  // namespace

TEST(InspectorInTheApplication, WordsTypedInTheTextSectionGoOnThePreviewAndAreSaved) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile file;
    file.name = QStringLiteral("scritte");
    Cue text;
    text.number = QStringLiteral("1");
    text.kind = CueKind::text;
    text.layerOnTop = true;
    text.transition = TransitionKind::cut;
    text.text = TextStyle{};
    text.text->content = QStringLiteral("ok");
    text.text->shadow = false;
    file.cues.push_back(text);
    const QString show = QDir(app.folder().path()).filePath(QStringLiteral("scritte.json"));
    ASSERT_FALSE(file.write(show));  // no error
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("scritte"));
    ASSERT_FALSE(main.isEmpty());

    QImage before;
    QPoint editor;
    ASSERT_TRUE(waitUntil([&] {
        before = app.grab(main);
        editor = textEditor(before);
        return !editor.isNull() && brightInPreview(before) > 0;
    })) << "nessun testo nell'ispettore o nell'anteprima";
    const int shortText = brightInPreview(before);
    EXPECT_FALSE(edited(app, main));

    app.click(main, editor.x(), editor.y());
    app.key(main, QStringLiteral("ctrl+a"));
    app.type(main, QStringLiteral("WWWWWWWWWWWWWW"));
    int longText = 0;
    EXPECT_TRUE(waitUntil([&] {
        longText = brightInPreview(app.grab(main));
        return longText > 2 * shortText + 300;
    })) << "l'anteprima non mostra il testo scritto: " << shortText << " → " << longText;
    EXPECT_TRUE(waitUntil([&] { return edited(app, main); })) << "lo show non risulta modificato";
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) app.grab(main).save(artefacts + QStringLiteral("/inspector-app-text.png"));

    app.key(main, QStringLiteral("ctrl+s"));
    EXPECT_TRUE(waitUntil([&] {
        QFile f(show);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("WWWWWWWWWWWWWW");
    })) << "il testo non è stato salvato";
}

TEST(InspectorInTheApplication, TheWheelScrollsTheInspectorPastItsFieldsWithoutEditingTheCue) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile file;
    file.name = QStringLiteral("rotella");
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString still = app.path(QStringLiteral("rosso.png"));
    ASSERT_TRUE(picture.save(still));
    for (const char* number : {"1", "2", "3"}) {
        Cue cue;
        cue.number = QString::fromLatin1(number);
        cue.kind = CueKind::image;
        cue.filePath = still;
        cue.transition = TransitionKind::fadeThroughBlack;
        file.cues.push_back(cue);
    }
    const QString show = app.path(QStringLiteral("rotella.json"));
    ASSERT_FALSE(file.write(show));  // no error
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("rotella"));
    ASSERT_FALSE(main.isEmpty());

    // The inspector: below the monitors on the right, once the standby cue's
    // fields are drawn and stand still.
    QImage before;
    QRect column;
    ASSERT_TRUE(waitUntil([&] {
        const QImage last = before;
        before = app.grab(main);
        if (before.isNull()) return false;
        column = QRect(before.width() - 330, int(before.height() * 0.58), 300, int(before.height() * 0.38));
        int fields = 0;
        for (int y = column.top(); y < column.bottom(); ++y)
            fields += fieldFill(before.pixel(before.width() - 100, y));
        return fields > 10 && !last.isNull() && last.copy(column) == before.copy(column);
    })) << "nessun campo nell'ispettore";
    const QImage panel = before.copy(column);

    // Notches down the column, over labels and fields alike, as a hand
    // scrolling the panel does.
    QProcessEnvironment env = app.environment();
    const auto wheel = [&](int x, int y, const char* button) {
        runTool("xdotool", {"mousemove", "--window", main, QString::number(x), QString::number(y)}, env);
        runTool("xdotool", {"click", "--repeat", "2", "--delay", "40", QString::fromLatin1(button)}, env);
    };
    for (int x : {before.width() - 160, before.width() - 60})
        for (int y = column.top() + 20; y < column.bottom(); y += 30) {
            wheel(x, y, "5");
            wheel(x, y, "4");
            wheel(x, y, "5");
        }
    // An edit would show in the title within moments of the last notch.
    EXPECT_FALSE(waitUntil([&] { return edited(app, main); }, 3000)) << "the wheel changed a field of the cue";

    // And the panel scrolled.
    EXPECT_TRUE(waitUntil([&] { return app.grab(main).copy(column) != panel; }, 5000)) << "the inspector did not scroll";
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) app.grab(main).save(artefacts + QStringLiteral("/inspector-app-wheel.png"));
}
