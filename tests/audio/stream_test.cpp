// The input stream without a sound server: a reason, never a hang.
#include "audio/AudioInputStream.h"
#include "audio/PulseServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zevor {
namespace {

TEST(AudioInputStream, NoSoundServerIsAFailureWithAReason) {
    QTemporaryDir dir;
    qputenv("PULSE_SERVER", ("unix:" + dir.filePath(QStringLiteral("nessuno"))).toUtf8());
    std::mutex m;
    std::optional<QString> failure;
    std::atomic<bool> started{false};
    AudioInputStream::Handlers h;
    h.started = [&](const AudioInputStream::Format&) { started = true; };
    h.failed = [&](const QString& why) {
        std::lock_guard lock(m);
        failure = why;
    };
    {
        AudioInputStream s(QString(), 0, false, h);
        s.start();
        ASSERT_TRUE(test::waitFor([&] {
            std::lock_guard lock(m);
            return failure.has_value();
        }));
    }
    EXPECT_EQ(*failure, QStringLiteral("server audio non raggiungibile"));
    EXPECT_FALSE(started);
    // Made and dropped without being started, or at once after starting: nothing waits.
    { AudioInputStream idle(QString(), 0, false, {}); }
    { AudioInputStream quick(QString(), 0, false, {}); quick.start(); }
}

}  // namespace
}  // namespace zevor
