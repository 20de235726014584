/*
 * Checks the small pieces that sit between the program and the desktop: display names, ids and
 * labels, folders, settings, scripted dialogs and the hold that keeps the screen awake. Most
 * checks compare returned values directly; the display list is compared with Qt's own screens, and
 * one settings store writes a real file in a temporary folder. Tests that depend on environment
 * variables change them through a scoped helper, so each variable gets its earlier state back when
 * the scope closes. The display test needs a QGuiApplication with at least one screen.
 */
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/DisplayAwake.h"
#include "platform/Displays.h"
#include "platform/Settings.h"
#include "platform/qt/DBusDisplayAwake.h"
#include "platform/qt/QtDisplays.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

// Sets an environment variable for one scope.
struct EnvVar {
    // The initialisers run before the body, so the old value is saved before it is overwritten. A
    // null value unsets the variable, while "" sets it to an empty text.
    EnvVar(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
    // qgetenv gives an empty result both for an unset variable and for an empty one, so had_
    // decides whether to restore or to unset.
    ~EnvVar() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace

// The connector stands in for a missing model, so "Dell" with no model gives "Dell HDMI-1". A
// maker already present in the model is not repeated, whatever the case, and outer spaces are
// dropped.
TEST(Displays, ShownNameIsMakerAndModelElseTheConnector) {
    struct Case {
        const char* maker;
        const char* model;
        const char* shown;
    } cases[] = {
        {"Dell", "U2720Q", "Dell U2720Q"},
        {"DELL", "DELL U2720Q", "DELL U2720Q"},
        {"", "U2720Q", "U2720Q"},
        {"Dell", "", "Dell HDMI-1"},
        {"", "", "HDMI-1"},
        {"  Dell ", " U2720Q  ", "Dell U2720Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayShownName(QString::fromUtf8(c.maker), QString::fromUtf8(c.model), QStringLiteral("HDMI-1")),
                  QString::fromUtf8(c.shown))
            << c.maker << "/" << c.model;
}

TEST(Displays, IdsAreTheFnv1aHashOfTheConnectorName) {
    // With no bytes to mix in, the hash is FNV-1a's 32-bit starting value. For "a" it is that
    // value XORed with 0x61 and multiplied by the FNV prime, modulo 2^32.
    EXPECT_EQ(displayIdForName(QString()), 0x811c9dc5u);
    EXPECT_EQ(displayIdForName(QStringLiteral("a")), 0xe40c292cu);
    EXPECT_EQ(displayIdForName(QStringLiteral("HDMI-1")), displayIdForName(QStringLiteral("HDMI-1")));
    EXPECT_NE(displayIdForName(QStringLiteral("HDMI-1")), displayIdForName(QStringLiteral("HDMI-2")));
    // The system's list: the primary display first and marked main, ids from names.
    QtDisplayList list;
    const auto screens = list.screens();
    ASSERT_EQ(screens.size(), size_t(QGuiApplication::screens().size()));
    // Must stop the test here, because screens[0] is read below.
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(screens[0].isMain);
    EXPECT_EQ(screens[0].id, displayIdForName(QGuiApplication::primaryScreen()->name()));
    EXPECT_GT(screens[0].size.width(), 0);
}

TEST(Displays, Label) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((ScreenInfo{1, QStringLiteral("DP-2"), QSize(3840, 2160), true}.label()),
              QStringLiteral("DP-2 — 3840×2160 (principale)"));
    EXPECT_EQ((ScreenInfo{1, QStringLiteral("HDMI-1"), QSize(1920, 1080), false}.label()),
              QStringLiteral("HDMI-1 — 1920×1080"));
}

TEST(AppPaths, FollowTheXdgVariablesAndIgnoreRelativeOnes) {
    // One object serves every case below, so the folders have to follow the variables as they are
    // at each call, not as they were at construction.
    XdgAppPaths paths;
    {
        EnvVar data("XDG_DATA_HOME", "/srv/data");
        // The trailing slash must not lead to a doubled separator in the result.
        EnvVar state("XDG_STATE_HOME", "/srv/state/");
        EnvVar cache("XDG_CACHE_HOME", "/srv/cache");
        EnvVar runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(paths.supportFolder(), QStringLiteral("/srv/data/Dorbel"));
        EXPECT_EQ(paths.logsFolder(), QStringLiteral("/srv/state/Dorbel"));
        EXPECT_EQ(paths.cacheFolder(), QStringLiteral("/srv/cache/Dorbel"));
        EXPECT_EQ(paths.runtimeFolder(), QStringLiteral("/run/user/1000"));
    }
    // Unset, empty and relative values all count as absent. The cast gives the list a single
    // element type, which nullptr beside string literals would not.
    for (const char* v : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        EnvVar data("XDG_DATA_HOME", v);
        EnvVar state("XDG_STATE_HOME", v);
        EnvVar cache("XDG_CACHE_HOME", v);
        EnvVar runtime("XDG_RUNTIME_DIR", v);
        EXPECT_EQ(paths.supportFolder(), QDir::homePath() + QStringLiteral("/.local/share/Dorbel"));
        EXPECT_EQ(paths.logsFolder(), QDir::homePath() + QStringLiteral("/.local/state/Dorbel"));
        EXPECT_EQ(paths.cacheFolder(), QDir::homePath() + QStringLiteral("/.cache/Dorbel"));
        // The runtime folder has no fallback under the home folder: an empty string means there is
        // none.
        EXPECT_EQ(paths.runtimeFolder(), QString());
    }
}

TEST(Settings, ValuesSurviveAReopenedStoreAndBooleansReadStrictly) {
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/settings.ini");
    {
        // This store is destroyed before the next one opens the same path, so the values read
        // below have to come from the file.
        QtSettingsStore s(ini);
        s.setValue(QStringLiteral("advanceInSeries"), true);
        s.setValue(QStringLiteral("workMode"), QStringLiteral("live"));
        s.setValue(QStringLiteral("lastShowPath"), QStringLiteral("/shows/Gala è.json"));
        s.sync();
    }
    QtSettingsStore s(ini);
    EXPECT_TRUE(s.boolean(QStringLiteral("advanceInSeries"), false));
    EXPECT_EQ(s.text(QStringLiteral("workMode")), QStringLiteral("live"));
    EXPECT_EQ(s.text(QStringLiteral("lastShowPath")), QStringLiteral("/shows/Gala è.json"));
    // A missing key gives nullopt, which stays distinct from a stored empty text.
    EXPECT_EQ(s.text(QStringLiteral("missing")), std::nullopt);
    s.remove(QStringLiteral("workMode"));
    EXPECT_EQ(s.value(QStringLiteral("workMode")), std::nullopt);

    MemorySettings m;
    struct Case {
        QVariant stored;
        bool expected;
    };
    // The default passed below is true: "sì" is not a recognised boolean and falls back to it,
    // while false and "0" override it.
    for (const Case& c : {Case{QStringLiteral("true"), true}, Case{QStringLiteral("1"), true}, Case{false, false},
                          Case{QStringLiteral("sì"), true}, Case{QStringLiteral("0"), false}}) {
        m.setValue(QStringLiteral("k"), c.stored);
        EXPECT_EQ(m.boolean(QStringLiteral("k"), true), c.expected) << c.stored.toString().toStdString();
    }
    EXPECT_FALSE(m.boolean(QStringLiteral("absent"), false));
}

TEST(Alerts, ScriptedAnswersAreGivenInOrderThenTheDefault) {
    ScriptedAlerts alerts;
    // One answer is queued for two questions, so the second gets the default 0. Both questions are
    // recorded.
    alerts.queueAnswer(1);
    const AlertRequest q{QStringLiteral("Salvare le modifiche allo show?"), QString(),
                         {QStringLiteral("Salva"), QStringLiteral("Non salvare"), QStringLiteral("Annulla")}};
    EXPECT_EQ(alerts.ask(q), 1);
    EXPECT_EQ(alerts.ask(q), 0);
    ASSERT_EQ(alerts.asked().size(), 2u);
    EXPECT_EQ(alerts.asked()[0].title, q.title);

    ScriptedFilePanels panels;
    // Each call queues the answer to one panel: the first serves openFile, the second goes whole
    // to openFiles.
    panels.queuePaths({QStringLiteral("/a.json")});
    panels.queuePaths({QStringLiteral("/b.mov"), QStringLiteral("/c.png")});
    EXPECT_EQ(panels.openFile({}), QStringLiteral("/a.json"));
    EXPECT_EQ(panels.openFiles({}), (QStringList{QStringLiteral("/b.mov"), QStringLiteral("/c.png")}));
    EXPECT_EQ(panels.saveFile({}), std::nullopt);  // nothing queued: cancelled
}

TEST(DisplayAwake, WithoutASessionBusItReportsOnceAndGoesOn) {
    // Declared before the object under test, so the unusable address is in place for its whole
    // life, destruction included.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zevor-test-bus");
    DBusDisplayAwake awake;
    std::vector<QString> failures;
    awake.hold(QStringLiteral("Show video in corso"), [&](const QString& why) { failures.push_back(why); });
    awake.hold(QStringLiteral("Show video in corso"), [&](const QString& why) { failures.push_back(why); });
    // Two holds fail but only the first reports. No cookie is kept, since no hold was granted.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].isEmpty());
    EXPECT_EQ(awake.cookie(), std::nullopt);
}
