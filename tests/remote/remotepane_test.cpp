// What the "Controllo remoto" pane shows and writes, on the service rig
// without widgets.
#include "remote/RemotePane.h"

#include "ServiceRig.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using namespace remotepane;
using test::Service;

// Fills the trigger's fields in order: kind, channel, number. Channels count from 0.
MIDITrigger note(uint8_t ch, uint8_t n) { return {MIDITrigger::Kind::note, ch, n}; }

// The warning needs both OSC switched on and no host left once blanks and separators are taken
// away. A list such as " ,  , " therefore counts as empty, which matters because a blank list
// admits every sender. With OSC off nothing is open, so an empty list gives no warning.
TEST(RemotePane, OpenNetworkWarningFollowsOscAndTheAllowedHosts) {
    struct Case {
        bool osc;
        const char* hosts;
        bool warning;
    };
    const Case cases[] = {
        {true, "", true},
        {true, " ,  , ", true},
        {true, "192.168.1.20", false},
        {true, "192.168.1.20, 192.168.1.21", false},
        {false, "", false},
        {false, " , ", false},
        {false, "192.168.1.20", false},
    };
    for (const Case& c : cases) {
        RemoteSettings s;
        s.oscEnabled = c.osc;
        s.oscAllowedHosts = QString::fromUtf8(c.hosts);
        EXPECT_EQ(showsOpenNetworkWarning(s), c.warning) << c.osc << " «" << c.hosts << "»";
    }
}

TEST(RemotePane, PortReadsOnlyWholeNumbersInRangeWithoutGrouping) {
    const QLocale c(QLocale::C), de(QLocale::German), it(QLocale::Italian), en(QLocale::English);
    struct Case {
        const char* text;
        QLocale locale;
        std::optional<uint16_t> port;
    };
    // An empty optional means the text is refused. Outer blanks are dropped, 0 and 65535 are the
    // accepted ends, and 65536 is the first value that no longer fits a uint16_t. "8.000" in
    // German and "8,000" in English would be 8000 with group separators, and are refused all the
    // same.
    const Case cases[] = {
        {"8000", c, 8000},        {"8000", de, 8000},   {" 9000 ", it, 9000},  {"0", c, 0},
        {"65535", en, 65535},     {"65536", c, {}},     {"70000", de, {}},     {"-1", c, {}},
        {"abc", it, {}},          {"", c, {}},          {"8.000", de, {}},     {"8,000", en, {}},
        {"80.5", c, {}},          {"1e3", c, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(readPort(QString::fromUtf8(k.text), k.locale), k.port) << k.text << " " << k.locale.name().toStdString();
    // The text written for a port must be one that readPort takes back in the same locale. A
    // grouped "8.000" would be refused as soon as the user confirmed the field unchanged.
    for (const QLocale& l : {c, de, it, en}) EXPECT_EQ(portText(8000, l), QStringLiteral("8000")) << l.name().toStdString();
}

TEST(RemotePane, ABadPortEntryLeavesTheStoredPortAndStartsNothing) {
    Service s;
    s.settings([](RemoteSettings& r) {
        r.oscEnabled = false;
        r.oscPort = 8000;
    });
    // The raw stored value is taken after the setup change, so the comparison further down covers
    // the whole saved record and not just the port.
    const auto saved = s.rig.settings.value(QString::fromLatin1(RemoteSettingsStorage::kKey));
    int changes = 0;
    QObject::connect(s.remote.get(), &RemoteControl::settingsChanged, [&] { ++changes; });
    // One entry for each way to fail: above the range, not a number, empty, and grouped in the
    // German way. Each must return false before the service is touched, hence no settingsChanged
    // signal.
    for (const char* bad : {"70000", "porta", "", "8.000"})
        EXPECT_FALSE(commitPort(*s, QString::fromUtf8(bad), QLocale(QLocale::German))) << bad;
    EXPECT_EQ(s->settings().oscPort, 8000);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(s.rig.settings.value(QString::fromLatin1(RemoteSettingsStorage::kKey)), saved);

    // A good entry takes the other path: commitPort returns true, the running settings change and
    // the store is written in the same call, with no separate save step.
    EXPECT_TRUE(commitPort(*s, QStringLiteral("9001")));
    EXPECT_EQ(s->settings().oscPort, 9001);
    EXPECT_EQ(RemoteSettingsStorage::load(s.rig.settings).settings.oscPort, 9001) << "saved at once";
    EXPECT_FALSE(s->oscListening()) << "OSC off: a new port starts nothing";
}

TEST(RemotePane, AddressAndSourcesLines) {
    EXPECT_EQ(addressLine({}), QStringLiteral("—"));
    EXPECT_EQ(addressLine({QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.2")}),
              QStringLiteral("192.168.1.4, 10.0.0.2"));

    // The first argument is an optional error text, the second the names of the sources. Without
    // an error an empty list gets a word of its own, so the line is never blank.
    const auto none = sourcesLine(std::nullopt, {});
    EXPECT_EQ(none.text, QStringLiteral("nessuna"));
    EXPECT_FALSE(none.failed);
    const auto two = sourcesLine(std::nullopt, {QStringLiteral("nanoKONTROL"), QStringLiteral("Tastiera")});
    EXPECT_EQ(two.text, QStringLiteral("nanoKONTROL, Tastiera"));
    // A source name is passed along with the error to prove which one wins: "X" must not appear,
    // and the failed flag tells the pane that the text is an error.
    const auto failed = sourcesLine(QStringLiteral("MIDI non disponibile (errore 3)"), {QStringLiteral("X")});
    EXPECT_EQ(failed.text, QStringLiteral("MIDI non disponibile (errore 3)")) << "the failure replaces the list";
    EXPECT_TRUE(failed.failed);
}

TEST(RemotePane, MscDeviceChoicesAreAllThenZeroTo111) {
    const auto choices = mscChoices();
    // 113 is one entry for all devices plus the 112 ids from 0 to 111. The entry for all comes
    // first although its id, 127, is the highest, so a position in the list is not an id and
    // mscIndex has to translate.
    ASSERT_EQ(choices.size(), 113u);
    EXPECT_EQ(choices.front().text, QStringLiteral("Tutti"));
    EXPECT_EQ(choices.front().id, 127);
    EXPECT_EQ(choices[1].text, QStringLiteral("0"));
    EXPECT_EQ(choices.back().text, QStringLiteral("111"));
    for (uint8_t id : {uint8_t(127), uint8_t(0), uint8_t(42), uint8_t(111)}) {
        const int i = mscIndex(id);
        // This must stop the test on failure: an index of -1 cast to size_t would read far outside
        // the vector.
        ASSERT_GE(i, 0);
        EXPECT_EQ(choices[size_t(i)].id, id);
    }
    EXPECT_EQ(mscIndex(112), -1) << "group ids are not offered";
}

TEST(RemotePane, FeedbackChoiceStoresTheDeviceAndSendsEveryValueAgain) {
    Service s(3, true);
    s.ports.destinationNames = {QStringLiteral("Superficie"), QStringLiteral("Fader")};
    s->start();
    // Two assignments on controls that have a value to report. They are the reason for the count
    // of 2 in each sending check below.
    s->assign({MIDITrigger::Kind::cc, 0, 7}, RemoteTarget::action(RemoteAction::masterVolume));
    s->assign(note(0, 1), RemoteTarget::action(RemoteAction::outputToggle));

    const auto choices = feedbackChoices(s->midiDestinations());
    // Two destinations plus the leading entry for off, which is the one with an empty destination.
    // A stored setting of nullopt therefore maps to index 0, and real devices start at 1.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].text, QStringLiteral("Spento"));
    EXPECT_FALSE(choices[0].destination);
    EXPECT_EQ(choices[2].destination, QStringLiteral("Fader"));
    EXPECT_EQ(feedbackIndex(choices, std::nullopt), 0);

    chooseFeedback(*s, QStringLiteral("Superficie"));
    EXPECT_EQ(RemoteSettingsStorage::load(s.rig.settings).settings.feedbackDestination, QStringLiteral("Superficie"));
    EXPECT_EQ(feedbackIndex(feedbackChoices(s->midiDestinations()), s->settings().feedbackDestination), 1);
    // The clock is virtual, so feedback that waits on a timer goes out when the test moves the
    // time. 0.2 s is enough for both values.
    s.rig.time.advance(0.2);
    EXPECT_EQ(s.ports.sent.size(), 2u);

    // Chosen again: the same device, but every value goes out once more.
    s.ports.sent.clear();
    chooseFeedback(*s, QStringLiteral("Superficie"));
    s.rig.time.advance(0.2);
    EXPECT_EQ(s.ports.sent.size(), 2u);

    s.ports.sent.clear();
    chooseFeedback(*s, std::nullopt);
    EXPECT_FALSE(s->settings().feedbackDestination);
    // The master volume is assigned, so this change would send a message if feedback were still
    // on. The empty list below thus shows that switching off took effect, and not merely that
    // nothing happened.
    s.rig.controller->setMasterVolume(0.25);
    s.rig.time.advance(0.2);
    EXPECT_TRUE(s.ports.sent.empty());

    // A stored device that left the list is shown as no entry and stays stored.
    s.settings([](RemoteSettings& r) { r.feedbackDestination = QStringLiteral("Scollegato"); });
    // -1 differs from 0 on purpose: index 0 would claim that feedback is off while a device is
    // still stored.
    EXPECT_EQ(feedbackIndex(feedbackChoices(s->midiDestinations()), s->settings().feedbackDestination), -1);
    EXPECT_EQ(s->settings().feedbackDestination, QStringLiteral("Scollegato"));
}

TEST(RemotePane, AssignmentsInTextOrderOfTheirKeys) {
    Service s(2);
    const std::vector<Cue>& cues = s.rig.controller->cues();
    // A fresh id that belongs to no cue in the show. Its assignment must stay in the list, so that
    // the user can still see and remove it.
    const QUuid gone = QUuid::createUuid();
    // Seven entries go in and five come out. "cue.non-un-id.volume" has no valid id and
    // "board.zero" no number, so neither key can be turned into a target and both are left out.
    // The order of insertion does not matter, as the map sorts by key: "board.10" precedes
    // "board.2" because '1' sorts before '2'.
    const std::map<QString, MIDITrigger> mappings{
        {QStringLiteral("board.2"), note(0, 2)},
        {QStringLiteral("board.10"), note(0, 10)},
        {RemoteTarget::cue(cues[1].id, CueControl::mix).key(), note(0, 20)},
        {RemoteTarget::cue(cues[1].id, CueControl::cut).key(), note(0, 21)},
        {QStringLiteral("cue.non-un-id.volume"), note(0, 22)},
        {QStringLiteral("board.zero"), note(0, 23)},
        {RemoteTarget::cue(gone, CueControl::stop).key(), note(0, 24)},
    };
    std::vector<QString> keys, labels;
    for (const auto& a : cueAssignments(mappings, cues)) {
        keys.push_back(a.target.key());
        labels.push_back(a.label);
    }
    // Boxes before cues, box 10 before box 2; cues by the text of their id, then cut before mix.
    std::vector<QString> cueKeys{RemoteTarget::cue(cues[1].id, CueControl::cut).key(),
                                 RemoteTarget::cue(cues[1].id, CueControl::mix).key(),
                                 RemoteTarget::cue(gone, CueControl::stop).key()};
    // Ids are random, so the removed cue may sort on either side of the existing one. Rotating by
    // two turns cut, mix, gone into gone, cut, mix. Comparing with the first key is enough,
    // because cut and mix share one id and stay together.
    if (cueKeys[2] < cueKeys[0]) std::rotate(cueKeys.begin(), cueKeys.begin() + 2, cueKeys.end());
    std::vector<QString> expected{QStringLiteral("board.10"), QStringLiteral("board.2")};
    expected.insert(expected.end(), cueKeys.begin(), cueKeys.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(labels.front(), QStringLiteral("Tabellone: tasto 10"));
    // Searched for rather than read at a fixed position, since the place of this label depends on
    // the random id.
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), RemoteTarget::cue(gone, CueControl::stop).label(cues)) != labels.end());
    EXPECT_TRUE(cueAssignments({}, cues).empty());
}

TEST(RemotePane, CommandAndAssignmentCells) {
    Service s;
    const RemoteAction go = RemoteAction::go, tbar = RemoteAction::tbar, stop = RemoteAction::stop;
    s->assign(note(0, 60), RemoteTarget::action(go));
    // The third argument holds the Qt modifier bits, here Control, which is why the cell below
    // reads "Ctrl+G" and not just the stored character.
    s->assignKey(KeyTrigger::make(0x47, QStringLiteral("g"), 0x04000000u), go);
    s->assignKey(KeyTrigger::make(0x54, QStringLiteral("t"), 0), tbar);  // stored, never shown

    auto midi = commandMidiCell(*s, go);
    EXPECT_EQ(midi.text, triggerShortLabel(note(0, 60)));
    EXPECT_TRUE(midi.learnEnabled);
    EXPECT_TRUE(midi.removable);
    EXPECT_FALSE(midi.learning);
    midi = commandMidiCell(*s, stop);
    EXPECT_EQ(midi.text, QStringLiteral("—"));
    EXPECT_FALSE(midi.removable);

    auto key = commandKeyCell(*s, go);
    EXPECT_EQ(key.kind, KeyCell::Kind::idle);
    EXPECT_EQ(key.text, QStringLiteral("Ctrl+G"));
    EXPECT_TRUE(key.removable);
    // The T-bar does have a key stored from the setup above. The cell goes by the kind of action
    // and not by what is stored, so it offers neither the key nor its removal.
    key = commandKeyCell(*s, tbar);
    EXPECT_EQ(key.kind, KeyCell::Kind::fader) << "a fader never takes a key";
    EXPECT_FALSE(key.removable);
    EXPECT_EQ(commandKeyCell(*s, stop).text, QStringLiteral("—"));

    // MIDI and key learns are independent, and both may wait on one row.
    s->setLearnTarget(RemoteTarget::action(go));
    // Starting the key learn must not cancel the MIDI learn set just before. Both cells of the row
    // are checked after both calls, and the row for stop shows that the state belongs to one
    // action.
    s->setLearnKeyAction(go);
    EXPECT_TRUE(commandMidiCell(*s, go).learning);
    EXPECT_EQ(commandKeyCell(*s, go).kind, KeyCell::Kind::learning);
    EXPECT_FALSE(commandMidiCell(*s, stop).learning);

    // MIDI off: learning is offered nowhere, what is assigned stays visible and removable.
    s.settings([](RemoteSettings& r) { r.midiEnabled = false; });
    midi = commandMidiCell(*s, go);
    EXPECT_FALSE(midi.learnEnabled);
    EXPECT_TRUE(midi.removable);
    EXPECT_TRUE(midi.learning) << "a pending learn keeps its cancel";
    // A box assignment made while MIDI is off is still accepted and shown. These cells use the
    // full trigger label, where the command rows use the short one.
    const RemoteTarget box = RemoteTarget::board(3);
    s->assign(note(1, 3), box);
    const auto cell = assignmentMidiCell(*s, box);
    EXPECT_EQ(cell.text, triggerLabel(note(1, 3)));
    EXPECT_FALSE(cell.learnEnabled);
    EXPECT_TRUE(cell.removable);
}

TEST(RemotePane, CopiedAddressDropsTheRangeNote) {
    // The copied text is the bare address, even for actions that take a value. The range appears
    // in the tooltip alone, as the T-bar shows in both forms.
    EXPECT_EQ(copiedAddress(RemoteAction::go), QStringLiteral("/vostrane/go"));
    EXPECT_EQ(copiedAddress(RemoteAction::tbar), QStringLiteral("/vostrane/tbar"));
    EXPECT_EQ(copiedAddress(RemoteAction::macro2), QStringLiteral("/vostrane/macro/2"));
    EXPECT_EQ(copyTooltip(RemoteAction::masterVolume), QStringLiteral("Copia /vostrane/master 0.0–1.0"));
    EXPECT_EQ(copyTooltip(RemoteAction::tbar), QStringLiteral("Copia /vostrane/tbar 0.0–1.0"));
}

TEST(RemotePane, CopyConfirmationEndsFromTheFirstPress) {
    VirtualTime time;
    int changes = 0;
    CopyFlash flash(time, [&] { ++changes; });
    flash.press();
    EXPECT_TRUE(flash.copied());
    time.advance(1.0);
    // The second press comes at 1.0 s and does not extend the confirmation. The checks fall at
    // 1.19 s, still on, and at 1.21 s, off, so the limit of 1.2 s counts from the first press.
    flash.press();
    time.advance(0.19);
    EXPECT_TRUE(flash.copied());
    time.advance(0.02);
    EXPECT_FALSE(flash.copied()) << "1.2 s after the first press, 0.2 s after the second";
    time.advance(1.0);
    EXPECT_FALSE(flash.copied());
    // Four calls: one for each of the two presses and one for each of their resets, at 1.2 s and
    // 2.2 s. The second reset finds the flag already off and still reports.
    EXPECT_EQ(changes, 4);

    {
        // The inner scope destroys the object while its reset is pending. The press brings the
        // count to 5, and a reset that still ran would make it 6 and use a dead object.
        CopyFlash gone(time, [&] { ++changes; });
        gone.press();
    }
    time.advance(2.0);  // the reset of a destroyed row does not run
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(time.pendingCount(), 0u);
}

TEST(RemotePane, MonitorDetailShowsTheTimeWithSecondsAndTheSource) {
    RemoteLogEntry e;
    e.date = QDateTime(QDate(2026, 3, 1), QTime(21, 7, 5));
    e.source = QStringLiteral("OSC 127.0.0.1");
    // The Italian and the C locale must give the same text, with two digits for each part: minute
    // 7 and second 5 become "07" and "05".
    EXPECT_EQ(monitorDetail(e, QLocale(QLocale::Italian)), QStringLiteral("21:07:05 · OSC 127.0.0.1"));
    EXPECT_EQ(monitorDetail(e, QLocale(QLocale::C)), QStringLiteral("21:07:05 · OSC 127.0.0.1"));
    // True when the second count is larger than the first, so neither a full log, 200 to 200, nor
    // a cleared one, 1 to 0, counts as growth.
    EXPECT_TRUE(monitorFollows(3, 4));
    EXPECT_FALSE(monitorFollows(200, 200)) << "a full log replaces its oldest entry";
    EXPECT_FALSE(monitorFollows(1, 0));
}

}  // namespace
}  // namespace zevor
