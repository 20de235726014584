// Capture audio through a private PulseAudio server with two null sinks: a
// sine played into the first is captured from its monitor and played on the
// second, where a recorder hears it.
#include "FakeCamera.h"

#include "media/qt/QtCapture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor::media;
using zevor::media::test::waitFor;

namespace {

class PulseRig : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pulseaudio", "pacat", "parec"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (pulseaudio, pulseaudio-utils)";
        const QString socket = dir_.path() + "/pa.sock";
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
        server_.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                     "-L", "module-null-sink sink_name=zsa", "-L", "module-null-sink sink_name=zsb",
                                     // Monitors are not offered as inputs: an input over the first sink's.
                                     "-L", "module-remap-source master=zsa.monitor source_name=zin"});
        ASSERT_TRUE(server_.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); })) << "no PulseAudio socket";
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        // A 1 kHz sine at half scale into the first sink for as long as the
        // test runs: a second more each time the player has taken one. A sine
        // of a fixed length was over before a loaded machine had opened the input.
        sine_.resize(48000 * 2);
        auto* s = reinterpret_cast<int16_t*>(sine_.data());
        for (int i = 0; i < 48000; ++i) s[i] = int16_t(16000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
        QObject::connect(&player_, &QProcess::bytesWritten, [this] {
            if (player_.bytesToWrite() < sine_.size()) player_.write(sine_);
        });
        player_.start("pacat", {"--playback", "-d", "zsa", "--format=s16le", "--rate=48000", "--channels=1"});
        ASSERT_TRUE(player_.waitForStarted());
        player_.write(sine_);
        player_.write(sine_);
        recorder_.start("parec", {"-d", "zsb.monitor", "--format=s16le", "--rate=48000", "--channels=1"});
        ASSERT_TRUE(recorder_.waitForStarted());
    }
    void TearDown() override {
        for (QProcess* p : {&recorder_, &player_, &server_})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    // The loudness (RMS) the second sink played over the last tenth of a second.
    double heard() {
        recorded_ += recorder_.readAllStandardOutput();
        const int n = std::min<int>(recorded_.size() / 2, 4800);
        if (n == 0) return 0;
        auto* s = reinterpret_cast<const int16_t*>(recorded_.constData() + recorded_.size() - n * 2);
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += double(s[i]) * s[i];
        return std::sqrt(sum / n);
    }

    QTemporaryDir dir_;
    QProcess server_, player_, recorder_;
    QByteArray sine_;  // one second
    QByteArray recorded_;
};

}  // namespace

TEST_F(PulseRig, AnInputIsPlayedOnTheChosenOutputAtTheSetVolume) {
    EXPECT_EQ(CaptureLiveAudio::open("no-such-input"), nullptr);
    QtCaptureBackend devices;
    QStringList inputs;
    ASSERT_TRUE(waitFor([&] {
        inputs.clear();
        for (const auto& d : devices.audioDevices()) inputs << d.id;
        return inputs.contains("zin");
    })) << inputs.join(", ").toStdString();
    auto audio = CaptureLiveAudio::open("zin");
    ASSERT_NE(audio, nullptr) << inputs.join(", ").toStdString();
    EXPECT_EQ(audio->volume(), 0);  // silent until its owner sets a level
    audio->setOutputDeviceUID(QString("zsb"));
    audio->setVolume(1.0);
    EXPECT_TRUE(waitFor([&] { return heard() > 3000; })) << "heard " << heard();
    EXPECT_GT(audio->bytesMoved(), 0);

    audio->setVolume(0.0);
    EXPECT_TRUE(waitFor([&] { return heard() < 50; })) << "heard " << heard();
    audio->stop();
}
