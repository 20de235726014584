// The remote-control service on the controller rig: which inputs reach the
// show, what the log keeps, learning, keys and feedback, and a flood of OSC.
#include "remote/RemoteControl.h"

#include "control/ControllerRig.h"
#include "remote/MidiPorts.h"
#include "remote/OscServer.h"
#include "FreeUdpPort.h"
#include "ServiceRig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <limits>
#include <thread>

namespace zevor {
namespace {

using test::Rig;
using test::Service;
using E = MIDIEvent;

// The address is read as UTF-8 and the arguments are moved in. Left out, they give a message
// without arguments, the form the plain go and stop addresses use here.
OSCMessage osc(const char* address, std::vector<OSCArgument> args = {}) {
    return {QString::fromUtf8(address), std::move(args)};
}

// Channels count from 0, as in the status byte: the feedback test below gets 0xb0 for cc(0, 7).
MIDITrigger note(uint8_t ch, uint8_t n) { return {MIDITrigger::Kind::note, ch, n}; }
MIDITrigger cc(uint8_t ch, uint8_t n) { return {MIDITrigger::Kind::cc, ch, n}; }

TEST(RemoteControlOsc, SettingsAndSendersDecideWhatReachesTheShow) {
    Service s;
    // OSC is off in a fresh service, so this message must leave neither a command nor a log line,
    // unlike a refused sender further down, which is logged.
    s->handleOSC(osc("/vostrane/go"), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(s->log().empty()) << "OSC off: dropped without a trace";
    EXPECT_TRUE(s.rig.sentTexts().empty());

    s.settings([](RemoteSettings& r) {
        r.oscEnabled = true;
        r.oscAllowedHosts = QStringLiteral("10.0.0.5");
    });
    s->handleOSC(osc("/vostrane/go"), QStringLiteral("10.0.0.9"));
    s->handleOSC(osc("/vostrane/go"), QStringLiteral("10.0.0.9"));  // within a second: not logged again
    EXPECT_TRUE(s.rig.sentTexts().empty());
    s->handleOSC(osc("/vostrane/stop"), QStringLiteral("::ffff:10.0.0.5"));
    // An unknown address from an admitted host is logged as not handled and sends nothing, so
    // stopAll stays the single command.
    s->handleOSC(osc("/vostrane/nothing"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(s.rig.sentTexts(), (std::vector<std::string>{R"({"action":"stopAll"})"}));
    EXPECT_EQ(s.logLines(), (std::vector<std::string>{
                                "OSC 10.0.0.9|rifiutato (indirizzo non ammesso): /vostrane/go|no",
                                "OSC ::ffff:10.0.0.5|/vostrane/stop|ok",
                                "OSC 10.0.0.5|/vostrane/nothing|no",
                            }));
}

TEST(RemoteControlLog, KeepsTheNewest200AndEscapesSenderTexts) {
    Service s;
    // Entries 0 to 4999 go in and 200 stay, so the oldest kept is 5000 - 200 = 4800.
    for (int i = 0; i < 5000; ++i) s->addLog(QStringLiteral("OSC h"), QString::number(i), false);
    ASSERT_EQ(s->log().size(), 200u);
    EXPECT_EQ(s->log().front().text, QStringLiteral("4800"));
    EXPECT_EQ(s->log().back().text, QStringLiteral("4999"));

    s->clearLog();
    s.settings([](RemoteSettings& r) { r.oscEnabled = true; });
    // A line feed, an escape character and the right-to-left override U+202E stand in one address,
    // and 2000 more letters push it past the length limit. Shown raw, such characters could break,
    // colour or reorder a log line.
    const QString address = QStringLiteral("/vostrane/go\n\x1b[31mfalso\u202e") + QString(2000, u'x');
    s->handleOSC({address, {}}, QStringLiteral("127.0.0.1"));
    ASSERT_EQ(s->log().size(), 1u);
    const QString text = s->log().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("/vostrane/go\\x0a\\x1b[31mfalso\\u{202e}xx"))) << text.toStdString();
    for (QChar c : text) EXPECT_FALSE(c.unicode() < 0x20 || c.category() == QChar::Other_Format);
    EXPECT_LE(text.size(), RemoteControl::kMaxLogText + 40);
    // The ellipsis U+2026 at the end marks a text that was cut. The limit above allows 40
    // characters over kMaxLogText, so don't expect the stored length to equal the constant.
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
}

TEST(RemoteControlMidi, TimecodeReachesTheReceiverWithMidiOff) {
    Service s;
    s.settings([](RemoteSettings& r) { r.midiEnabled = false; });
    // Timecode goes round the MIDI switch: the quarter frame and the full SysEx reach the receiver
    // byte for byte, while the note sent in the same state is neither performed nor logged.
    s->handleMIDI({E::QuarterFrame{0x23}}, QStringLiteral("Tastiera USB"));
    const std::vector<uint8_t> full{0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xf7};
    s->handleMIDI({E::SysEx{full}}, QStringLiteral("Tastiera USB"));
    s->handleMIDI({E::NoteOn{0, 60, 100}}, QStringLiteral("Tastiera USB"));
    EXPECT_EQ(s.timecode.frames, std::vector<uint8_t>{0x23});
    EXPECT_EQ(s.timecode.full, std::vector<std::vector<uint8_t>>{full});
    EXPECT_TRUE(s->log().empty());
    EXPECT_TRUE(s.rig.sentTexts().empty());
}

TEST(RemoteControlMidi, ShowControlDeviceMatrix) {
    const struct {
        uint8_t message, setting;
        bool acts;
    } cases[] = {{5, 3, false}, {5, 127, true}, {5, 5, true}, {127, 3, true}};
    // The table's rule: a message acts when its device equals the setting or when either of them
    // is 127. So 5 against 3 is refused, while 5 against 127 and 127 against 3 both act.
    for (const auto& c : cases) {
        // A fresh service per case keeps the counts below to this one message.
        Service s;
        s.settings([&](RemoteSettings& r) { r.mscDeviceID = c.setting; });
        // The device the message is meant for is the third byte, right after 0xf0 0x7f.
        const std::vector<uint8_t> go{0xf0, 0x7f, c.message, 0x02, 0x01, 0x01, 0xf7};
        s->handleMIDI({E::SysEx{go}}, QStringLiteral("Console"));
        EXPECT_EQ(s.rig.sentTexts().size(), c.acts ? 1u : 0u) << int(c.message) << " " << int(c.setting);
        ASSERT_EQ(s->log().size(), 1u);
        EXPECT_EQ(s->log().front().source, QStringLiteral("MSC Console"));
        // A message for another device is still logged, with handled false, so the operator can
        // see that it arrived.
        EXPECT_EQ(s->log().front().handled, c.acts);
    }
}

TEST(RemoteControlMidi, MomentaryAndContinuousTriggers) {
    Service s;
    s->assign(note(0, 60), RemoteTarget::action(RemoteAction::go));
    s->assign(note(0, 61), RemoteTarget::action(RemoteAction::masterVolume));
    s->assign(cc(1, 7), RemoteTarget::action(RemoteAction::stop));
    s->assign(cc(1, 8), RemoteTarget::action(RemoteAction::masterVideo));
    // From here on the list of sent texts should hold what the messages cause, not what the
    // assignments did.
    s.rig.forget();
    const QString src = QStringLiteral("Pad");
    s->handleMIDI({E::NoteOn{0, 60, 100}}, src);
    s->handleMIDI({E::NoteOff{0, 60}}, src);  // momentary: nothing, not logged
    s->handleMIDI({E::NoteOn{0, 61, 127}}, src);
    // Velocity maps to the range 0 to 1: 127 gave 1.0 above, and the release sends 0.0, so a held
    // note works like a fader at its two ends.
    s->handleMIDI({E::NoteOff{0, 61}}, src);  // continuous: 0
    // Value 0 on a momentary action counts as a release: no stop is sent. On the continuous action
    // in the next line the same 0 is a real value and goes out as 0.0.
    s->handleMIDI({E::ControlChange{1, 7, 0}}, src);
    s->handleMIDI({E::ControlChange{1, 8, 0}}, src);
    s->handleMIDI({E::NoteOn{2, 60, 100}}, src);  // other channel
    EXPECT_EQ(s.rig.sentTexts(), (std::vector<std::string>{
                                     R"({"action":"go"})",
                                     R"({"action":"masterVolume","value":1.0})",
                                     R"({"action":"masterVolume","value":0.0})",
                                     R"({"action":"masterVideo","value":0.0})",
                                 }));
    std::vector<bool> handled;
    for (const auto& e : s->log()) handled.push_back(e.handled);
    // Seven messages leave six entries, since the release of note 60 is not logged. The two false
    // ones are controller 7 at value 0 and the note on channel 2, which has no assignment.
    EXPECT_EQ(handled, (std::vector<bool>{true, true, true, false, true, false}));
}

TEST(RemoteControlMidi, EveryMatchingEntryActsAndLearningMovesATrigger) {
    Service s;
    const QUuid cueID = s.rig.at(1).id;
    s->assign(note(0, 60), RemoteTarget::action(RemoteAction::go));
    // Two entries with the same trigger: one in the settings, one in the show.
    auto show = s.rig.controller->cueMappings();
    // Written straight into the show's map, because learning would take note 60 away from the go
    // action and the two entries could not share it.
    show[RemoteTarget::cue(cueID, CueControl::cut).key()] = note(0, 60);
    s.rig.controller->setCueMappings(show);
    s.rig.forget();
    s->handleMIDI({E::NoteOn{0, 60, 90}}, QStringLiteral("Pad"));
    const auto sent = s.rig.sentTexts();
    ASSERT_EQ(sent.size(), 2u);
    // The entry from the settings acts before the one from the show, so go is sent first.
    EXPECT_EQ(sent[0], R"({"action":"go"})");

    // Learning the trigger for a board box takes it away from both.
    s->setLearnMode(true);
    // Board targets are stored with the show, so the learned entry turns up in the controller's
    // cue mappings and the settings' map ends up empty.
    s->setLearnTarget(RemoteTarget::board(3));
    s->handleMIDI({E::NoteOn{0, 60, 90}}, QStringLiteral("Pad"));
    EXPECT_FALSE(s->learnTarget());
    EXPECT_TRUE(s->settings().mappings.empty());
    EXPECT_EQ(s.rig.controller->cueMappings(),
              (std::map<QString, MIDITrigger>{{RemoteTarget::board(3).key(), note(0, 60)}}));
    EXPECT_TRUE(s->log().back().text.startsWith(QStringLiteral("Assegnato "))) << s->log().back().text.toStdString();
    EXPECT_EQ(s->trigger(RemoteTarget::board(3)), note(0, 60));

    // A note off never learns.
    s->setLearnTarget(RemoteTarget::action(RemoteAction::stop));
    s->handleMIDI({E::NoteOff{0, 99}}, QStringLiteral("Pad"));
    EXPECT_TRUE(s->learnTarget());
    // Leaving learn mode also drops a target still waiting for its trigger; otherwise a later note
    // could be taken for it.
    s->setLearnMode(false);
    EXPECT_FALSE(s->learnTarget());
}

TEST(RemoteControlMidi, CueVolumeAndMuteEditTheCue) {
    Service s;
    const QUuid id = s.rig.at(0).id;
    s->assign(cc(0, 1), RemoteTarget::cue(id, CueControl::volume));
    s->assign(note(0, 1), RemoteTarget::cue(id, CueControl::mute));
    s->handleMIDI({E::ControlChange{0, 1, 0}}, QStringLiteral("Pad"));
    EXPECT_EQ(s.rig.at(0).volume, 0);
    // Velocity 1 is enough to mute: a momentary control looks at whether the value is above zero,
    // not at how hard the key was hit.
    s->handleMIDI({E::NoteOn{0, 1, 1}}, QStringLiteral("Pad"));
    EXPECT_TRUE(s.rig.at(0).muted);
    // Not-a-number must not reach the cue. The volume still reads 0 afterwards, the value the
    // controller message above gave it.
    s->perform(RemoteTarget::cue(id, CueControl::volume), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s.rig.at(0).volume, 0);
}

TEST(RemoteControlKeys, LearnedKeysFireOnlyWhenTheyMay) {
    Service s;
    auto key = [](uint32_t code, uint32_t mods = 0, bool repeat = false, bool editing = false) {
        return RemoteKeyPress{code, QString(), mods, repeat, editing};
    };
    s->setLearnKeyAction(RemoteAction::go);
    // Returning true keeps this Escape from going on to the show, where the same key is a stop
    // (see AStopFromTheKeyboardDropsWhatWaits).
    EXPECT_TRUE(s->handleKey(key(Qt::Key_Escape)));  // cancels, swallowed
    EXPECT_TRUE(s->settings().keys.empty());
    s->setLearnKeyAction(RemoteAction::go);
    // Bare Escape cancels a learn, but with Shift it is a key like others and can be assigned.
    EXPECT_TRUE(s->handleKey(key(Qt::Key_Escape, Qt::ShiftModifier)));  // learned
    ASSERT_EQ(s->settings().keys.count(QStringLiteral("go")), 1u);
    s->setLearnKeyAction(RemoteAction::stop);
    // The keypad flag is present while learning and absent when Ctrl+F5 fires below, so it must
    // not count when keys are compared.
    EXPECT_TRUE(s->handleKey(key(Qt::Key_F5, Qt::ControlModifier | Qt::KeypadModifier)));
    s->setLearnKeyAction(RemoteAction::masterVolume);
    // The press is swallowed here because a learn is pending. Later F6 returns false, as a key has
    // no value to give a continuous action.
    EXPECT_TRUE(s->handleKey(key(Qt::Key_F6)));
    s.rig.forget();

    EXPECT_FALSE(s->handleKey(key(Qt::Key_F5, Qt::ControlModifier, false, true)));  // text edited
    EXPECT_FALSE(s->handleKey(key(Qt::Key_F5, Qt::ControlModifier, true)));        // auto-repeat
    EXPECT_FALSE(s->handleKey(key(Qt::Key_F6)));                                    // continuous
    EXPECT_FALSE(s->handleKey(key(Qt::Key_F5)));                                    // other modifiers
    EXPECT_TRUE(s.rig.sentTexts().empty());
    EXPECT_TRUE(s->handleKey(key(Qt::Key_F5, Qt::ControlModifier)));
    EXPECT_TRUE(s->handleKey(key(Qt::Key_Escape, Qt::ShiftModifier)));
    // Of the presses since forget(), the last two act, in this order: Ctrl+F5 stops, Shift+Escape
    // goes.
    EXPECT_EQ(s.rig.sentTexts(), (std::vector<std::string>{R"({"action":"stopAll"})", R"({"action":"go"})"}));
    EXPECT_EQ(s->log().back().source, QStringLiteral("Tastiera"));
}

TEST(RemoteControlSettings, ChangesAreSavedAndReadBack) {
    Rig rig;
    rig.withCues(1);
    RemoteControl::Services services;
    services.show = rig.controller.get();
    services.settings = &rig.settings;
    {
        // The first service is destroyed at the end of this block, before the second is built, so
        // the second can have the values from the rig's settings alone.
        RemoteControl first(services);
        RemoteSettings s = first.settings();
        s.oscPort = 9100;
        s.mscDeviceID = 4;
        first.setSettings(s);
    }
    RemoteControl second(services);
    EXPECT_EQ(second.settings().oscPort, 9100);
    EXPECT_EQ(second.settings().mscDeviceID, 4);
}

TEST(RemoteControlBadge, LabelFollowsWhatIsSwitchedOn) {
    Service s;
    // In a new service MIDI is on and OSC off. The number is the count of MIDI sources, and with
    // none of them the service is not active.
    EXPECT_EQ(s->statusLabel(), QStringLiteral("MIDI 0"));
    EXPECT_FALSE(s->isActive());
    s.settings([](RemoteSettings& r) { r.oscEnabled = true; });
    // OSC is switched on but the service was not started, so nothing listens and the label shows
    // the cross instead of hiding OSC.
    EXPECT_EQ(s->statusLabel(), QStringLiteral("OSC ✕ · MIDI 0"));
    s.settings([](RemoteSettings& r) { r.midiEnabled = false; });
    EXPECT_EQ(s->statusLabel(), QStringLiteral("OSC ✕"));
    s.settings([](RemoteSettings& r) { r.oscEnabled = false; });
    EXPECT_EQ(s->statusLabel(), QStringLiteral("Remoto spento"));
}

TEST(RemoteControlFeedback, SentOnChangeAndAgainAfterADestinationChange) {
    Service s(3, true);
    s.ports.destinationNames = {QStringLiteral("Superficie")};
    s->start();
    s->assign(cc(0, 7), RemoteTarget::action(RemoteAction::masterVolume));
    s->assign(note(0, 1), RemoteTarget::action(RemoteAction::outputToggle));
    // Neither the program change trigger here nor the momentary stop below gets feedback, so four
    // assignments lead to two messages.
    s->assign({MIDITrigger::Kind::program, 0, 5}, RemoteTarget::action(RemoteAction::freeze));
    s->assign(note(0, 2), RemoteTarget::action(RemoteAction::stop));  // no feedback
    s.settings([](RemoteSettings& r) { r.feedbackDestination = QStringLiteral("Superficie"); });
    s.rig.controller->setMasterVolume(0.5);
    // Feedback goes out as the clock moves, not inside setMasterVolume, so the test must advance
    // time before it looks at the ports.
    s.rig.time.advance(0.2);
    using Bytes = std::vector<uint8_t>;
    std::vector<Bytes> sent;
    for (const auto& [to, bytes] : s.ports.sent) sent.push_back(bytes);
    // Volume 0.5 goes back on its own controller as 64, and the output toggle, which is off, on
    // its own note with velocity 0.
    EXPECT_EQ(sent, (std::vector<Bytes>{{0xb0, 7, 64}, {0x90, 1, 0}}));

    s.ports.sent.clear();
    s.rig.time.advance(0.2);
    EXPECT_TRUE(s.ports.sent.empty()) << "unchanged values are not sent again";
    s.rig.controller->setMasterVolume(0);
    s.rig.time.advance(0.2);
    sent.clear();
    for (const auto& [to, bytes] : s.ports.sent) sent.push_back(bytes);
    // Just the volume changed since the last round, so the toggle's note is not repeated.
    EXPECT_EQ(sent, (std::vector<Bytes>{{0xb0, 7, 0}}));

    s.ports.sent.clear();
    // After this call the last sent values no longer hold anything back: both messages go out
    // again although nothing changed.
    s->resendFeedback();
    s.rig.time.advance(0.2);
    EXPECT_EQ(s.ports.sent.size(), 2u);
}

TEST(RemoteControlFeedback, Scaling) {
    // The value is multiplied by 127, rounded and kept within 0 to 127: 0.5 gives 63.5 and so 64,
    // 0.003 gives 0.381 and so 0, 1.2 stops at 127. Not-a-number becomes 0, because converting it
    // to an integer would be undefined.
    EXPECT_EQ(RemoteControl::scaled(0.5), 64);
    EXPECT_EQ(RemoteControl::scaled(1.2), 127);
    EXPECT_EQ(RemoteControl::scaled(0.003), 0);
    EXPECT_EQ(RemoteControl::scaled(-1), 0);
    EXPECT_EQ(RemoteControl::scaled(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RemoteControl::scaled(std::numeric_limits<double>::infinity()), 127);
}

// One pass of the OSC server's main-thread delivery, as the main loop would
// run it (a pass posted meanwhile waits for the next call).
uint64_t onePass(OSCServer& server) {
    // Limited to this receiver and to queued calls, so timers and events of other objects can't
    // run in between and blur what one pass did.
    QCoreApplication::sendPostedEvents(&server, QEvent::MetaCall);
    return server.passes();
}

std::vector<OSCMessage> goes(int n, const char* number = "2") {
    // The text argument turns the plain GO into a GO to a cue number, which the rig sees as
    // goNumber.
    return std::vector<OSCMessage>(size_t(n), osc("/vostrane/go", {OSCArgument{QString::fromLatin1(number)}}));
}

// The service on virtual time, each command costing the main thread 1 ms,
// fed as the listener thread feeds it.
struct Flooded {
    // Declared before the reference to its OSC server, which the constructor binds from it; the
    // other order would use the service before it exists.
    Service s{3};
    OSCServer& server;
    struct Ran {
        ShowCommand::Action action;
        // Number of the pass in which the command ran. The server has already counted the running
        // pass at that point, so a command run in the pass after onePass() returned n carries n +
        // 1.
        uint64_t pass;
    };
    std::vector<Ran> ran;
    struct Drop {
        double at;
        uint64_t count;
    };
    std::vector<Drop> drops;        // as the application log has them
    std::vector<std::string> monitor;  // the same in the log of received messages
    uint64_t pushed = 0;

    Flooded() : server(s->oscServer()) {
        s.settings([](RemoteSettings& r) {
            r.oscEnabled = true;
            r.oscPort = test::freeUdpPort();
        });
        s->start();
        s.rig.controller->onCommand = [this](const ShowCommand& c) {
            ran.push_back({c.action, server.passes()});
            // Moving the virtual clock by 1 ms per command is what uses up a pass's time budget,
            // so the length of a slice does not depend on the machine.
            s.rig.time.advance(0.001);
        };
        QObject::connect(&s.rig.log, &Diagnostics::entriesChanged, &s.rig.log, [this] {
            const auto& e = s.rig.log.entries().back();
            static const QRegularExpression drop(QStringLiteral("^Messaggi OSC scartati: (\\d+), troppi in arrivo$"));
            if (const auto m = drop.match(e.text); m.hasMatch() && e.category == QStringLiteral("Controllo"))
                drops.push_back({s.rig.time.now(), m.captured(1).toULongLong()});
        });
        QObject::connect(s.remote.get(), &RemoteControl::logChanged, s.remote.get(), [this] {
            const auto& e = s->log().back();
            if (e.text.startsWith(QStringLiteral("Messaggi OSC")))
                monitor.push_back((e.source + u'|' + e.text + (e.handled ? QStringLiteral("|ok") : QStringLiteral("|no"))).toStdString());
        });
    }
    // From another thread, as the listener hands over each datagram.
    void receive(std::vector<OSCMessage> messages) {
        // The size has to be taken before the messages are moved into the thread.
        pushed += messages.size();
        std::thread t([&] { server.receive(std::move(messages), QStringLiteral("10.0.0.7")); });
        // Joining at once keeps the test in step: when receive() returns, the hand-over is
        // complete and the queue can be read.
        t.join();
    }
    uint64_t dropped() const {
        uint64_t n = 0;
        for (const auto& d : drops) n += d.count;
        return n;
    }
};

TEST(RemoteControlFlood, TheQueueIsBoundedAndEachPassTakesASlice) {
    Flooded f;
    // No pass runs during these 50 x 200 = 10000 messages, so the queue fills to its limit and the
    // rest is dropped.
    for (int i = 0; i < 50; ++i) f.receive(goes(200));
    EXPECT_EQ(f.server.queued(), OSCServer::kMaxQueued);
    EXPECT_LE(f.server.queuedBytes(), OSCServer::kMaxQueuedBytes);
    // The first pass reports the drops at once and spends its budget, no more.
    EXPECT_EQ(onePass(f.server), 1u);
    ASSERT_FALSE(f.ran.empty());
    // At 1 ms a command, budget / 0.001 of them fit; one more is allowed for the command during
    // which the budget runs out.
    EXPECT_LE(f.ran.size(), size_t(OSCServer::kPassBudget / 0.001) + 1);
    EXPECT_EQ(f.server.queued(), OSCServer::kMaxQueued - f.ran.size());
    ASSERT_EQ(f.drops.size(), 1u);
    EXPECT_EQ(f.drops[0].count, 10000u - OSCServer::kMaxQueued);

    // Long texts: the bytes bound the queue before the count does.
    Flooded big;
    const QString text(60000, u'x');
    // These 100 messages carry 6,000,000 characters between them, so the byte limit turns some
    // away although 100 is a small count.
    for (int i = 0; i < 100; ++i) big.receive({osc("/vostrane/cue/1/go", {OSCArgument{text}})});
    EXPECT_LE(big.server.queuedBytes(), OSCServer::kMaxQueuedBytes);
    EXPECT_GT(big.server.queued(), 0u);
    EXPECT_LT(big.server.queued(), 100u);
}

TEST(RemoteControlFlood, StopAndFadeOutRunInTheNextPassWhateverWaits) {
    for (const auto& [address, action] : {std::pair{"/vostrane/stop", ShowCommand::Action::stopAll},
                                          std::pair{"/vostrane/fadeout", ShowCommand::Action::fadeOutAll}}) {
        SCOPED_TRACE(address);
        Flooded f;
        f.receive(goes(3000));
        const uint64_t pass = onePass(f.server);
        // Makes sure a long queue is still waiting, or the stop would have nothing to overtake.
        ASSERT_GT(f.server.queued(), 2000u);
        // The stop, behind thousands of GOs, and GOs sent after it.
        f.receive(goes(500));
        f.receive({osc(address)});
        f.receive(goes(3, "3"));
        // The stop and the three GOs sent after it. The older ones go when the stop arrives,
        // before another pass has run.
        EXPECT_EQ(f.server.queued(), 4u) << "what waited before the stop is dropped";
        const size_t before = f.ran.size();
        onePass(f.server);
        ASSERT_GT(f.ran.size(), before);
        EXPECT_EQ(f.ran[before].action, action);
        EXPECT_EQ(f.ran[before].pass, pass + 1);
        // Those sent after it still run, after it.
        while (f.server.queued()) onePass(f.server);
        ASSERT_EQ(f.ran.size(), before + 4);
        for (size_t i = before + 1; i < f.ran.size(); ++i) EXPECT_EQ(f.ran[i].action, ShowCommand::Action::goNumber);
    }
}

TEST(RemoteControlFlood, AStopFromTheKeyboardDropsWhatWaits) {
    Flooded f;
    f.receive(goes(3000));
    onePass(f.server);
    const size_t before = f.ran.size();
    ShowKeyPress esc;
    esc.key = Qt::Key_Escape;
    ASSERT_TRUE(f.s.rig.controller->handleKey(esc));
    // The queue is empty as soon as the key is handled, without waiting for a pass, so the pass
    // below adds no GO after the stop.
    EXPECT_EQ(f.server.queued(), 0u);
    onePass(f.server);
    ASSERT_EQ(f.ran.size(), before + 1);
    EXPECT_EQ(f.ran.back().action, ShowCommand::Action::stopAll);
}

TEST(RemoteControlFlood, DropsAreLoggedAtMostOnceASecondAndAllCounted) {
    Flooded f;
    const double start = f.s.rig.time.now();
    // Commands alone move this clock, so the loop ends because each round delivers some.
    while (f.s.rig.time.now() < start + 3.5) {
        f.receive(goes(1500));
        onePass(f.server);
    }
    // The last count is logged when its second is over, with nothing more arriving.
    while (f.server.queued()) onePass(f.server);
    f.s.rig.time.advance(1.0);
    ASSERT_GE(f.drops.size(), 3u);
    EXPECT_LE(f.drops.size(), 5u);
    // The small tolerance absorbs the rounding of a clock summed from 1 ms steps.
    for (size_t i = 1; i < f.drops.size(); ++i) EXPECT_GE(f.drops[i].at - f.drops[i - 1].at, 1.0 - 1e-6);
    // With the queue drained, a message was either run or counted as dropped; a sum short of what
    // was pushed would mean a silent loss.
    EXPECT_EQ(f.dropped() + f.ran.size(), f.pushed);
    // The same lines in the log of received messages, not handled.
    ASSERT_EQ(f.monitor.size(), f.drops.size());
    EXPECT_EQ(f.monitor.front(), "OSC|Messaggi OSC scartati: " + std::to_string(f.drops.front().count) +
                                     ", troppi in arrivo|no");
}

}  // namespace
TEST(RemoteControlFlood, TheHeapIsTrimmedASecondAfterAFloodIsDrainedOrDropped) {
    const auto settle = [](Flooded& f) {
        while (f.server.queued()) onePass(f.server);
        // One more pass with the queue already empty. After a stop from the keyboard it is the
        // single pass that runs here, as nothing is left to drain.
        onePass(f.server);
    };
    {
        SCOPED_TRACE("a few messages");
        Flooded f;
        for (int i = 0; i < 5; ++i) {
            // A hundred messages in small batches, drained between them, do not count as a flood,
            // so no trim may be scheduled.
            f.receive(goes(20));
            settle(f);
        }
        f.s.rig.time.advance(2.0);
        EXPECT_EQ(f.s->heapTrims(), 0u);
    }
    {
        SCOPED_TRACE("worked through");
        Flooded f;
        f.receive(goes(3000));
        onePass(f.server);
        f.s.rig.time.advance(2.0);
        EXPECT_EQ(f.s->heapTrims(), 0u) << "not while it is still being worked through";
        settle(f);
        // Draining the queue just starts the delay; the trim follows when kTrimDelaySeconds have
        // passed on the rig's clock.
        EXPECT_EQ(f.s->heapTrims(), 0u);
        f.s.rig.time.advance(RemoteControl::kTrimDelaySeconds);
        EXPECT_EQ(f.s->heapTrims(), 1u);
        f.receive(goes(3));
        settle(f);
        f.s.rig.time.advance(2.0);
        // Three messages after the trim are no new flood, so the count stays at 1.
        EXPECT_EQ(f.s->heapTrims(), 1u);
    }
    {
        SCOPED_TRACE("dropped by a stop from the keyboard");
        Flooded f;
        f.receive(goes(3000));
        onePass(f.server);
        ShowKeyPress esc;
        esc.key = Qt::Key_Escape;
        ASSERT_TRUE(f.s.rig.controller->handleKey(esc));
        settle(f);
        f.s.rig.time.advance(RemoteControl::kTrimDelaySeconds);
        EXPECT_EQ(f.s->heapTrims(), 1u);
    }
    {
        SCOPED_TRACE("dropped by a remote stop");
        Flooded f;
        f.receive(goes(3000));
        onePass(f.server);
        f.receive({osc("/vostrane/stop")});
        // The stop has emptied the queue of GOs and must itself still run; the delay is then
        // counted from an empty queue.
        settle(f);
        f.s.rig.time.advance(RemoteControl::kTrimDelaySeconds);
        EXPECT_EQ(f.s->heapTrims(), 1u);
    }
}

}  // namespace zevor
