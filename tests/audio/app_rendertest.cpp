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

namespace {

// The master fader's fill: Theme::danger at 80 % over the black track.
bool masterRed(QColor c) { return c.red() > 140 && c.green() < 70 && c.blue() < 70; }

// The master's fill in the lower part of the window, where the open mixer is
// (the STOP button, red too, is among the monitors above).
QRect masterFill(const QImage& img) {
    QRect r;
    for (int y = img.height() * 55 / 100; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (masterRed(img.pixelColor(x, y))) r |= QRect(x, y, 1, 1);
    return r;
}

}  // namespace

TEST(MixerInTheApplication, TheOpenMixerShowsTheMasterAndAClickOnItsFaderSetsTheShowVolume) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    // A screen tall enough for the mixer beside two rows of tiles.
    RealApp app(QSize(1920, 1440));
    ASSERT_TRUE(app.hasDisplay());
    // The operator opened the mixer last time.
    app.setting(QStringLiteral("mixerPanelHeight"), QStringLiteral("360"));
    ShowFile file;
    file.name = QStringLiteral("volume");
    const QString show = app.path(QStringLiteral("volume.json"));
    ASSERT_FALSE(file.write(show));
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("volume"));
    ASSERT_FALSE(main.isEmpty());
    // On a Full HD screen that height gives way to two rows of tiles: the
    // mixer's ▴ button, the rightmost light mark of its header above the
    // bottom bar (the inspector's 340 points beside it), opens it again.
    QPoint fold;
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = app.grab(main);
        if (shot.isNull()) return false;
        const int y = shot.height() - 28 - 12;
        for (int x = shot.width() - 340 - 8; x > shot.width() / 2; --x)
            if (qGray(shot.pixel(x, y)) > 150) {
                fold = QPoint(x - 2, y);
                return true;
            }
        return false;
    })) << "nessun pulsante ▴ nel mixer";
    app.click(main, fold.x(), fold.y());

    // At 100 % the fill runs the fader's whole height.
    QRect full;
    ASSERT_TRUE(waitUntil([&] {
        full = masterFill(app.grab(main));
        return full.height() > 100 && full.width() < 12;
    })) << "nessun fader del master nel mixer: " << full.width() << "x" << full.height();

    // A click a quarter of the way up the fader sets the volume there.
    app.click(main, full.center().x(), full.top() + full.height() * 3 / 4);
    const QString edited = app.waitForWindow(QStringLiteral("volume — modificato"));
    ASSERT_FALSE(edited.isEmpty()) << "il volume non è arrivato allo show";
    QRect lower;
    EXPECT_TRUE(waitUntil([&] {
        lower = masterFill(app.grab(main));
        return lower.height() > 0 && lower.height() < full.height() * 45 / 100;
    })) << lower.height() << " di " << full.height();

    app.key(main, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return ShowFile::read(show).masterVolume.has_value(); })) << app.log().toStdString();
    const double volume = *ShowFile::read(show).masterVolume;
    EXPECT_GT(volume, 0.15);
    EXPECT_LT(volume, 0.35);
}
