// The display check made before the application object: which display the
// platforms Qt may load would open, and what the application says when none
// opens. Real connections are stood in for by sets of reachable names.
#include "platform/DisplayCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace zevor;

// Runs a table of start-up situations through the check. A row gives the arguments, the
// environment and the displays that answer; the check returns nothing when the application may
// start, or else the full message for the user.
TEST(DisplayCheck, APlatformThatCanOpenItsDisplayOrNeedsNoneLetsTheApplicationStart) {
    // The closing part shared by all the messages. The rows carry only the reason in the middle,
    // and the comparison below puts the three pieces together.
    const QString how = QStringLiteral(
        ".\nAvvia KIVO Zevor da una sessione grafica, oppure su uno schermo virtuale: bash scripts/run-xvfb.sh\n");
    struct Row {
        const char* what;
        QStringList arguments;
        std::map<QString, QString> env;
        std::set<QString> reachable;  // X display names and Wayland socket paths
        QString problem;              // empty: it starts
    };
    const QString runtime = QStringLiteral("/run/user/1000");
    // In "Wayland gone, no X" the socket would be /run/user/1000/wayland-1, which is not in the
    // reachable set, and DISPLAY is unset, so the message names both reasons. In "xcb, else
    // offscreen" one platform in the list that can start is enough. With both "-platform" and
    // "--platform" given, the later one counts, and an argument goes before the variable.
    const Row rows[] = {
        {"nothing set", {}, {}, {}, QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostati")},
        {"an X display", {}, {{"DISPLAY", ":0"}}, {":0"}, {}},
        {"an X display that does not answer", {}, {{"DISPLAY", ":99"}}, {},
         QStringLiteral("il display X «:99» non risponde")},
        {"offscreen", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, {}, {}},
        {"offscreen with options", {}, {{"QT_QPA_PLATFORM", "offscreen:configfile=/tmp/s.json"}}, {}, {}},
        {"xcb, else offscreen", {}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, {}},
        {"xcb asked for without a display", {}, {{"QT_QPA_PLATFORM", "xcb"}}, {},
         QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostati")},
        {"the argument over the variable", {"kivo-zevor", "-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, {}, {}},
        {"the last argument, with two dashes", {"kivo-zevor", "-platform", "offscreen", "--platform", "xcb"},
         {{"QT_QPA_PLATFORM", "offscreen"}}, {}, QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostati")},
        {"the -display argument", {"kivo-zevor", "-display", ":5"}, {}, {":5"}, {}},
        {"a Wayland compositor", {}, {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", runtime}},
         {runtime + "/wayland-1"}, {}},
        {"a Wayland session's default socket", {}, {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", runtime}},
         {runtime + "/wayland-0"}, {}},
        {"Wayland gone, X there", {}, {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", runtime}},
         {":0"}, {}},
        {"Wayland gone, no X", {}, {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", runtime}}, {},
         QStringLiteral("il display Wayland «wayland-1» non risponde; DISPLAY non è impostato")},
        {"Wayland asked for without a runtime folder", {}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, {":0"},
         QStringLiteral("WAYLAND_DISPLAY non è impostato")},
    };
    for (const Row& row : rows) {
        // An unset variable reads as a null string, so the check sees just the row's environment
        // and not that of the machine running the test.
        const auto env = [&](const char* name) {
            const auto it = row.env.find(QString::fromLatin1(name));
            return it == row.env.end() ? QString() : it->second;
        };
        displayCheck::Opener open;
        // Both openers look in the same set. An X display is asked for by its name, such as ":0",
        // and a Wayland one by the full path of its socket, so the two do not get mixed up.
        open.x11 = [&](const QString& name) { return row.reachable.count(name) > 0; };
        open.wayland = [&](const QString& socket) { return row.reachable.count(socket) > 0; };
        const auto problem = displayCheck::problem(row.arguments, env, open);
        if (row.problem.isEmpty()) {
            EXPECT_FALSE(problem) << row.what << ": " << problem.value_or(QString()).toStdString();
        } else {
            // Must stop here when there is no message, because the next line reads through the
            // optional.
            ASSERT_TRUE(problem) << row.what;
            EXPECT_EQ(problem->toStdString(), (QStringLiteral("Nessun display trovato: ") + row.problem + how).toStdString())
                << row.what;
        }
    }
}
