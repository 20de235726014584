// Keeping GStreamer's PipeWire plugin from loading when no PipeWire daemon
// answers (its device provider can hang the first camera listing).
#include "platform/MediaPlugins.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace zevor;

// The function returns a plugin list to set, or nothing when GStreamer should load as usual. The
// table covers where the daemon's socket is looked for and when the list is left alone.
TEST(MediaPlugins, ThePipeWirePluginIsKeptAwayOnlyWithoutADaemon) {
    struct Row {
        const char* what;
        std::map<QString, QString> env;
        std::set<QString> sockets;
        bool listSet;
    };
    // "A remote by name, not running" looks for /r/other; the set has just /r/pipewire-0, so the
    // list is set. A remote given as an absolute path needs no runtime folder. A list set by the
    // user gives no result even without a daemon, so it is not overwritten.
    const Row rows[] = {
        {"no runtime folder", {}, {}, true},
        {"daemon on the default socket", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/pipewire-0"}, false},
        {"no daemon", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, true},
        {"PIPEWIRE_RUNTIME_DIR before XDG_RUNTIME_DIR",
         {{"XDG_RUNTIME_DIR", "/run/user/7"}, {"PIPEWIRE_RUNTIME_DIR", "/tmp/pw"}}, {"/tmp/pw/pipewire-0"}, false},
        {"a remote by name", {{"XDG_RUNTIME_DIR", "/r"}, {"PIPEWIRE_REMOTE", "other"}}, {"/r/other"}, false},
        {"a remote by name, not running", {{"XDG_RUNTIME_DIR", "/r"}, {"PIPEWIRE_REMOTE", "other"}},
         {"/r/pipewire-0"}, true},
        {"a remote by path", {{"PIPEWIRE_REMOTE", "/srv/pw.sock"}}, {"/srv/pw.sock"}, false},
        {"the user's own list wins", {{"GST_PLUGIN_LOADING_WHITELIST", "gstreamer"}}, {}, false},
    };
    for (const auto& row : rows) {
        const auto env = [&](const char* name) {
            const auto it = row.env.find(QString::fromLatin1(name));
            return it == row.env.end() ? QString() : it->second;
        };
        // Stands in for the file system: a socket exists if the row lists its path.
        const auto exists = [&](const QString& path) { return row.sockets.count(path) > 0; };
        EXPECT_EQ(mediaPlugins::pluginList(env, exists).has_value(), row.listSet) << row.what;
    }
}

// The list against the installed GStreamer: the PipeWire plugin is gone and
// the camera source of the V4L2 plugin stays.
TEST(MediaPlugins, TheListLeavesOutOnlyThePipeWirePlugin) {
    const QString inspect = QStandardPaths::findExecutable(QStringLiteral("gst-inspect-1.0"));
    if (inspect.isEmpty()) GTEST_SKIP() << "gst-inspect-1.0 missing";
    // An empty environment and no sockets force the list out, whether or not this machine runs a
    // daemon.
    const auto list =
        mediaPlugins::pluginList([](const char*) { return QString(); }, [](const QString&) { return false; });
    ASSERT_TRUE(list);
    // Asks in a separate process, so the variable is in place before GStreamer starts and this
    // process's own environment stays as it was.
    const auto found = [&](const QString& element) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GST_PLUGIN_LOADING_WHITELIST"), *list);
        p.setProcessEnvironment(env);
        p.start(inspect, {element});
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_TRUE(p.waitForFinished(60000));
        // The tool exits with 0 when it finds the element.
        return p.exitCode() == 0;
    };
    EXPECT_FALSE(found(QStringLiteral("pipewiresrc")));
    EXPECT_TRUE(found(QStringLiteral("v4l2src")));
    EXPECT_TRUE(found(QStringLiteral("videoconvert")));
}
