// The real application under Xvfb: an oscillator on a cue's opacity blinks
// the output on air, and the "Audio e tempo" window follows the beat clock.
#include "audio/BlinkingCue.h"
#include "support/RealApp.h"

#include "model/ShowFile.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool dark(QColor c) { return c.isValid() && c.red() < 40 && c.green() < 40 && c.blue() < 40; }

// Pixels of the beat meter's orange.
int orangePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 220 && c.green() > 110 && c.green() < 180 && c.blue() < 60) ++n;
        }
    return n;
}

// Cue 1: solid red whose opacity a square oscillator of half a cycle a second
// switches fully on for one second and off for the next.
QString writeShow(const QString& folder) {
    ShowFile show;
    show.name = "lampeggio";
    const Cue c = test::blinkingCue("#FF0000", 0.5);
    show.cues = {c};
    const QString path = folder + "/lampeggio.json";
    EXPECT_FALSE(show.write(path));
    return path;
}

}  // namespace

TEST(AudioInTheApplication, AnOscillatorBlinksTheOutputAndTheTempoWindowFollowsTheBeat) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeShow(app.folder().path());
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("lampeggio"));
    ASSERT_FALSE(main.isEmpty()) << [&] {
        std::string names;
        for (const auto& w : app.windows()) names += w.name.toStdString() + "; ";
        return names + app.log().toStdString();
    }();
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString output = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(output.isEmpty()) << app.log().toStdString();
    app.key(main, QStringLiteral("space"));
    // On air, the picture goes red and black in turn.
    bool sawRed = false, sawBlackAfterRed = false;
    EXPECT_TRUE(waitUntil([&] {
        const QColor c = app.centreColour(output);
        if (reddish(c)) sawRed = true;
        else if (sawRed && dark(c)) sawBlackAfterRed = true;
        return sawBlackAfterRed;
    }, 20000)) << "red seen: " << sawRed << "; " << app.log().toStdString();
    bool redAgain = false;
    EXPECT_TRUE(waitUntil([&] { return redAgain = reddish(app.centreColour(output)); }, 20000));

    // The window, from its shortcut: the beat meter pulses orange at 120 BPM.
    app.key(main, QStringLiteral("ctrl+alt+a"));
    const QString tempo = app.waitForWindow(QStringLiteral("Audio e tempo"));
    ASSERT_FALSE(tempo.isEmpty()) << app.log().toStdString();
    QImage seen;
    EXPECT_TRUE(waitUntil([&] {
        seen = app.grab(tempo);
        return orangePixels(seen) > 60;
    }, 20000));
    seen.save(app.path("audio-e-tempo.png"));
    EXPECT_GT(seen.width(), 500);
    EXPECT_GT(seen.height(), 600);
}
