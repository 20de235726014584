/*
 * Checks how the remote-control settings survive storage and how they decide which OSC senders get
 * in. Stored bytes are decoded entry by entry into settings plus a list of problems, and input
 * that is no JSON object at all gives the defaults and a copy under a second key. The host list is
 * split and normalised when it is asked for, and the sender check compares addresses with the
 * result. The tests share no state: each builds its own settings, and the storage tests use a
 * store in memory. The last test covers the limit on log lines for refused senders.
 */
#include "platform/Settings.h"
#include "remote/RemoteSettings.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

TEST(RemoteSettings, AnEmptyObjectGivesTheDefaults) {
    const auto r = RemoteSettings::decode("{}");
    EXPECT_FALSE(r.unreadable);
    EXPECT_TRUE(r.problems.isEmpty());
    const RemoteSettings& s = r.settings;
    EXPECT_FALSE(s.oscEnabled);
    EXPECT_EQ(s.oscPort, 8000);
    EXPECT_TRUE(s.allowedOSCHosts().empty());
    EXPECT_TRUE(s.midiEnabled);
    EXPECT_TRUE(s.mscEnabled);
    EXPECT_EQ(s.mscDeviceID, 127);
    EXPECT_TRUE(s.mappings.empty() && s.keys.empty());
    EXPECT_FALSE(s.feedbackDestination);
    EXPECT_EQ(s, RemoteSettings{});
}

TEST(RemoteSettings, RoundTripsAndLeavesAnEmptyDestinationOut) {
    RemoteSettings s;
    s.oscEnabled = true;
    s.oscPort = 9001;
    s.oscAllowedHosts = QStringLiteral("10.0.0.5");
    s.mscDeviceID = 5;
    s.mappings[QStringLiteral("go")] = {MIDITrigger::Kind::note, 0, 60};
    s.keys[QStringLiteral("go")] = KeyTrigger::make(Qt::Key_Space, QStringLiteral(" "), Qt::ShiftModifier);
    // An unset destination writes no key at all, rather than null or an empty text. It is set
    // afterwards so that the round trip covers the field as well.
    EXPECT_FALSE(s.toJson().contains("feedbackDestination"));
    s.feedbackDestination = QStringLiteral("Console");
    const auto r = RemoteSettings::decode(s.encode());
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    EXPECT_EQ(r.settings, s);
}

TEST(RemoteSettings, ReadsEntryByEntryDroppingOnlyWhatIsBad) {
    // One fault in each bad entry: channel 16 is one above the last channel, number 128 one above
    // the last value, "pitchbend" is no known kind, "cut" lacks its channel, and the key for
    // "stop" is a number instead of an object. "mix" sits on both upper limits, 15 and 127, and
    // must be kept.
    const auto r = RemoteSettings::decode(R"({
        "oscEnabled": true, "oscPort": 70000, "mscDeviceID": 5,
        "mappings": {
            "go":   {"kind": "note", "channel": 0, "number": 60},
            "stop": {"kind": "note", "channel": 16, "number": 1},
            "tbar": {"kind": "cc", "channel": 0, "number": 128},
            "next": {"kind": "pitchbend", "channel": 0, "number": 1},
            "cut":  {"kind": "cc", "number": 3},
            "mix":  {"kind": "cc", "channel": 15, "number": 127}
        },
        "keys": {"go": {"keyCode": 32, "characters": " ", "modifiers": 0}, "stop": 7}
    })");
    EXPECT_FALSE(r.unreadable);
    const RemoteSettings& s = r.settings;
    EXPECT_TRUE(s.oscEnabled);
    EXPECT_EQ(s.oscPort, 8000);  // out of range: default kept
    EXPECT_EQ(s.mscDeviceID, 5);
    ASSERT_EQ(s.mappings.size(), 2u);
    EXPECT_EQ(s.mappings.at(QStringLiteral("go")), (MIDITrigger{MIDITrigger::Kind::note, 0, 60}));
    EXPECT_EQ(s.mappings.at(QStringLiteral("mix")), (MIDITrigger{MIDITrigger::Kind::cc, 15, 127}));
    EXPECT_EQ(s.keys.size(), 1u);
    // Six problems: the port, four mappings and one key. Each names its path in the JSON, so one
    // bad entry can be traced without losing its neighbours.
    EXPECT_EQ(r.problems.size(), 6) << r.problems.join('\n').toStdString();
    EXPECT_TRUE(r.problems.join('\n').contains(QStringLiteral("mappings.stop.channel")));
}

TEST(RemoteSettingsStorage, AnUnreadableBlobIsKeptAsideBeforeAnyWrite) {
    // The first blob is broken JSON, while the other two parse but are not objects. All three
    // count as unreadable.
    for (const char* blob : {"{not json", "[1,2]", "\"text\""}) {
        MemorySettings store;
        store.setValue(QString::fromLatin1(RemoteSettingsStorage::kKey), QByteArray(blob));
        const auto r = RemoteSettingsStorage::load(store);
        EXPECT_TRUE(r.unreadable) << blob;
        EXPECT_EQ(r.settings, RemoteSettings{});
        EXPECT_EQ(store.value(QString::fromLatin1(RemoteSettingsStorage::kAsideKey))->toByteArray(), QByteArray(blob));
        // load has already made the copy by this point. Saving the defaults replaces the main
        // value and must leave the copy alone, or the user's old data would be gone.
        RemoteSettingsStorage::save(store, r.settings);
        EXPECT_EQ(store.value(QString::fromLatin1(RemoteSettingsStorage::kAsideKey))->toByteArray(), QByteArray(blob));
    }
    // A store without any value is not an error: it gives no unreadable flag and creates no copy.
    MemorySettings fresh;
    EXPECT_FALSE(RemoteSettingsStorage::load(fresh).unreadable);
    EXPECT_FALSE(fresh.value(QString::fromLatin1(RemoteSettingsStorage::kAsideKey)));
}

TEST(RemoteSettings, NormalisesHosts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {" 192.168.1.20 ", "192.168.1.20"},
        {"\t::ffff:192.168.1.20", "192.168.1.20"},
        {"FE80::1%en0", "fe80::1"},
        {"::1", "::1"},
        {"Mixer.Local", "mixer.local"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoteSettings::normalizedHost(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

TEST(RemoteSettings, AllowedSendersAcceptAddressLiteralsOnly) {
    RemoteSettings s;
    // Comma, semicolon, line break and blank all separate entries. Normalising does not shorten
    // "fe80::0001", yet the sender "fe80::1" is accepted below, so the match goes by address and
    // not by text.
    s.oscAllowedHosts = QStringLiteral("192.168.1.20, 192.168.1.21;10.0.0.5\n mixer.local FE80::0001%eth0");
    EXPECT_EQ(s.allowedOSCHosts(), (std::set<QString>{"192.168.1.20", "192.168.1.21", "10.0.0.5", "mixer.local",
                                                      "fe80::0001"}));
    // The name stays in the list but is marked as having no effect, so that the user can be told
    // about it.
    for (const auto& e : s.allowedHostEntries()) EXPECT_EQ(e.effective, e.text != QLatin1String("mixer.local")) << e.text.toStdString();
    EXPECT_TRUE(s.allowsSender(QStringLiteral("10.0.0.5")));
    EXPECT_TRUE(s.allowsSender(QStringLiteral("::ffff:10.0.0.5")));
    EXPECT_TRUE(s.allowsSender(QStringLiteral("fe80::1")));
    EXPECT_FALSE(s.allowsSender(QStringLiteral("10.0.0.6")));
    EXPECT_FALSE(s.allowsSender(QStringLiteral("mixer.local")));  // a name never matches: nothing is resolved
    EXPECT_FALSE(s.allowsSender(QString()));

    RemoteSettings names;
    names.oscAllowedHosts = QStringLiteral("mixer.local");
    EXPECT_FALSE(names.allowsSender(QStringLiteral("127.0.0.1")));  // a list of names only lets nobody in

    RemoteSettings blanks;
    // Separators alone leave no entry, and no entry means no restriction: any sender passes. This
    // is the opposite of the list above, whose one name is an entry and so shuts everybody out.
    blanks.oscAllowedHosts = QStringLiteral("  , ; ");
    EXPECT_TRUE(blanks.allowedOSCHosts().empty());
    EXPECT_TRUE(blanks.allowsSender(QStringLiteral("203.0.113.9")));
    EXPECT_TRUE(texts::allowListWarning.contains(QStringLiteral("non autentica")));
}

TEST(RefusedSenderLog, AtMostOncePerSecondPerHost) {
    RefusedSenderLog log;
    EXPECT_TRUE(log.shouldLog("10.0.0.9", 100.0));
    EXPECT_FALSE(log.shouldLog("10.0.0.9", 100.5));
    EXPECT_TRUE(log.shouldLog("10.0.0.8", 100.5));
    EXPECT_FALSE(log.shouldLog("10.0.0.9", 100.99));
    EXPECT_TRUE(log.shouldLog("10.0.0.9", 101.0));
    EXPECT_FALSE(log.shouldLog("10.0.0.9", 101.2));
}

}  // namespace
}  // namespace zevor
