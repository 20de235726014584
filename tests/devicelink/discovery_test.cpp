// Discovery: the TXT and name forms, the fake's advertise/browse/resolve, and the Avahi adapter
// when no daemon answers.
#include "devicelink/Discovery.h"
#include "remote/Wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zevor::devicelink;
using zevor::test::waitUntil;

// Covers both size limits of the wire forms: 255 bytes for a TXT entry and 63 bytes for a DNS
// label. It also checks a damaged record, where the second entry claims 9 bytes and only 3 remain,
// so one entry survives.
TEST(DiscoveryForms, TxtRoundTripsAndNamesFitADnsLabel) {
    // "troppo=" plus 300 bytes makes 307, too long for the single length byte in front of each
    // entry. "vuoto" checks that an empty value still keeps its key.
    const TxtRecord txt = {{"id", "abc"}, {"v", "2"}, {"vuoto", ""}, {"troppo", QByteArray(300, 'x')}};
    const QByteArray wire = encodeTxt(txt);
    // The first byte is the length of "id=abc", 6, without counting itself.
    EXPECT_EQ(wire.left(7), QByteArray("\x06id=abc", 7));
    TxtRecord back = decodeTxt(wire);
    EXPECT_EQ(back.size(), 3u);  // the entry over 255 bytes is left out
    EXPECT_EQ(back["id"], "abc");
    EXPECT_EQ(back["vuoto"], "");
    // A length past the end stops reading; what came before stays.
    EXPECT_EQ(decodeTxt(QByteArray("\x03" "a=1\x09" "b=2", 8)).size(), 1u);

    // The limit is in UTF-8 bytes, while QString counts UTF-16 units. Forty two-byte letters make
    // 80 bytes: 31 of them take 62, and one more would make 64. Twenty four-byte characters are
    // cut to 15, which is 60 bytes.
    const std::vector<std::pair<QString, int>> names = {
        {"KIVO Zevor su regia", 19},
        {QString(70, 'a'), 63},
        {QString(40, QChar(0x00E8)), 62},  // 2 bytes each: 31 whole ones
        {QString::fromUtf8("\xF0\x9F\x8E\xAD").repeated(20), 60},  // 4 bytes (two UTF-16 units) each
    };
    for (const auto& [name, bytes] : names) {
        const QString label = dnsLabel(name);
        EXPECT_EQ(label.toUtf8().size(), bytes) << name.toStdString();
        // The label must be a plain prefix: shortened at the end, with nothing replaced or added.
        EXPECT_TRUE(name.startsWith(label));
        EXPECT_FALSE(label.toUtf8().contains("\xEF\xBF\xBD"));  // no broken character
    }
}

TEST(FakeDiscovery, AnAdvertIsFoundResolvedAndWithdrawn) {
    FakeDiscovery d;
    std::vector<std::pair<FoundService, bool>> seen;
    // The returned handle keeps the browse going; resetting it further down ends it.
    auto browse = d.browse("_dorbel-scan._tcp", {[&](const FoundService& f, bool added) { seen.emplace_back(f, added); }, {}});
    std::optional<QString> registered;
    auto advert = d.advertise({"_dorbel-scan._tcp", "KIVO Zevor su regia", 5123, {{"v", "2"}}},
                              {[&](const QString& name) { registered = name; }, {}});
    // Another service type, which the first browse must not report: seen stays at one entry.
    auto other = d.advertise({"_dorbel-sync._tcp", "altro", 1, {}}, {});
    EXPECT_FALSE(registered);  // never inside the call
    ASSERT_TRUE(waitUntil([&] { return registered && seen.size() == 1; }));
    EXPECT_EQ(*registered, "KIVO Zevor su regia");
    EXPECT_TRUE(seen[0].second);
    EXPECT_EQ(seen[0].first.name, "KIVO Zevor su regia");

    std::optional<ResolvedService> resolved;
    auto r = d.resolve(seen[0].first, [&](std::optional<ResolvedService> s, const QString&) { resolved = s; });
    ASSERT_TRUE(waitUntil([&] { return resolved.has_value(); }));
    EXPECT_EQ(resolved->port, 5123);
    EXPECT_EQ(resolved->txt.at("v"), "2");

    // Dropping the handle withdraws the advert, and the browse hears of it as a second call with
    // added false. Only "altro" is then left in adverts().
    advert.reset();
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_FALSE(seen[1].second);
    EXPECT_EQ(d.adverts().size(), 1u);

    // A browse started later finds what is there already; a dropped one hears nothing more.
    std::vector<QString> late;
    auto browse2 = d.browse("_dorbel-sync._tcp", {[&](const FoundService& f, bool) { late.push_back(f.name); }, {}});
    browse.reset();
    ASSERT_TRUE(waitUntil([&] { return late.size() == 1; }));
    auto again = d.advertise({"_dorbel-scan._tcp", "di nuovo", 2, {}}, {});
    // Gives a queued notification the chance to run. The new advert has the type of the dropped
    // browse, so a third entry in seen would mean that browse was still alive.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

// Two kinds of failure: failNextAdvert hits one advert before it registers and leaves the next one
// alone, while failAdverts ends adverts that are already registered. Both arrive through the same
// error callback.
TEST(FakeDiscovery, AdvertsFailWhenTold) {
    FakeDiscovery d;
    d.failNextAdvert = QStringLiteral("nessun demone");
    QStringList failed;
    bool registered = false;
    auto a = d.advertise({"_x._tcp", "a", 1, {}}, {[&](const QString&) { registered = true; }, [&](const QString& e) { failed << e; }});
    ASSERT_TRUE(waitUntil([&] { return !failed.empty(); }));
    EXPECT_FALSE(registered);
    EXPECT_EQ(failed[0], "nessun demone");
    auto b = d.advertise({"_x._tcp", "b", 1, {}}, {[&](const QString&) { registered = true; }, [&](const QString& e) { failed << e; }});
    ASSERT_TRUE(waitUntil([&] { return registered; }));
    d.failAdverts("andato via");
    // The total is two because the first advert, which had already failed, is not told again.
    ASSERT_TRUE(waitUntil([&] { return failed.size() == 2; }));
    EXPECT_EQ(failed[1], "andato via");
    EXPECT_TRUE(d.adverts().empty());
}

TEST(DnsSdDiscovery, NoDaemonOnTheBusIsAFailureNotAHang) {
    QTemporaryDir dir;
    // A system bus nobody listens on: the library cannot reach the daemon.
    const QByteArray bus = "unix:path=" + dir.filePath("nessun-bus").toUtf8();
    const QByteArray old = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Must be set before the discovery object is created and used, so that its first contact with
    // the bus already goes to the dead path.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus);
    DnsSdDiscovery d;
    std::optional<QString> advertFailed, browseFailed;
    bool registered = false;
    auto a = d.advertise({"_dorbel-scan._tcp", "KIVO Zevor su prova", 5000, {}},
                         {[&](const QString&) { registered = true; }, [&](const QString& e) { advertFailed = e; }});
    auto b = d.browse("_dorbel-scan._tcp", {{}, [&](const QString& e) { browseFailed = e; }});
    EXPECT_FALSE(advertFailed);  // reported after the call, never inside it
    // EXPECT rather than ASSERT from here on: an ASSERT would leave the test at once and skip
    // restoring the variable below.
    EXPECT_TRUE(waitUntil([&] { return advertFailed && browseFailed; }, 60000));
    EXPECT_FALSE(registered);
    EXPECT_EQ(advertFailed, DnsSdDiscovery::errorText(-65537)) << advertFailed.value_or("").toStdString();
    // Puts the bus address back for later tests in the same process. A variable that was set but
    // empty ends up unset.
    if (old.isEmpty()) qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else qputenv("DBUS_SYSTEM_BUS_ADDRESS", old);
}
