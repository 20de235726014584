// The "Controllo remoto" pane and the bottom-bar badge on the offscreen
// platform, over the real service on the controller rig.
#include "app/RemoteSettingsPane.h"

#include "FreeUdpPort.h"
#include "ServiceRig.h"
#include "Wait.h"
#include "app/RemoteControlShell.h"
#include "app/RemoteStatusBadge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QToolButton>

namespace zevor {
namespace {

using test::Service;

MIDITrigger note(uint8_t ch, uint8_t n) { return {MIDITrigger::Kind::note, ch, n}; }

struct Pane {
    // The pane is not built here but in open(), so a test can first set up ports, settings and the
    // service, and choose whether the pane finds them running.
    explicit Pane(int cues = 3, bool midi = false) : s(cues, midi) {}
    void open() {
        RemoteSettingsPane::Hooks hooks;
        // The list is read when the pane asks, not copied now, so a test may fill addresses after
        // opening the pane.
        hooks.localAddresses = [this] { return addresses; };
        hooks.copyText = [this](const QString& t) { copied.push_back(t); };
        pane = std::make_unique<RemoteSettingsPane>(*s, *s.rig.controller, s.rig.time, hooks);
        pane->resize(960, 680);
        pane->show();
    }
    // A missing widget is reported by name before the null pointer is returned, so the output says
    // which one it was even if the caller then dereferences it.
    template <class W> W* find(const QString& name) const {
        W* w = pane->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    template <class W> W* find(const char* name) const { return find<W>(QString::fromUtf8(name)); }
    // isHidden() asks about the widget's own state. isVisible() would also depend on its parents
    // being on screen.
    bool shown(const char* name) const { return !find<QWidget>(name)->isHidden(); }
    void settle() {
        // Processing events alone does not carry out deleteLater() outside a running event loop,
        // so deferred deletes are sent explicitly. Several rounds are run because a deletion can
        // post further events.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Typed key by key, as the operator would.
    static void keys(QWidget* field, const QString& text) {
        for (QChar c : text) {
            // The key code is 0 and the text does the work: a line edit inserts the event's text
            // and emits textEdited as for real typing.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field, &press);
        }
    }
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        // With the old text selected, the first character replaces it; keys() by itself adds to
        // what is there.
        field->selectAll();
        keys(field, text);
    }

    Service s;
    QStringList addresses;
    std::vector<QString> copied;
    // Declared last so it is destroyed first, while the service, the clock and the lists its hooks
    // use are still alive.
    std::unique_ptr<RemoteSettingsPane> pane;
};

TEST(RemoteSettingsPane, OpenNetworkWarningFollowsTheSwitchAndEachKeystroke) {
    Pane p;
    p.open();
    EXPECT_FALSE(p.shown("openNetworkWarning")) << "OSC is off at first";
    p.find<QCheckBox>("oscEnabled")->click();
    EXPECT_TRUE(p.s->settings().oscEnabled);
    EXPECT_TRUE(p.shown("openNetworkWarning"));

    auto* hosts = p.find<QLineEdit>("oscAllowedHosts");
    p.type(hosts, QStringLiteral(" , "));
    EXPECT_EQ(p.s->settings().oscAllowedHosts, QStringLiteral(" , ")) << "written on every keystroke";
    EXPECT_TRUE(p.shown("openNetworkWarning")) << "only commas and blanks: still open";
    // Typed without selecting first, so the field becomes " , 10.0.0.". An unfinished address
    // already counts as an entry and closes the warning.
    Pane::keys(hosts, QStringLiteral("10.0.0."));
    EXPECT_FALSE(p.shown("openNetworkWarning"));
    // Read from the stored settings rather than from the service, to show that a keystroke is
    // saved at once and not at the end of editing.
    EXPECT_EQ(RemoteSettingsStorage::load(p.s.rig.settings).settings.oscAllowedHosts, QStringLiteral(" , 10.0.0."));

    hosts->clear();
    // clear() changes the text without textEdited, which Qt keeps for edits by the user, so the
    // signal is sent by hand.
    Q_EMIT hosts->textEdited(QString());
    EXPECT_TRUE(p.shown("openNetworkWarning"));
    p.find<QCheckBox>("oscEnabled")->click();
    EXPECT_FALSE(p.shown("openNetworkWarning")) << "OSC off: no warning whatever the field holds";
}

TEST(RemoteSettingsPane, OscReferenceOpensOnDemand) {
    Pane p;
    p.open();
    EXPECT_FALSE(p.shown("oscCommands")) << "closed when the pane opens";
    p.find<QToolButton>("oscCommandsToggle")->click();
    ASSERT_TRUE(p.shown("oscCommands"));
    QStringList texts;
    // The labels come in the order they were created, address and meaning in turn: even indexes
    // are addresses, odd ones meanings. Index 29 is the fifteenth meaning (14 x 2 + 1) and 30 the
    // note.
    for (auto* l : p.find<QWidget>("oscCommands")->findChildren<QLabel*>()) texts << l->text();
    ASSERT_EQ(texts.size(), 31) << "15 addresses, 15 meanings and the note";
    EXPECT_EQ(texts[0], QStringLiteral("/vostrane/go"));
    EXPECT_EQ(texts[2], QStringLiteral("/vostrane/go \"3\""));
    EXPECT_EQ(texts[8], QStringLiteral("/vostrane/cut  ·  /vostrane/mix"));
    EXPECT_EQ(texts[29], QStringLiteral("Freeze immagine (senza argomento: alterna)"));
    EXPECT_TRUE(texts[30].startsWith(QStringLiteral("I pulsanti che inviano 1")));
    p.find<QToolButton>("oscCommandsToggle")->click();
    EXPECT_FALSE(p.shown("oscCommands"));
}

TEST(RemoteSettingsPane, PortIsTakenOnlyWhenItReadsAsAPortAndRestartsAListeningServer) {
    Pane p;
    const uint16_t first = test::freeUdpPort(), second = test::freeUdpPort();
    p.s.settings([&](RemoteSettings& r) { r.oscPort = first; });
    p.s->start();
    p.open();
    auto* port = p.find<QLineEdit>("oscPort");
    auto* status = p.find<QLabel>("oscStatus");
    auto* symbol = p.find<QLabel>("oscStatusSymbol");
    EXPECT_EQ(port->text(), QString::number(first));
    EXPECT_EQ(status->text(), QStringLiteral("Spento"));
    EXPECT_EQ(symbol->property("symbol").toString(), QStringLiteral("pause.circle"));

    // One value above the 16-bit range, one that is no number and one negative; each must leave
    // the stored port alone.
    for (const char* bad : {"70000", "porta", "-4"}) {
        p.type(port, QString::fromUtf8(bad));
        // Characters sent as events do not end the editing; a line edit does that on Return or
        // when it loses focus, so the signal is sent by hand.
        Q_EMIT port->editingFinished();
        EXPECT_EQ(p.s->settings().oscPort, first) << bad;
        EXPECT_EQ(port->text(), QString::number(first)) << "the field shows the stored port again";
    }
    EXPECT_EQ(status->text(), QStringLiteral("Spento")) << "OSC off: nothing starts";

    p.find<QCheckBox>("oscEnabled")->click();
    // The server does not listen the moment the switch is clicked, so the test waits before
    // reading the status.
    ASSERT_TRUE(test::waitUntil([&] { return p.s->oscListening(); }));
    EXPECT_EQ(status->text(), QStringLiteral("In ascolto su UDP %1").arg(first));
    EXPECT_EQ(symbol->property("symbol").toString(), QStringLiteral("dot.radiowaves.left.and.right"));

    p.type(port, QString::number(second));
    Q_EMIT port->editingFinished();
    EXPECT_EQ(p.s->settings().oscPort, second);
    // Waits for the text with the new port. oscListening() would not do, as it could still be true
    // for the old one.
    ASSERT_TRUE(test::waitUntil([&] { return status->text() == QStringLiteral("In ascolto su UDP %1").arg(second); }))
        << status->text().toStdString();
}

TEST(RemoteSettingsPane, AddressAndSourcesLines) {
    Pane p(3, true);
    p.open();
    EXPECT_EQ(p.find<QLabel>("localAddress")->text(), QStringLiteral("—"));
    EXPECT_EQ(p.find<QLabel>("midiSources")->text(), QStringLiteral("nessuna"));
    // Set after the pane was opened, so the new text below proves that the pane asks again.
    p.addresses = {QStringLiteral("192.168.1.4"), QStringLiteral("10.1.0.2")};
    p.s.ports.sourceNames = {QStringLiteral("nanoKONTROL")};
    p.s->start();
    // The sources arrive from the MIDI input's own poll.
    EXPECT_TRUE(test::waitUntil([&] {
        // Each try moves the virtual clock by half a second, without which the poll would not come
        // round however long the test waited.
        p.s.rig.time.advance(0.5);
        return p.find<QLabel>("midiSources")->text() == QStringLiteral("nanoKONTROL");
    })) << p.find<QLabel>("midiSources")->text().toStdString();
    EXPECT_EQ(p.find<QLabel>("localAddress")->text(), QStringLiteral("192.168.1.4, 10.1.0.2"));
    // The names are a plain list here, not an error, so the label must not carry its failed mark.
    EXPECT_FALSE(p.find<QLabel>("midiSources")->property("failed").toBool());
}

TEST(RemoteSettingsPane, PickersOfferTheServiceDevicesAndTheMscIds) {
    Pane p(3, true);
    p.s.ports.destinationNames = {QStringLiteral("Superficie"), QStringLiteral("Fader")};
    p.s->start();
    p.open();
    auto* feedback = p.find<QComboBox>("feedbackDestination");
    QStringList items;
    for (int i = 0; i < feedback->count(); ++i) items << feedback->itemText(i);
    // The entry for "off" comes first and the devices follow in the order the ports give them, so
    // device i sits at index i + 1.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Spento"), QStringLiteral("Superficie"), QStringLiteral("Fader")}));
    EXPECT_EQ(feedback->currentIndex(), 0);
    // Stands for the operator's choice. Sending the signal does not move the box itself, so the
    // current text checked below shows that the pane followed the setting.
    Q_EMIT feedback->activated(2);
    EXPECT_EQ(p.s->settings().feedbackDestination, QStringLiteral("Fader"));
    EXPECT_EQ(feedback->currentText(), QStringLiteral("Fader"));
    Q_EMIT feedback->activated(0);
    // Index 0 empties the optional setting; it does not store the text "Spento" as a device name.
    EXPECT_FALSE(p.s->settings().feedbackDestination);

    auto* msc = p.find<QComboBox>("mscDeviceID");
    // "Tutti" and the ids 0 to 111 make 113 entries. The index is the id plus one, so 43 stores 42
    // below, and index 0 stores 127, the value that accepts any device.
    ASSERT_EQ(msc->count(), 113);
    EXPECT_EQ(msc->itemText(0), QStringLiteral("Tutti"));
    EXPECT_EQ(msc->itemText(1), QStringLiteral("0"));
    EXPECT_EQ(msc->itemText(112), QStringLiteral("111"));
    EXPECT_EQ(msc->currentIndex(), 0);
    Q_EMIT msc->activated(43);
    EXPECT_EQ(p.s->settings().mscDeviceID, 42);

    // MIDI off: the MSC switch dims, the id and its note stay and still work.
    p.find<QCheckBox>("midiEnabled")->click();
    EXPECT_FALSE(p.s->settings().midiEnabled);
    EXPECT_FALSE(p.find<QCheckBox>("mscEnabled")->isEnabled());
    EXPECT_TRUE(p.shown("mscDeviceID"));
    EXPECT_TRUE(p.shown("mscNote"));
    Q_EMIT msc->activated(0);
    EXPECT_EQ(p.s->settings().mscDeviceID, 127);

    p.find<QCheckBox>("midiEnabled")->click();
    p.find<QCheckBox>("mscEnabled")->click();
    EXPECT_FALSE(p.s->settings().mscEnabled);
    // Switching MSC off hides the id and its note, whereas switching MIDI off above left both in
    // place.
    EXPECT_FALSE(p.shown("mscDeviceID"));
    EXPECT_FALSE(p.shown("mscNote"));
}

TEST(RemoteSettingsPane, CommandRowsLearnCancelAndRemove) {
    Pane p;
    p.open();
    const QStringList lines = p.pane->describe();
    const auto first = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("GO |")); });
    ASSERT_NE(first, lines.end());
    // A command row is told from other lines by its three separators, that is four columns.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.count(QStringLiteral(" | ")) == 3; }),
              24);
    // GO is the first of the 24 rows, so 23 lines further on is the last.
    EXPECT_TRUE((first + 23)->startsWith(QStringLiteral("Tabellone: togli premio al centro |"))) << "declared order";

    auto* midi = p.find<QLabel>("command.go.midi");
    auto* learn = p.find<QToolButton>("command.go.midiLearn");
    EXPECT_EQ(midi->text(), QStringLiteral("—"));
    EXPECT_FALSE(p.shown("command.go.midiRemove"));
    learn->click();
    // The button does not learn by itself: it sets the service's single learn target, and the
    // row's texts follow from that.
    EXPECT_EQ(p.s->learnTarget(), RemoteTarget::action(RemoteAction::go));
    EXPECT_EQ(midi->text(), QStringLiteral("Muovi…"));
    EXPECT_EQ(learn->text(), QStringLiteral("Annulla"));

    // Another row's Learn moves the learn there.
    p.find<QToolButton>("command.stop.midiLearn")->click();
    EXPECT_EQ(midi->text(), QStringLiteral("—"));
    EXPECT_EQ(p.find<QLabel>("command.stop.midi")->text(), QStringLiteral("Muovi…"));
    // A second press on the row that is learning cancels, leaving the service without a target.
    p.find<QToolButton>("command.stop.midiLearn")->click();
    EXPECT_FALSE(p.s->learnTarget()) << "Annulla";

    // A learned note shows; with MIDI off, Learn is disabled, removal still works.
    learn->click();
    // The note goes through the service as from a device; with a target pending it becomes the
    // trigger, and the row returns to its normal texts.
    p.s->handleMIDI({MIDIEvent::NoteOn{0, 60, 100}}, QStringLiteral("Pad"));
    EXPECT_EQ(midi->text(), triggerShortLabel(note(0, 60)));
    EXPECT_EQ(learn->text(), QStringLiteral("Learn"));
    EXPECT_TRUE(p.shown("command.go.midiRemove"));
    p.find<QCheckBox>("midiEnabled")->click();
    EXPECT_FALSE(learn->isEnabled());
    EXPECT_TRUE(p.find<QToolButton>("command.go.keyLearn")->isEnabled()) << "keys do not need MIDI";
    // Removal edits the stored assignment and needs no device, so it must work while Learn is
    // disabled.
    p.find<QToolButton>("command.go.midiRemove")->click();
    EXPECT_FALSE(p.s->trigger(RemoteTarget::action(RemoteAction::go)));
    EXPECT_EQ(midi->text(), QStringLiteral("—"));

    // Keys: learn, the learned key, removal; a fader row has no key at all.
    p.find<QToolButton>("command.go.keyLearn")->click();
    EXPECT_EQ(p.find<QLabel>("command.go.key")->text(), QStringLiteral("Premi un tasto…"));
    EXPECT_FALSE(p.shown("command.go.keyLearn"));
    // The key arrives as plain numbers, a key code and modifier bits in Qt's values; the row shows
    // them as Ctrl+G.
    p.s->handleKey({0x47, QStringLiteral("g"), 0x04000000u, false, false});
    EXPECT_EQ(p.find<QLabel>("command.go.key")->text(), QStringLiteral("Ctrl+G"));
    EXPECT_TRUE(p.shown("command.go.keyRemove"));
    p.find<QToolButton>("command.go.keyRemove")->click();
    EXPECT_EQ(p.find<QLabel>("command.go.key")->text(), QStringLiteral("—"));
    // Assigned through the service because the row offers no button for it. The row must still
    // show no key, with the reason in its tooltip.
    p.s->assignKey(KeyTrigger::make(0x54, QStringLiteral("t"), 0), RemoteAction::tbar);
    EXPECT_EQ(p.find<QLabel>("command.tbar.key")->text(), QStringLiteral("—"));
    EXPECT_EQ(p.find<QLabel>("command.tbar.key")->toolTip(), QStringLiteral("I fader si comandano con MIDI o OSC"));
    EXPECT_FALSE(p.shown("command.tbar.keyLearn"));
    EXPECT_FALSE(p.shown("command.tbar.keyRemove"));
}

TEST(RemoteSettingsPane, CopyPutsTheBareAddressAndConfirmsFor1Point2Seconds) {
    Pane p;
    p.open();
    auto* copy = p.find<QToolButton>("command.tbar.copy");
    // The tooltip includes the value range as a hint, but the copied text below is the bare
    // address, ready to paste into a controller.
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copia /vostrane/tbar 0.0–1.0"));
    copy->click();
    EXPECT_EQ(p.copied, std::vector<QString>{QStringLiteral("/vostrane/tbar")});
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("checkmark"));
    p.s.rig.time.advance(1.0);
    // A second press at 1.0 s does not extend the confirmation: at 1.0 + 0.21 = 1.21 s the symbol
    // is back, 1.2 s after the first press.
    copy->click();
    p.s.rig.time.advance(0.21);
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("doc.on.doc")) << "1.2 s after the first press";
    p.find<QToolButton>("command.go.copy")->click();
    EXPECT_EQ(p.copied.back(), QStringLiteral("/vostrane/go"));
    // The copy of the GO row has just started another 1.2 s wait, so the pane is destroyed with a
    // reset pending, and the clock then runs past it.
    p.pane.reset();
    p.s.rig.time.advance(2);  // the reset of a closed pane runs nothing
}

TEST(RemoteSettingsPane, ShowAssignmentsComeAndGoInKeyOrder) {
    Pane p(2);
    p.open();
    EXPECT_FALSE(p.shown("cueAssignments")) << "no assignments: no section";
    const Cue cue = p.s.rig.controller->cues()[0];
    // The keys are ordered as text, so "board.10" comes before "board.2" and cut before mix,
    // whatever order they are given in here. "board.x" carries no number and gets no row.
    p.s.rig.controller->setCueMappings({{QStringLiteral("board.2"), note(0, 2)},
                                        {QStringLiteral("board.10"), note(0, 10)},
                                        {RemoteTarget::cue(cue.id, CueControl::mix).key(), note(0, 20)},
                                        {RemoteTarget::cue(cue.id, CueControl::cut).key(), note(0, 21)},
                                        {QStringLiteral("board.x"), note(0, 9)}});
    p.settle();
    ASSERT_TRUE(p.shown("cueAssignments"));
    QStringList rows;
    const QStringList lines = p.pane->describe();
    // Collects the first column of the lines that follow the section's heading and stops at the
    // first line without a separator, which is no longer a row.
    for (qsizetype i = lines.indexOf(QStringLiteral("Assegnazioni dei cue (salvate nello show)")) + 1;
         i < lines.size() && lines[i].contains(QStringLiteral(" | ")); ++i)
        rows << lines[i].section(QStringLiteral(" | "), 0, 0);
    const auto& cues = p.s.rig.controller->cues();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Tabellone: tasto 10"), QStringLiteral("Tabellone: tasto 2"),
                                 RemoteTarget::cue(cue.id, CueControl::cut).label(cues),
                                 RemoteTarget::cue(cue.id, CueControl::mix).label(cues)}))
        << lines.join(u'\n').toStdString();

    const QString box2 = QStringLiteral("assignment.board.2");
    auto* learn = p.find<QToolButton>(box2 + QStringLiteral(".learn"));
    learn->click();
    EXPECT_EQ(p.find<QLabel>(box2 + QStringLiteral(".midi"))->text(), QStringLiteral("Premi o muovi un controllo…"));
    // The second press cancels the learn, and the row shows its old trigger again: starting a
    // learn does not give up the assignment.
    learn->click();
    EXPECT_EQ(p.find<QLabel>(box2 + QStringLiteral(".midi"))->text(), triggerLabel(note(0, 2)));

    for (const char* key : {"board.2", "board.10"})
        p.find<QToolButton>(QStringLiteral("assignment.") + QString::fromUtf8(key) + QStringLiteral(".remove"))->click();
    // The rows' widgets are deleted later, not during the click, so the events must run before the
    // test looks for them.
    p.settle();
    EXPECT_EQ(p.s.rig.controller->cueMappings().count(QStringLiteral("board.2")), 0u);
    // Uses findChild directly, since find() would record a failure for the null that is expected
    // here.
    EXPECT_EQ(p.pane->findChild<QWidget*>(box2 + QStringLiteral(".label")), nullptr);
    // With the cue entries gone too, "board.x" is the one key left in the map, which is why the
    // section can close.
    for (CueControl c : {CueControl::mix, CueControl::cut}) p.s->clearMapping(RemoteTarget::cue(cue.id, c));
    p.settle();
    EXPECT_FALSE(p.shown("cueAssignments")) << "board.x names no target: no row, so no section";
}

TEST(RemoteSettingsPane, MonitorPlaceholderClearAndFollowingTheNewest) {
    Pane p;
    p.open();
    ActivityMonitor* monitor = p.pane->monitor();
    EXPECT_TRUE(monitor->showsPlaceholder());
    EXPECT_FALSE(monitor->clearButton()->isEnabled());

    p.s.settings([](RemoteSettings& r) { r.oscEnabled = true; });
    for (int i = 0; i < 60; ++i) p.s->handleOSC({QStringLiteral("/vostrane/next"), {}}, QStringLiteral("127.0.0.1"));
    p.s->handleOSC({QStringLiteral("/vostrane/sconosciuto\n\x1b[2J"), {}}, QStringLiteral("127.0.0.1"));
    p.settle();
    QListWidget* list = monitor->list();
    EXPECT_FALSE(monitor->showsPlaceholder());
    EXPECT_TRUE(monitor->clearButton()->isEnabled());
    // Sixty known messages and one unknown. The row's text is the service's escaped form, so the
    // line feed does not split the row.
    ASSERT_EQ(list->count(), 61);
    const QString last = list->item(60)->text();
    EXPECT_EQ(last, QStringLiteral("/vostrane/sconosciuto\\x0a\\x1b[2J"));
    EXPECT_FALSE(list->item(60)->data(Qt::UserRole + 1).toBool()) << "not handled";
    EXPECT_TRUE(list->item(0)->data(Qt::UserRole + 1).toBool());
    EXPECT_TRUE(list->item(60)->data(Qt::UserRole).toString().endsWith(QStringLiteral(" · OSC 127.0.0.1")));
    // The list must be longer than its view, or being at the bottom would prove nothing.
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum()) << "the newest is in view";

    // A flood keeps the monitor at the service's cap, in the service's order.
    for (int i = 0; i < 3000; ++i) p.s->addLog(QStringLiteral("MIDI Pad"), QString::number(i), true);
    ASSERT_EQ(list->count(), RemoteControl::kMaxLog);
    // Of the 3000 new entries 200 stay, 3000 - 200 = 2800 to 2999, with the oldest on top.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("2800"));
    EXPECT_EQ(list->item(199)->text(), QStringLiteral("2999"));

    // A monitor opened on a long log starts at its top.
    ActivityMonitor second(*p.s);
    // Small enough that 200 rows don't fit, so top and bottom are different positions.
    second.resize(320, 300);
    second.show();
    p.settle();
    EXPECT_EQ(second.list()->verticalScrollBar()->value(), 0);
    // With the log full the count stays the same: a list showing the newest keeps showing it,
    // one the operator scrolled up stays where it is.
    p.s->addLog(QStringLiteral("MIDI Pad"), QStringLiteral("dopo"), true);
    EXPECT_EQ(second.list()->verticalScrollBar()->value(), 0);
    QScrollBar* bar = list->verticalScrollBar();
    // The next entry replaces the oldest one, so neither the count nor the bar's maximum changes.
    // Whether the list follows has to be decided from its position before the change, which is the
    // bottom here.
    ASSERT_EQ(bar->value(), bar->maximum());
    p.s->addLog(QStringLiteral("MIDI Pad"), QStringLiteral("ancora"), true);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() / 2);
    p.s->addLog(QStringLiteral("MIDI Pad"), QStringLiteral("e ancora"), true);
    // The operator's place in the middle is kept; jumping to the newest would take away the lines
    // being read.
    EXPECT_EQ(bar->value(), bar->maximum() / 2);

    monitor->clearButton()->click();
    EXPECT_TRUE(p.s->log().empty());
    EXPECT_TRUE(monitor->showsPlaceholder());
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(monitor->clearButton()->isEnabled());
    // The time of the last activity is held apart from the entries, so an emptied log doesn't
    // erase it.
    EXPECT_TRUE(p.s->lastActivity()) << "clearing leaves the badge's flash alone";
}

TEST(RemoteStatusBadge, FlashesFor0Point4SecondsAfterEachMessage) {
    Service s;
    ServiceRemoteControl api(*s);
    RemoteStatusBadge badge(api, s.rig.time, {});
    const QColor grey(128, 128, 128);
    s.settings([](RemoteSettings& r) { r.midiEnabled = false; });
    // Called by hand after each change, so that the label and the dot are read from the current
    // state.
    badge.refresh();
    EXPECT_EQ(badge.label(), QStringLiteral("Remoto spento"));
    EXPECT_EQ(badge.dotColor(), grey);

    // A key that fired a command flashes the badge with OSC and MIDI both off.
    s->assignKey(KeyTrigger::make(0x47, QStringLiteral("g"), 0), RemoteAction::go);
    ASSERT_TRUE(s->handleKey({0x47, QStringLiteral("g"), 0, false, false}));
    EXPECT_EQ(s->log().back().source, QStringLiteral("Tastiera"));
    // The key press just handled has set this time, so the optional can be read; the steps below
    // are measured from it.
    const double at = *s->lastActivity();
    struct Step {
        double after;
        bool yellow;
    };
    for (const Step& step : {Step{0.0, true}, Step{0.25, true}, Step{0.39, true}, Step{0.41, false}, Step{0.65, false}}) {
        // Advances by what is missing to the wanted moment, so the steps are offsets from the
        // press and do not add up: 0.39 is still lit and 0.41 is not, either side of 0.4 s.
        s.rig.time.advance(at + step.after - s.rig.time.now());
        badge.refresh();
        EXPECT_EQ(badge.dotColor() != grey, step.yellow) << step.after;
    }
    s.settings([](RemoteSettings& r) {
        r.oscEnabled = true;
        r.oscPort = 8000;
        r.midiEnabled = true;
    });
    badge.refresh();
    // The service was not started, so OSC is on without listening and shows the cross, whatever
    // port is set.
    EXPECT_EQ(badge.label(), QStringLiteral("OSC ✕ · MIDI 0"));
    EXPECT_EQ(badge.dotColor(), grey) << "MIDI on without sources does not make the badge active";
}

}  // namespace
}  // namespace zevor
