/*
 * Checks the text forms of remote commands and their triggers. An action or target written as its
 * key must read back as the same value, and a malformed key must give none. Labels are compared
 * word for word, so a changed string fails here.
 */
#include "remote/RemoteSettings.h"
#include "remote/RemoteVocabulary.h"

#include <gtest/gtest.h>

#include <QHash>
#include <Qt>

namespace zevor {
namespace {

TEST(RemoteAction, RawValuesRoundTripExactlyAndInOrder) {
    const auto all = remoteActions();
    ASSERT_EQ(all.size(), 24u);
    for (size_t i = 0; i < all.size(); ++i) {
        // The enum's number is also the entry's place in remoteActions(), so an action moved in
        // just one of the two fails here.
        EXPECT_EQ(size_t(all[i].action), i);
        EXPECT_EQ(remoteActionFromRaw(rawValue(all[i].action)), all[i].action);
    }
    // The lookup heeds case: "go" is an action, "Go" and "GO" are not, and a null string gives
    // none.
    EXPECT_FALSE(remoteActionFromRaw(QStringLiteral("Go")));
    EXPECT_FALSE(remoteActionFromRaw(QStringLiteral("GO")));
    EXPECT_FALSE(remoteActionFromRaw(QString()));
    int continuous = 0;
    for (const auto& a : all) continuous += a.continuous;
    EXPECT_EQ(continuous, 7);  // two masters, the T-bar and four macros
    EXPECT_STREQ(info(RemoteAction::tbar).oscAddress, "/vostrane/tbar 0.0–1.0");
    EXPECT_EQ(label(RemoteAction::fadeOut), QStringLiteral("FTB – fade out tutto"));
}

TEST(RemoteTarget, KeysReadAsTheyShould) {
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab"));
    // Board numbers start at 1 and take no sign; 99999999999 is refused as it exceeds a 32-bit
    // int. An empty piece between dots is skipped, so "board..3" reads as 3, but "board." has no
    // number left. A cue key needs a UUID without braces, in capitals or small letters, then a cue
    // control and nothing more: "go" is an action and fails there.
    struct Case {
        const char* key;
        std::optional<RemoteTarget> want;
    } cases[] = {
        {"go", RemoteTarget::action(RemoteAction::go)},
        {"tbar", RemoteTarget::action(RemoteAction::tbar)},
        {"Go", std::nullopt},
        {"GO", std::nullopt},
        {"board.3", RemoteTarget::board(3)},
        {"board..3", RemoteTarget::board(3)},
        {"board.0", std::nullopt},
        {"board.-2", std::nullopt},
        {"board.x", std::nullopt},
        {"board.", std::nullopt},
        {"board", std::nullopt},
        {"board.+3", std::nullopt},
        {"board.99999999999", std::nullopt},
        {"cue.6F1C2B9E-3D4A-4B5C-8D7E-0123456789AB.volume", RemoteTarget::cue(id, CueControl::volume)},
        {"cue.6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab.mute", RemoteTarget::cue(id, CueControl::mute)},
        {"cue.6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab.go", std::nullopt},
        {"cue.{6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab}.cut", std::nullopt},
        {"cue.not-a-uuid.cut", std::nullopt},
        {"cue.6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab.cut.x", std::nullopt},
        {"cue.6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab", std::nullopt},
        {"", std::nullopt},
        {"....", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoteTarget::fromKey(QString::fromUtf8(c.key)), c.want) << c.key;
}

TEST(RemoteTarget, EveryTargetRoundTripsThroughItsKey) {
    std::vector<RemoteTarget> targets;
    for (const auto& a : remoteActions()) targets.push_back(RemoteTarget::action(a.action));
    for (auto c : kCueControls) targets.push_back(RemoteTarget::cue(QUuid::createUuid(), c));
    // The last number is the largest a 32-bit int holds, the edge where reading it back could
    // overflow.
    for (int n : {1, 2, 48, 2147483647}) targets.push_back(RemoteTarget::board(n));
    // Equal targets would share one entry, so a final size below the number of targets means two
    // of them were taken for the same.
    QHash<RemoteTarget, int> seen;
    for (const auto& t : targets) {
        EXPECT_EQ(RemoteTarget::fromKey(t.key()), t) << t.key().toStdString();
        seen[t]++;
    }
    EXPECT_EQ(size_t(seen.size()), targets.size());
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-0123456789ab"));
    EXPECT_EQ(RemoteTarget::cue(id, CueControl::volume).key(),
              QStringLiteral("cue.6F1C2B9E-3D4A-4B5C-8D7E-0123456789AB.volume"));
}

TEST(RemoteTarget, LabelsNameTheCueOrSayItIsGone) {
    Cue cue;
    cue.number = QStringLiteral("12");
    cue.name = QStringLiteral("Apertura");
    // The list holds a copy, so number and name have to be set before this line.
    const std::vector<Cue> cues{cue};
    EXPECT_EQ(RemoteTarget::cue(cue.id, CueControl::mix).label(cues), QStringLiteral("Cue 12 Apertura · Mix"));
    EXPECT_EQ(RemoteTarget::cue(QUuid::createUuid(), CueControl::mute).label(cues),
              QStringLiteral("Cue ? (eliminato) · Mute"));
    EXPECT_EQ(RemoteTarget::board(3).label(cues), QStringLiteral("Tabellone: tasto 3"));
    EXPECT_EQ(RemoteTarget::action(RemoteAction::go).label(cues), QStringLiteral("GO"));
}

TEST(MidiTriggerTexts, LabelsAndNoteNames) {
    using K = MIDITrigger::Kind;
    struct Case {
        // Channel and number count from 0; labels show channels and programs from 1 but CC numbers
        // as they are. Note 61 gives octave 61 / 12 - 1 = 4 and step 61 % 12 = 1, hence C#4; note
        // 0 lands in octave -1.
        MIDITrigger t;
        const char* label;
        const char* shortLabel;
    } cases[] = {
        {{K::note, 0, 60}, "Nota C4 · ch 1", "C4·1"},
        {{K::note, 0, 61}, "Nota C#4 · ch 1", "C#4·1"},
        {{K::note, 9, 0}, "Nota C-1 · ch 10", "C-1·10"},
        {{K::note, 0, 127}, "Nota G9 · ch 1", "G9·1"},
        {{K::cc, 0, 0}, "CC 0 · ch 1", "CC0·1"},
        {{K::cc, 0, 7}, "CC 7 · ch 1", "CC7·1"},
        {{K::program, 15, 0}, "Program 1 · ch 16", "PC1·16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(triggerLabel(c.t), QString::fromUtf8(c.label));
        EXPECT_EQ(triggerShortLabel(c.t), QString::fromUtf8(c.shortLabel));
    }
    EXPECT_EQ(noteName(69), QStringLiteral("A4"));
    EXPECT_NE(MIDITrigger({K::note, 1, 60}), MIDITrigger({K::note, 2, 60}));
}

TEST(KeyTrigger, LabelsUseQtKeysAndModifierWords) {
    const uint32_t ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier, meta = Qt::MetaModifier;
    // The modifier words come in the fixed order Ctrl, Alt, Shift, Meta, as bits joined with |
    // keep no order. Keys with empty characters, such as F5, still get a name, which must come
    // from the key code.
    struct Case {
        uint32_t key;
        const char* chars;
        uint32_t mods;
        const char* label;
    } cases[] = {
        {Qt::Key_Space, " ", ctrl | shift, "Ctrl+Shift+Spazio"},
        {Qt::Key_G, "g", shift | ctrl, "Ctrl+Shift+G"},
        {Qt::Key_A, "a", 0, "A"},
        {Qt::Key_F5, "", alt, "Alt+F5"},
        {Qt::Key_F12, "", 0, "F12"},
        {Qt::Key_Return, "\r", 0, "Invio"},
        {Qt::Key_Escape, "", meta | alt | shift | ctrl, "Ctrl+Alt+Shift+Meta+Esc"},
        {Qt::Key_Left, "", 0, "←"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyTrigger::make(c.key, QString::fromUtf8(c.chars), c.mods).label(), QString::fromUtf8(c.label)) << c.label;
}

TEST(KeyTrigger, KeypadAndGroupBitsNeverTakePart) {
    const uint32_t ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const uint32_t keypad = Qt::KeypadModifier, group = Qt::GroupSwitchModifier;
    const KeyTrigger t = KeyTrigger::make(Qt::Key_5, QStringLiteral("5"), ctrl | keypad);
    // make() drops the keypad bit from what it stores, and matches() ignores the group bit of the
    // key pressed. Shift still counts: the remaining modifiers must be equal.
    EXPECT_EQ(t.modifiers, ctrl);
    EXPECT_TRUE(t.matches(Qt::Key_5, ctrl | group));
    EXPECT_FALSE(t.matches(Qt::Key_5, ctrl | shift));
    EXPECT_FALSE(t.matches(Qt::Key_6, ctrl));
    EXPECT_EQ(KeyTrigger::fromJson(t.toJson(), "k", 0), t);
    // An object with just these two fields is refused, not completed with defaults.
    EXPECT_THROW(KeyTrigger::fromJson(Json::parse(R"({"keyCode":32,"modifiers":0})"), "k", 0), DecodeError);
}

}  // namespace
}  // namespace zevor
