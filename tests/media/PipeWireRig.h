#pragma once
// A private PipeWire daemon for each test, and another program's test picture
// sender over it, when this machine has them (the test is skipped otherwise).
#include "FakeCamera.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace zevor::media::test {

class PipeWireRig : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("pipewire");
        const QString gst = QStandardPaths::findExecutable("gst-launch-1.0");
        if (daemon.isEmpty() || gst.isEmpty())
            GTEST_SKIP() << "needs the pipewire daemon and gst-launch-1.0 (scripts/packages.txt)";
        ASSERT_TRUE(runtime_.isValid());
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(daemon, {});
        ASSERT_TRUE(daemon_.waitForStarted());
        // Ready once its socket takes a connection: the file is there from the
        // moment it is bound, and on a loaded machine a client connecting
        // before the daemon listened was refused.
        ASSERT_TRUE(::zevor::media::test::waitFor([&] { return takesConnections(runtime_.path() + "/pipewire-0"); }))
            << "the daemon takes no connection";
        gst_ = gst;
    }
    void TearDown() override {
        for (QProcess* p : {&sender_, &daemon_})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) p->kill();
                p->waitForFinished(5000);
            }
        if (!gst_.isEmpty()) qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    }
    static bool takesConnections(const QString& socketPath) {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return ok;
    }
    void startSender(const QString& node, const char* format = "BGRx") {
        sender_.start(gst_, {"-q", "videotestsrc", "is-live=true", "pattern=solid-color", "foreground-color=0xff204080", "!",
                             QString("video/x-raw,format=%1,width=320,height=240,framerate=30/1").arg(format), "!",
                             "pipewiresink", "mode=provide", "client-name=" + node,
                             "stream-properties=props,node.name=" + node + ",media.class=Video/Source"});
        ASSERT_TRUE(sender_.waitForStarted());
    }
    void stopSender() {
        sender_.terminate();
        sender_.waitForFinished(5000);
    }

    QTemporaryDir runtime_;
    QByteArray oldRuntime_;
    QProcess daemon_, sender_;
    QString gst_;
};

}  // namespace zevor::media::test
