// The pane «iPad di zided» offscreen over a stand-in source: which parts of each section show in
// each server state, the PIN block, the role pickers (board cues, a board that left the show),
// rows kept in place, the forget confirmation and its cancel, pairing opened while shown.
#include "platform/Alerts.h"
#include "programming/toolkit/Icons.h"
#include "shell/Theme.h"
#include "zided/views/Texts.h"
#include "zided/views/ZidedView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace zevor;
using namespace zevor::zided;
namespace t = zevor::zided::paneTexts;

namespace {

// Left out, the role is a default one, which the pane shows as "In attesa".
ZidedServer::Device device(const QString& id, const QString& name, bool connected, ZidedRole role = {}) {
    ZidedServer::Device d;
    d.id = id;
    d.name = name;
    d.connected = connected;
    d.role = role;
    return d;
}

const QUuid kFinal{"6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6"};
const QUuid kRound{"11111111-2222-4333-8444-555555555555"};
// This id is never put among the board cues, so a tablet holding it has a board that the show no
// longer knows.
const QUuid kGone{"99999999-2222-4333-8444-555555555555"};

// The view is declared last and so destroyed first, while the source and the alerts it was built
// on still exist.
struct PaneRig {
    StandInZidedSource source;
    ScriptedAlerts alerts;
    std::unique_ptr<ZidedView> view;

    // The pane is shown at once, so each test starts with pairing already open in the source.
    PaneRig() {
        view = std::make_unique<ZidedView>(source, &alerts);
        view->resize(560, 600);
        view->show();
    }
    // Called after writing to source.fields and before reading the pane back.
    void set() { source.set(); }
    QStringList texts() const { return view->texts(); }
    // The forget button's question is asked after its click returns.
    void settle() {
        // Several rounds rather than one, so that work queued while a round runs gets its turn
        // before the test looks.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Gives the first widget of type W with exactly this text, hidden ones included, or null;
    // callers assert on the result before using it.
    template <class W> W* find(const QString& text) const {
        for (W* w : view->findChildren<W*>())
            if (w->text() == text) return w;
        return nullptr;
    }
};

// What the last section holds without tablets. Tests append it to the texts they expect above it,
// so the whole pane is compared and a stray line anywhere fails.
const QStringList kSection3Empty = {t::devicesHeader, t::noDevices, t::devicesFooter};

}  // namespace

TEST(ZidedView, SectionOneFollowsTheService) {
    struct Case {
        const char* what;
        bool enabled, listening, localNetwork;
        std::optional<QString> problem;
        QStringList expected;  // before section 3
    } cases[] = {
        {"off", false, false, false, std::nullopt, {"[ ] " + t::enable, t::enableCaption}},
        // The server keeps a problem and the help when it closes its listener.
        {"off after a failure", false, false, true, QStringLiteral("Avahi non è in esecuzione"),
         {"[ ] " + t::enable, t::enableCaption, "Avahi non è in esecuzione", t::localNetwork(50123)}},
        {"opening", true, false, false, std::nullopt, {"[x] " + t::enable, t::enableCaption, t::opening}},
        {"listening", true, true, false, std::nullopt,
         {"[x] " + t::enable, t::enableCaption, "In rete come «KIVO Zevor su regia»"}},
        {"no avahi", true, false, true, QStringLiteral("Avahi non è in esecuzione"),
         {"[x] " + t::enable, t::enableCaption, t::opening, "Avahi non è in esecuzione", t::localNetwork(50123)}},
    };
    // One pane goes through all the cases in order, so each also proves that the parts of the one
    // before are gone: "listening" comes right after "opening" and must no longer show the opening
    // text.
    PaneRig rig;
    for (const Case& c : cases) {
        auto& f = rig.source.fields;
        f.enabled = c.enabled;
        f.listening = c.listening;
        f.needsLocalNetwork = c.localNetwork;
        f.problem = c.problem;
        f.serviceName = "KIVO Zevor su regia";
        // The port is set in every case but may appear only inside the help text, in the two cases
        // that need it.
        f.port = 50123;
        rig.set();
        EXPECT_EQ(rig.texts(), c.expected + kSection3Empty) << c.what;
        // No settings button of its own on this system: the help is all there is.
        EXPECT_EQ(rig.view->findChildren<QPushButton*>().size(), 0) << c.what;
    }
    // The dot: orange while opening, green once listening.
    auto dot = [&]() -> QLabel* {
        // The dot has no text to search for, so it is recognised by its 8 by 8 size and by being
        // visible within the pane. It is looked up anew at each call, which keeps the check valid
        // if the label is replaced.
        for (QLabel* l : rig.view->findChildren<QLabel*>())
            if (l->size() == QSize(8, 8) && l->isVisibleTo(rig.view.get())) return l;
        return nullptr;
    };
    // Back to default fields, so the problem and the help of the last case do not carry over.
    rig.source.fields = {};
    rig.source.fields.enabled = true;
    rig.set();
    ASSERT_NE(dot(), nullptr);
    // Pixel (4, 4) lies in the middle of the 8 by 8 dot, away from its smoothed edge. rgb() leaves
    // the alpha out of the comparison.
    EXPECT_EQ(dot()->pixmap().toImage().pixelColor(4, 4).rgb(), Theme::preview.rgb());
    rig.source.fields.listening = true;
    rig.set();
    EXPECT_EQ(dot()->pixmap().toImage().pixelColor(4, 4).rgb(), Theme::program.rgb());
}

TEST(ZidedView, SwitchSetsTheServiceAndShowingOpensPairing) {
    PaneRig rig;
    EXPECT_TRUE(rig.source.pairingOpen);
    ASSERT_TRUE(rig.view->setSwitch(true));
    ASSERT_TRUE(rig.view->setSwitch(true));  // already on: nothing more
    // The whole list is compared: the second setSwitch(true) returned true as well, yet must not
    // have reached the source.
    EXPECT_EQ(rig.source.calls, QStringList{"enabled on"});
    EXPECT_TRUE(rig.texts().startsWith("[x] " + t::enable));
    ASSERT_TRUE(rig.view->setSwitch(false));
    EXPECT_EQ(rig.source.calls.last(), "enabled off");
    rig.view->hide();
    EXPECT_FALSE(rig.source.pairingOpen);
    rig.view->show();
    EXPECT_TRUE(rig.source.pairingOpen);
    // No hide() comes first here, so destroying the view has to close pairing by itself. Otherwise
    // the server would go on accepting new tablets with no pane showing the PIN.
    rig.view.reset();  // closed while shown
    EXPECT_FALSE(rig.source.pairingOpen);
}

TEST(ZidedView, PinBlockWhileATabletAsks) {
    PaneRig rig;
    auto& f = rig.source.fields;
    // The PIN is text, not a number: read as 427 it would show "4 2 7" and the tablet would be
    // refused. With no device name set, the question falls back to «iPad».
    f.pairingPIN = "0427";  // a leading zero, and a tablet that sent no name
    rig.set();
    EXPECT_EQ(rig.view->pin(), "0 4 2 7");
    QStringList expected = {"[ ] " + t::enable, t::enableCaption,
                            "«iPad» chiede di collegarsi. Scrivi questo PIN su KIVO Zided:", "0 4 2 7", t::pairingNote};
    EXPECT_EQ(rig.texts(), expected + kSection3Empty);
    QLabel* digits = rig.find<QLabel>("0 4 2 7");
    ASSERT_NE(digits, nullptr);
    EXPECT_TRUE(digits->font().bold());
    EXPECT_EQ(digits->font().pointSize(), 30);
    // Only the style hint is checked, since the font family actually found depends on the machine.
    EXPECT_EQ(digits->font().styleHint(), QFont::Monospace);
    EXPECT_TRUE(digits->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Name and PIN change while the block is already on screen, as when another tablet asks, and
    // both labels must follow.
    f.pairingDevice = "iPad di regia";
    f.pairingPIN = "9315";
    rig.set();
    EXPECT_TRUE(rig.texts().contains("«iPad di regia» chiede di collegarsi. Scrivi questo PIN su KIVO Zided:"));
    EXPECT_EQ(rig.view->pin(), "9 3 1 5");
    // The PIN alone decides whether the block shows: pairingDevice is still set here.
    f.pairingPIN.reset();
    rig.set();
    EXPECT_EQ(rig.view->pin(), std::nullopt);
    EXPECT_FALSE(rig.texts().contains(t::pairingNote));
}

TEST(ZidedView, RowsShowStateAndThePickerOffersTheShowsBoards) {
    PaneRig rig;
    auto& f = rig.source.fields;
    f.devices = {device("A", "iPad di regia", true, ZidedRole::show()), device("B", "iPad palco", false)};
    rig.set();
    auto rows = rig.view->rows();
    ASSERT_EQ(rows.size(), 2u);
    const QStringList plain = {t::waiting, t::showCommands};
    EXPECT_EQ(rows[0].name, "iPad di regia");
    EXPECT_EQ(rows[0].status, t::connected);
    EXPECT_EQ(rows[0].role, t::showCommands);
    EXPECT_EQ(rows[0].entries, plain);  // no board cue: no divider either
    EXPECT_EQ(rows[1].status, t::notConnected);
    EXPECT_EQ(rows[1].role, t::waiting);
    EXPECT_FALSE(rig.texts().contains(t::noDevices));
    EXPECT_EQ(rig.texts().last(), t::devicesFooter);

    // Colours: the connected row green, the other grey.
    QLabel* on = rig.find<QLabel>(t::connected);
    QLabel* off = rig.find<QLabel>(t::notConnected);
    ASSERT_TRUE(on && off);
    EXPECT_EQ(on->palette().color(QPalette::WindowText).rgb(), Theme::program.rgb());
    // The grey is checked only as "not the green", so its exact shade can change without touching
    // this test.
    EXPECT_NE(off->palette().color(QPalette::WindowText).rgb(), Theme::program.rgb());
    for (QComboBox* c : rig.view->findChildren<QComboBox*>()) {
        EXPECT_EQ(c->width(), 240);
        EXPECT_EQ(c->accessibleName(), t::pickerLabel);
    }
    for (const char* name : {"ipad.landscape", "xmark.circle"}) EXPECT_TRUE(Icons::has(name)) << name;

    f.boardCues = {{kFinal, "12", "Gioco finale"}, {kRound, "3", "Primo giro"}};
    rig.set();
    // `rows` is a copy taken before the board cues were set, so it has to be read again.
    rows = rig.view->rows();
    // Boards keep the order of the cue list and are not sorted by number: 12 stays before 3.
    const QStringList withBoards = plain + QStringList{"---", "Tabellone 12 · Gioco finale", "Tabellone 3 · Primo giro"};
    EXPECT_EQ(rows[0].entries, withBoards);
    ASSERT_TRUE(rig.view->chooseRole("B", "Tabellone 3 · Primo giro"));
    // The source receives the board's id, not the cue number in the chosen text, so renumbering a
    // cue does not detach its tablet.
    EXPECT_EQ(rig.source.calls.last(), "role B " + QString::fromUtf8(ZidedRole::board(kRound).encoded()));
    // No set() in between: choosing a role has to refresh the row on its own.
    EXPECT_EQ(rig.view->rows()[1].role, "Tabellone 3 · Primo giro");
    // The divider and texts the picker does not hold are no choice.
    EXPECT_FALSE(rig.view->chooseRole("B", "---"));
    EXPECT_FALSE(rig.view->chooseRole("B", "Tabellone 7 · Altro"));
    // No row has the id "Z", so even a text that every picker holds is refused.
    EXPECT_FALSE(rig.view->chooseRole("Z", t::waiting));
}

TEST(ZidedView, ABoardThatLeftTheShowStaysShownUntilAnotherRoleIsPicked) {
    PaneRig rig;
    auto& f = rig.source.fields;
    f.boardCues = {{kFinal, "12", "Gioco finale"}};
    f.devices = {device("A", "iPad di regia", true, ZidedRole::board(kGone))};
    rig.set();
    auto row = rig.view->rows().at(0);
    EXPECT_EQ(row.role, t::staleBoard);
    EXPECT_EQ(row.entries, (QStringList{t::waiting, t::showCommands, "---", "Tabellone 12 · Gioco finale", t::staleBoard}));
    // Picking the stale entry again keeps the very role.
    ASSERT_TRUE(rig.view->chooseRole("A", t::staleBoard));
    // The stale entry has to carry the unknown board's id through. If it gave a default role
    // instead, the tablet would lose its board just by having the current entry picked again.
    EXPECT_EQ(rig.source.fields.devices[0].role, ZidedRole::board(kGone));
    ASSERT_TRUE(rig.view->chooseRole("A", t::waiting));
    EXPECT_EQ(rig.source.calls.last(), "role A " + QString::fromUtf8(ZidedRole::waiting().encoded()));
    row = rig.view->rows().at(0);
    EXPECT_EQ(row.role, t::waiting);
    // The stale entry is there only while the stored role needs it; once another role is picked it
    // cannot be chosen again.
    EXPECT_FALSE(row.entries.contains(t::staleBoard));

    // The board's cue number changes in the show: the entry follows, the row is the same widget.
    QComboBox* picker = rig.view->findChildren<QComboBox*>().at(0);
    f.boardCues[0].number = "13";
    f.devices[0].connected = false;
    rig.set();
    // The same pointer proves that the row was updated in place. A rebuilt picker would close
    // under an operator who has its list open.
    EXPECT_EQ(rig.view->findChildren<QComboBox*>().at(0), picker);
    EXPECT_TRUE(rig.view->rows()[0].entries.contains("Tabellone 13 · Gioco finale"));
    EXPECT_EQ(rig.view->rows()[0].status, t::notConnected);
}

TEST(ZidedView, ForgetAsksFirstAndCancelKeepsTheTablet) {
    PaneRig rig;
    rig.source.fields.devices = {device("A", "iPad di regia", true), device("B", "iPad palco", false)};
    rig.set();
    // No answer queued: the default button, "Annulla".
    ASSERT_TRUE(rig.view->pressForget("A"));
    rig.settle();
    ASSERT_EQ(rig.alerts.asked().size(), 1u);
    const AlertRequest& r = rig.alerts.asked()[0];
    EXPECT_EQ(r.title, "Dimenticare «iPad di regia»?");
    EXPECT_EQ(r.text, t::forgetText);
    EXPECT_EQ(r.buttons, (QStringList{t::cancel, t::forget}));
    EXPECT_TRUE(rig.source.calls.isEmpty());
    EXPECT_EQ(rig.view->rows().size(), 2u);
    // Cancelling also has to end the question's own state, or the second press below could not ask
    // again.
    EXPECT_FALSE(rig.view->forgetting());

    // An answer is an index into the buttons compared above: 0 is "Annulla", 1 is "Dimentica".
    rig.alerts.queueAnswer(1);
    QToolButton* button = nullptr;
    // Both rows have a button with this tooltip; `!button` keeps the first one found, that of
    // tablet A.
    for (QToolButton* b : rig.view->findChildren<QToolButton*>())
        if (b->toolTip() == t::forgetHelp && !button) button = b;
    ASSERT_NE(button, nullptr);
    button->click();  // the first row's button, as the operator presses it
    rig.settle();
    // One entry in all: the cancelled question sent nothing, and only A was forgotten.
    EXPECT_EQ(rig.source.calls, QStringList{"forget A"});
    ASSERT_EQ(rig.view->rows().size(), 1u);
    EXPECT_EQ(rig.view->rows()[0].id, "B");
    EXPECT_FALSE(rig.view->forgetting());
    EXPECT_FALSE(rig.view->pressForget("A"));
}

TEST(ZidedView, ALongTabletNameIsCutOnScreenNotInTheRow) {
    PaneRig rig;
    const QString name = QString(2000, QChar(u'W'));
    rig.source.fields.devices = {device("A", name, true)};
    rig.set();
    // The row keeps the full 2000 letters, so cutting the name belongs to drawing and never
    // reaches the data.
    EXPECT_EQ(rig.view->rows()[0].name, name);
    // The pane keeps its size: the name gives way, the picker keeps its 240 points.
    EXPECT_LT(rig.view->findChild<QScrollArea*>()->widget()->minimumSizeHint().width(), 700);
    for (QComboBox* c : rig.view->findChildren<QComboBox*>()) EXPECT_EQ(c->width(), 240);
}

TEST(ZidedView, ALongNameAskingForAPinKeepsThePaneItsSize) {
    PaneRig rig;
    rig.source.fields.pairingDevice = QString(2000, QChar(u'W'));
    rig.source.fields.pairingPIN = "1234";
    rig.set();
    // Here the name sits inside the pairing sentence, a different label from the one in the rows,
    // so its width needs a check of its own. Uncut, 2000 letters would ask for many times this
    // limit.
    EXPECT_LT(rig.view->findChild<QScrollArea*>()->widget()->minimumSizeHint().width(), 700);
}
