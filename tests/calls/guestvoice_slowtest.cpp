// The guest's voice from headless Chromium (a 440 Hz file as the fake
// microphone) through `calls listen --voice-sink` into a PulseAudio null sink
// of the test's own, recorded with parec: 440 Hz at a 48 kHz context and with
// the 48 kHz context refused (the page runs at 44.1 kHz and resamples); and the
// return tone the page plays. Also
// the player's buffer: with about 20 ms Qt's PulseAudio sink stayed silent.
#include "audio/PulseServer.h"
#include "support/Probe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace zevor;

namespace {

constexpr char kPython[] = "/usr/bin/python3";

// Waits for a line of `p` that `match` accepts.
bool lineFrom(QProcess& p, const std::function<bool(const QString&)>& match, QString* all, int ms = 60000) {
    bool found = false;
    test::waitFor([&] {
        p.waitForReadyRead(10);
        while (!found && p.canReadLine()) {
            const QString l = QString::fromUtf8(p.readLine()).trimmed();
            *all += l + QLatin1Char('\n');
            found = match(l);
        }
        return found;
    }, ms);
    return found;
}

QJsonObject object(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

struct Tone {
    double rms = 0;
    double hz = 0;
};

// Three seconds from `sink`'s monitor; the last two are measured. The pitch is
// the median period between rising zero crossings: a gap of silence (a
// player's underrun on a loaded machine) does not move it.
Tone recordedTone(const QString& sink, const QString& raw) {
    QProcess parec;
    parec.start(QStringLiteral("parec"), {"--device=" + sink + ".monitor", "--format=s16le", "--rate=48000", "--channels=1",
                                          "--raw", raw});
    if (!parec.waitForStarted(10000)) return {};
    test::waitFor([&] { return QFileInfo(raw).size() >= 3 * 48000 * 2; }, 60000);
    parec.terminate();
    parec.waitForFinished(5000);
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 3 * 48000 * 2) return {};
    std::vector<int16_t> s(2 * 48000);
    std::memcpy(s.data(), bytes.constData() + bytes.size() - s.size() * 2, s.size() * 2);
    double energy = 0;
    std::vector<int> periods;
    int last = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        energy += double(s[i]) * s[i];
        if (i > 0 && s[i - 1] < 0 && s[i] >= 0) {
            if (last >= 0) periods.push_back(int(i) - last);
            last = int(i);
        }
    }
    Tone t;
    t.rms = std::sqrt(energy / double(s.size())) / 32768.0;
    if (periods.size() <= 100) return t;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    t.hz = 48000.0 / periods[periods.size() / 2];
    return t;
}

// One tone of `seconds` at `hz` as a 48 kHz mono WAV; false when sox cannot make it.
bool makeTone(const QString& wav, int seconds, int hz) {
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "1", "-b", "16", wav, "synth", QString::number(seconds),
                                      "sine", QString::number(hz), "vol", "0.5"});
    return sox.waitForFinished(30000) && sox.exitCode() == 0;
}

// `calls listen` with `listenArgs` and a guest in headless Chromium on its first link, joined.
struct GuestCall {
    enum class Joined { yes, skipped, failed };

    Joined join(const QStringList& listenArgs, const QStringList& pageArgs) {
        listen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        listen.start(test::probePath(), QStringList{"calls", "listen", "--port", "0", "--bind", "127.0.0.1"} + listenArgs +
                                            QStringList{"--script", "-"});
        if (!listen.waitForStarted() ||
            !lineFrom(listen, [](const QString& l) { return l.contains(QLatin1String("/1?k=")); }, &listenOut))
            return Joined::failed;
        const QString link = listenOut.trimmed().section(QLatin1Char('\n'), -1);
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start(QString::fromLatin1(kPython),
                      QStringList{ZEVOR_SOURCE_DIR "/tests/calls/guest_browser.py", link, QStringLiteral("Carla"), "120"} +
                          pageArgs);
        if (!browser.waitForStarted() || !lineFrom(browser, [](const QString& l) {
                const auto o = object(l);
                return o.contains(QLatin1String("title")) || o.contains(QLatin1String("skip"));
            }, &pageOut, 90000))
            return Joined::failed;
        const auto first = object(pageOut.trimmed().section(QLatin1Char('\n'), -1));
        if (first.contains(QLatin1String("skip"))) {
            skip = first[QLatin1String("skip")].toString();
            return Joined::skipped;
        }
        browser.write("go\n");
        return lineFrom(browser, [](const QString& l) {
            return object(l)[QLatin1String("status")] == QLatin1String("Collegato alla zided");
        }, &pageOut) ? Joined::yes : Joined::failed;
    }
    ~GuestCall() {
        if (browser.state() != QProcess::NotRunning) {
            browser.terminate();
            if (!browser.waitForFinished(20000)) browser.kill();
        }
        if (listen.state() != QProcess::NotRunning) {
            listen.closeWriteChannel();
            if (!listen.waitForFinished(20000)) listen.kill();
            listen.waitForFinished(5000);
        }
    }

    QProcess listen, browser;
    QString listenOut, pageOut, skip;
};

class GuestVoice : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(GuestVoice, ReachesTheSinkAt440Hz) {
    const bool rate48 = GetParam();
    if (!QFile::exists(QString::fromLatin1(kPython))) GTEST_SKIP() << "/usr/bin/python3 missing";
    test::PulseServer pulse;
    if (!pulse.ready()) GTEST_SKIP() << "pulseaudio cannot start: " << qPrintable(pulse.log());
    ASSERT_FALSE(pulse.addDevice(QStringLiteral("voce")).isEmpty());
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("la.wav"));
    if (!makeTone(wav, 4, 440)) GTEST_SKIP() << "sox cannot make the tone";

    GuestCall call;
    QStringList page{"--audio", wav};
    if (!rate48) page << QStringLiteral("--no-48k");
    const auto joined = call.join({"--voice-sink", "voce"}, page);
    if (joined == GuestCall::Joined::skipped) GTEST_SKIP() << qPrintable(call.skip);
    ASSERT_EQ(joined, GuestCall::Joined::yes) << qPrintable(call.listenOut + call.pageOut);
    EXPECT_TRUE(call.pageOut.contains(rate48 ? QLatin1String(R"("rate": 48000)") : QLatin1String(R"("rate": 44100)")))
        << qPrintable(call.pageOut);

    const Tone tone = recordedTone(QStringLiteral("voce"), dir.filePath(QStringLiteral("voce.raw")));
    EXPECT_GT(tone.rms, 0.02) << qPrintable(call.pageOut);
    EXPECT_NEAR(tone.hz, 440.0, 8.0) << "rms " << tone.rms;
}

INSTANTIATE_TEST_SUITE_P(Rates, GuestVoice, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("At48k") : std::string("At44k"); });

// The return audio: a 660 Hz tone played into an input of the test's PulseAudio
// goes through `calls listen --return-audio` to the page, which plays it on the
// browser's output (the server's default sink), recorded with parec.
TEST(GuestReturnTone, ThePagePlaysTheReturnInputAt660Hz) {
    if (!QFile::exists(QString::fromLatin1(kPython))) GTEST_SKIP() << "/usr/bin/python3 missing";
    test::PulseServer pulse;
    if (!pulse.ready()) GTEST_SKIP() << "pulseaudio cannot start: " << qPrintable(pulse.log());
    ASSERT_FALSE(pulse.addDevice(QStringLiteral("ritorno")).isEmpty());
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("mi.wav"));
    if (!makeTone(wav, 60, 660)) GTEST_SKIP() << "sox cannot make the tone";
    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=ritorno"), wav});
    ASSERT_TRUE(paplay.waitForStarted(10000));

    GuestCall call;
    const auto joined = call.join({"--return-audio", test::PulseServer::input(QStringLiteral("ritorno"))}, {});
    if (joined == GuestCall::Joined::skipped) {
        paplay.kill();
        paplay.waitForFinished();
        GTEST_SKIP() << qPrintable(call.skip);
    }
    ASSERT_EQ(joined, GuestCall::Joined::yes) << qPrintable(call.listenOut + call.pageOut);

    const Tone tone = recordedTone(pulse.sink(), dir.filePath(QStringLiteral("pagina.raw")));
    EXPECT_GT(tone.rms, 0.02) << qPrintable(call.pageOut);
    EXPECT_NEAR(tone.hz, 660.0, 12.0) << "rms " << tone.rms;
    paplay.kill();
    paplay.waitForFinished(5000);
}
