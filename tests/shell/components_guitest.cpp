// The shell's shared controls: fader, audio device picker and the MIDI learn outline.
#include "shell/AudioDevicePicker.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "shell/RemoteControlApi.h"
#include "shell/Theme.h"
#include "shell/Texts.h"
#include "shell/VerticalFader.h"
#include "platform/AudioDevices.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

// Drives the shared controls without a visible window and checks what they report back. `mouse`
// sends its event straight to the widget, so the handlers have run when it returns and the tests
// can check at once without an event loop. A release carries no held buttons while a press or move
// carries the left one, as Qt does for real input. The picker is driven through its own signal,
// and the last test reads the label from rendered pixels.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(VerticalFader, PointerHeightGivesTheValue) {
    struct Case {
        double y, height, value;
    };
    // The values fit a margin of 7 at each end: height 114 leaves a travel of 100, so y = 57 gives
    // 1 - 50/100 = 0.5. Beyond the ends the value stays at 0 or 1.
    const Case cases[] = {
        {7, 114, 1.0},   {57, 114, 0.5},  {107, 114, 0.0}, {0, 114, 1.0},
        {200, 114, 0.0}, {10, 10, 0.0},   {5, 14, 1.0},    // degenerate heights still clamp
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(VerticalFader::valueAt(c.y, c.height), c.value) << c.y << " " << c.height;
}

TEST(VerticalFader, PressDragAndDoubleClickEditTheValue) {
    VerticalFader f(Qt::red);
    f.resize(26, 114);
    std::vector<double> edits;
    QObject::connect(&f, &VerticalFader::valueEdited, [&](double v) { edits.push_back(v); });
    mouse(&f, QEvent::MouseButtonPress, {13, 57});   // no minimum distance: the press sets it
    mouse(&f, QEvent::MouseMove, {13, 7});
    mouse(&f, QEvent::MouseButtonRelease, {13, 7});
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(13, 100), QPointF(13, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Moves the fader off 1.0 first, so the double click has something to change. This call must
    // not report an edit.
    f.setValue(0.2);
    QApplication::sendEvent(&f, &dbl);
    // The press at 57 gives 0.5 and the drag to 7 gives 1.0; the release adds nothing. The double
    // click gives 1.0 although it lands near the bottom, so its height does not count.
    EXPECT_EQ(edits, (std::vector<double>{0.5, 1.0, 1.0}));
    f.setValue(std::nan(""));  // a value from outside that is not a number is ignored
    EXPECT_DOUBLE_EQ(f.value(), 1.0);
}

TEST(AudioDevicePicker, ListsNoneDividerDevicesAndADisconnectedChoice) {
    AudioDevicePicker p("Uscita dello show");
    p.setDevices({{"uid-a", "Scheda A (2 ch)"}, {"uid-b", "Scheda B"}});
    auto texts = [&] {
        QStringList t;
        // The divider has no text and is shown as a dash. It takes a row too: 0 is "none", 1 the
        // divider, 2 and 3 the devices.
        for (int i = 0; i < p.count(); ++i) t << (p.itemText(i).isEmpty() ? "—" : p.itemText(i));
        return t;
    };
    EXPECT_EQ(texts(), QStringList({"Uscita dello show", "—", "Scheda A (2 ch)", "Scheda B"}));
    EXPECT_EQ(p.currentIndex(), 0);

    p.setSelection(QString("uid-b"));
    EXPECT_EQ(p.currentText(), "Scheda B");

    p.setSelection(QString("uid-gone"));
    EXPECT_EQ(texts().last(), "⚠︎ Non collegata (uid-gone)");
    EXPECT_EQ(p.currentText(), "⚠︎ Non collegata (uid-gone)");
    // The entry keeps the real uid as its data, so a missing device is still the stored choice.
    EXPECT_EQ(p.currentData().toString(), "uid-gone");

    // Listed but reported unavailable keeps the warning too.
    p.setAvailability([](const QString& uid) { return uid != "uid-a"; });
    p.setSelection(QString("uid-a"));
    EXPECT_EQ(p.currentText(), "⚠︎ Non collegata (uid-a)");

    std::vector<std::optional<QString>> edits;
    QObject::connect(&p, &AudioDevicePicker::selectionEdited, [&](const auto& v) { edits.push_back(v); });
    // Emitting `activated` stands for a choice made by hand. Row 3 is "Scheda B" because the
    // divider counts.
    p.activated(3);  // the operator picks "Scheda B"
    p.activated(0);  // then "none"
    EXPECT_EQ(edits, (std::vector<std::optional<QString>>{QString("uid-b"), std::nullopt}));
    EXPECT_EQ(p.count(), 4);  // the warning entry left with the disconnected choice

    EXPECT_EQ(AudioDevicePicker::deviceLabel({"u", "Altoparlanti", 2}), "Altoparlanti (2 ch)");
    // With a channel count of 0 the suffix is left out.
    EXPECT_EQ(AudioDevicePicker::deviceLabel({"u", "USB", 0}), "USB");
}

TEST(MidiLearn, LearnModeOutlinesSwallowsClicksAndPicksTheTarget) {
    LocalRemoteControl remote;
    // The remote is shared by all attached controls and lives on this test's stack, so it must be
    // taken away again before the test ends.
    MidiLearn::setRemote(&remote);
    QWidget host;
    auto* go = new PanelButton("GO", &host);
    auto* stop = new PanelButton("STOP", &host);
    go->setGeometry(0, 0, 80, 30);
    stop->setGeometry(0, 40, 80, 30);
    MidiLearn::attach(go, "go");
    MidiLearn::attach(stop, "stop");
    int clicks = 0;
    QObject::connect(go, &QAbstractButton::clicked, [&] { ++clicks; });

    EXPECT_EQ(MidiLearn::lookOf(go), MidiLearn::Look::None);
    mouse(go, QEvent::MouseButtonPress, {10, 10});
    mouse(go, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(clicks, 1);  // outside learn mode the button works

    // Assigning one button first gives the two different looks once learn mode is on.
    remote.assign("stop");
    remote.setLearnMode(true);
    EXPECT_EQ(MidiLearn::lookOf(go), MidiLearn::Look::Learnable);
    EXPECT_EQ(MidiLearn::lookOf(stop), MidiLearn::Look::Assigned);
    mouse(go, QEvent::MouseButtonPress, {10, 10});
    mouse(go, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(clicks, 1);  // swallowed: learning must not fire GO
    // The click that did not reach the button chose it as the target instead.
    EXPECT_EQ(remote.learnTarget(), QString("go"));
    EXPECT_EQ(MidiLearn::lookOf(go), MidiLearn::Look::Selected);

    remote.setLearnMode(false);
    EXPECT_EQ(MidiLearn::lookOf(go), MidiLearn::Look::None);
    // Leaving learn mode also drops the target, so a later session does not start with an old one.
    EXPECT_FALSE(remote.learnTarget().has_value());
    MidiLearn::setRemote(nullptr);
}

// A narrow button holds its label one word a line, every word whole and inside its padding.
TEST(PanelButton, CompactLabelStacksItsWordsWhole) {
    PanelButton wide(texts::midiLearn);
    PanelButton narrow(texts::midiLearn);
    narrow.setCompactLabel(true);
    narrow.setPadding(4);
    narrow.setMinimumButtonHeight(32);
    const QSize size = narrow.sizeHint();
    // Stacking must really save width: if the wide button asks for 120, this one must stay under
    // 80.
    EXPECT_LT(size.width(), wide.sizeHint().width() * 2 / 3);
    narrow.resize(size);
    // `grab` renders the widget without showing it.
    const QImage shot = narrow.grab().toImage();
    auto lightIn = [&](QRect area) {
        int n = 0;
        // `bottom` and `right` of a QRect lie inside it, hence the `<=`.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += qGray(shot.pixel(x, y)) > 150;
        return n;
    };
    const int w = shot.width(), h = shot.height();
    int lines = 0;  // runs of rows with label in them: "MIDI", then "LEARN"
    // A line is counted where a lit row follows an unlit one: rows 0 1 1 0 1 make two. The outer
    // rows and columns are left out so that the button's edge is not taken for label.
    for (int y = 2, lit = 0; y < h - 2; ++y) {
        const int now = lightIn({3, y, w - 6, 1}) > 0;
        lines += now && !lit;
        lit = now;
    }
    EXPECT_EQ(lines, 2);
    // Nothing cut at the sides (the rounded corners show what lies behind).
    EXPECT_EQ(lightIn({0, 5, 2, h - 10}), 0);
    // Any light pixel in the last two columns would mean label running past its padding.
    EXPECT_EQ(lightIn({w - 2, 5, 2, h - 10}), 0);
}
