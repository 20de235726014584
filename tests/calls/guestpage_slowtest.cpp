// The guest page in headless Chromium (fake camera and microphone) against the
// call server of `zevor-probe run --real --calls PORT`: the guest joins through
// the server's link, sees "IN ONDA" when its source goes on air, sends the
// camera's colour to the slot (H.264, and JPEG with a 44.1 kHz context), and ends with the operator's reason on "calls close"; a
// link made stale by a new code stops the page instead of retrying.
#include "model/ShowFile.h"
#include "support/Probe.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zevor;

namespace {

constexpr char kPython[] = "/usr/bin/python3";

// Listening on port 0 makes the system pick a port that is free now. The socket closes when the
// function returns, which leaves the number for the probe to bind.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Runs the event loop in steps of at most 50 ms until `done` holds or the time is up. `done` is
// called once more for the result, so it runs again after it has already succeeded and must give
// the same answer then.
bool spin(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// Reads a process's standard output line by line while waiting.
class Lines {
public:
    // Keeps only a reference, so the process must outlive this object.
    explicit Lines(QProcess& p) : p_(p) {}
    // Waits for a line that `match` accepts; every line read is kept.
    bool waitFor(const std::function<bool(const QString&)>& match, int ms = 60000) {
        bool found = false;
        spin([&] {
            // `spin` asks again after a success; without this return the extra call would read on
            // past the matching line and could replace `last`.
            if (found) return true;
            // Blocks for at most 20 ms, so the deadline of `spin` is still checked between reads.
            p_.waitForReadyRead(20);
            // Half a line stays in the process's buffer until its newline arrives, so `match` sees
            // whole lines.
            while (p_.canReadLine()) {
                const QString l = QString::fromUtf8(p_.readLine()).trimmed();
                seen.push_back(l);
                if (match(l)) {
                    last = l;
                    found = true;
                    // Stops at the first match and leaves later lines unread. The next wait starts
                    // right after this one, which is why the tests must wait for events in the
                    // order they are printed.
                    return true;
                }
            }
            return false;
        }, ms);
        return found;
    }
    // Holds the lines that did not match too; they serve the failure messages and checks on what
    // must not have been printed.
    std::vector<QString> seen;
    // Set on a match only: after a timeout it still holds the line of the previous successful
    // wait.
    QString last;

private:
    QProcess& p_;
};

// A line that is not a JSON object gives an empty object, so lookups in it find nothing and
// matchers pass over it without an error.
QJsonObject pageState(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

QString joined(const std::vector<QString>& lines) {
    QString all;
    for (const auto& l : lines) all += l + QLatin1Char('\n');
    return all;
}

struct PagePath {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool encoder;  // false: VideoEncoder removed, the JPEG path
    bool rate48;   // false: a 48 kHz audio context is refused, the page runs at 44.1 kHz
};

// Owns the two child processes of a test: `run` is driven by commands on its standard input,
// `browser` by the script's words, and each is read through its own `Lines`. SetUp ends with the
// guest link in hand; the page is opened by the test itself, because the options differ.
class GuestPageInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QString::fromLatin1(kPython))) GTEST_SKIP() << "/usr/bin/python3 missing";
        // A show with a single live cue, number 1, fed by `call:1`. The test later puts the guest
        // on air by going to that number.
        ShowFile show;
        show.name = QStringLiteral("ospiti");
        Cue cue;
        cue.number = QStringLiteral("1");
        cue.kind = CueKind::live;
        cue.liveSourceID = QStringLiteral("call:1");
        show.cues = {cue};
        showPath = dir.filePath(QStringLiteral("ospiti.json"));
        // `write` gives a value that tests false on success.
        ASSERT_FALSE(show.write(showPath));
        port = freePort();
        // Errors go straight to the test's own error output, which keeps standard output for the
        // lines that `runOut` reads.
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(test::probePath(), {"run", "--real", "--calls", QString::number(port), showPath, "-"});
        ASSERT_TRUE(run.waitForStarted());
        // The calls are switched on first, with a wait before the link is asked for.
        line("calls on");
        line("wait 1");
        line("calls link 1");
        ASSERT_TRUE(runOut.waitFor([](const QString& l) { return l.startsWith(QLatin1String("https://")); }))
            << qPrintable(joined(runOut.seen)) << run.state();
        // Copied because `runOut.last` moves on with the next successful wait; the stale link test
        // compares the new link with this one.
        link = runOut.last;
    }
    // Also runs after a skip or a failed assertion in SetUp, hence the state checks before
    // touching either process. The browser goes first, while its server is still up.
    void TearDown() override {
        if (browser.state() != QProcess::NotRunning) {
            browser.terminate();
            if (!browser.waitForFinished(20000)) browser.kill();
        }
        if (run.state() != QProcess::NotRunning) {
            // The end of its input lets the probe finish by itself; it is killed only if that
            // takes more than 30 s.
            run.closeWriteChannel();
            if (!run.waitForFinished(30000)) run.kill();
        }
    }
    void line(const QByteArray& l) { run.write(l + "\n"); }

    // Starts the browser on the link; false (and a skip) when Chromium cannot start here.
    bool openPage(const QStringList& options = {}) {
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start(QString::fromLatin1(kPython),
                      QStringList{ZEVOR_SOURCE_DIR "/tests/calls/guest_browser.py", link, QStringLiteral("Anna"), "120"} +
                          options);
        if (!browser.waitForStarted()) return false;
        // A skip line satisfies the wait too, so true does not yet mean that a page is open: the
        // caller must look for "skip" in `pageOut.last` before going on.
        return pageOut.waitFor([](const QString& l) {
            const auto o = pageState(l);
            return o.contains(QLatin1String("title")) || o.contains(QLatin1String("skip"));
        }, 90000);
    }
    // Reads only lines not yet consumed, so a state the page reported before the previous match
    // cannot satisfy it.
    bool pageSays(const std::function<bool(const QJsonObject&)>& match, int ms = 60000) {
        return pageOut.waitFor([&](const QString& l) { return match(pageState(l)); }, ms);
    }

    // Declared before the processes and therefore destroyed after them: the show and the camera
    // file exist as long as a process may read them.
    QTemporaryDir dir;
    QString showPath;
    quint16 port = 0;
    QProcess run;
    QProcess browser;
    // The readers refer to `run` and `browser`, so they have to be declared after them.
    Lines runOut{run};
    Lines pageOut{browser};
    QString link;
};

}  // namespace

class GuestPagePaths : public GuestPageInBrowser, public ::testing::WithParamInterface<PagePath> {};

// Follows one call from loading the page to the operator's closing, checking the page's own
// reports on the way and the probe's dump at the end. The parameter picks the picture path and the
// audio rate; the expected behaviour is otherwise the same.
TEST_P(GuestPagePaths, JoinsGoesOnAirSendsTheCamerasColourAndEndsWithTheOperatorsReason) {
    // A red fake camera, so the slot's picture shows whether the guest's pixels arrived.
    const QString video = dir.filePath(QStringLiteral("red.y4m"));
    QProcess ffmpeg;
    // One second at 30 frames per second, 30 frames in all. The colour is the one that `camera` is
    // compared with below, so change both together.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xE01818:s=320x240:r=30",
                                            "-t", "1", "-pix_fmt", "yuv420p", video});
    // A missing ffmpeg also makes the wait return false, so the test is skipped and not failed.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) GTEST_SKIP() << "ffmpeg cannot make the camera file";
    QStringList options{QStringLiteral("--video"), video};
    if (!GetParam().encoder) options << QStringLiteral("--no-encoder");
    if (!GetParam().rate48) options << QStringLiteral("--no-48k");
    ASSERT_TRUE(openPage(options)) << qPrintable(joined(pageOut.seen));
    const auto first = pageState(pageOut.last);
    if (first.contains(QLatin1String("skip"))) GTEST_SKIP() << qPrintable(first[QLatin1String("skip")].toString());
    EXPECT_EQ(first[QLatin1String("title")].toString(), QStringLiteral("KIVO Zevor · Chiamata 1"));
    // The script holds the page at this point until it is told to join.
    browser.write("go\n");

    ASSERT_TRUE(pageSays([](const QJsonObject& o) { return o[QLatin1String("status")] == QLatin1String("Collegato alla zided"); }))
        << qPrintable(joined(pageOut.seen));
    // These four checks read the very line that matched, so they describe the page at one moment.
    // No cue has been taken yet, so the tally still shows waiting.
    EXPECT_EQ(pageState(pageOut.last)[QLatin1String("tally")], QLatin1String("IN ATTESA"));
    EXPECT_TRUE(pageState(pageOut.last)[QLatin1String("call")].toBool());
    EXPECT_EQ(pageState(pageOut.last)[QLatin1String("h264")].toBool(), GetParam().encoder);
    EXPECT_EQ(pageState(pageOut.last)[QLatin1String("rate")].toInt(), GetParam().rate48 ? 48000 : 44100);

    line("wait 1");
    // Takes cue 1, whose source is slot 1 of the calls.
    line(R"({"action":"goNumber","text":"1"})");
    line("wait 1");
    // Label and flag must agree in the same report; two lines with one each would not do.
    ASSERT_TRUE(pageSays([](const QJsonObject& o) {
        return o[QLatin1String("tally")] == QLatin1String("IN ONDA") && o[QLatin1String("on")].toBool();
    })) << qPrintable(joined(pageOut.seen));

    line("wait 3");
    // The dump has to come before the close, since the slot is expected to be connected and on air
    // in it.
    line("dump");
    line("calls close 1");
    ASSERT_TRUE(pageSays([](const QJsonObject& o) {
        return o[QLatin1String("status")] == QLatin1String("La zided ha chiuso la chiamata.");
    })) << qPrintable(joined(pageOut.seen));
    EXPECT_EQ(pageState(pageOut.last)[QLatin1String("tally")], QLatin1String("FUORI"));
    EXPECT_FALSE(pageState(pageOut.last)[QLatin1String("on")].toBool());

    run.closeWriteChannel();
    // Only after the probe has ended is its output complete enough to be searched for the dump.
    ASSERT_TRUE(run.waitForFinished(60000));
    // `runOut` stopped reading at the link, so the dump is still in the process's buffer. Putting
    // the lines already read in front of the rest restores the whole output.
    const auto dumps = test::probeDumps(joined(runOut.seen) + QString::fromUtf8(run.readAllStandardOutput()));
    ASSERT_EQ(dumps.size(), 1u);
    // The list counts from 0, the calls from 1: this is call 1.
    const auto& slot = dumps[0]["calls"]["slots"][0];
    EXPECT_TRUE(slot["connected"].get<bool>());
    EXPECT_EQ(slot["guestName"], "Anna");
    EXPECT_TRUE(slot["onAir"].get<bool>());
    ASSERT_TRUE(slot["picture"].is_object()) << slot.dump();
    // The camera file is 320x240, yet the slot's picture is expected at 1280x720.
    EXPECT_EQ(slot["picture"]["width"], 1280);
    EXPECT_EQ(slot["picture"]["height"], 720);
    // The camera's own colour on both paths (the H.264 one in the matrix the browser names).
    const QColor centre(QString::fromStdString(slot["picture"]["centre"].get<std::string>()));
    const QColor camera(0xe0, 0x18, 0x18);
    // Lossy coding and colour conversion shift the values a little, so the worst channel may be
    // off by up to 9. A centre of #DC1C1A differs by 4, 4 and 2, and passes with 4.
    EXPECT_LT(std::max({std::abs(centre.red() - camera.red()), std::abs(centre.green() - camera.green()),
                        std::abs(centre.blue() - camera.blue())}),
              10)
        << slot.dump();
}

// Two runs cover both values of each switch: H.264 with 48 kHz, and JPEG with 44.1 kHz. Mixed
// pairs are not run.
INSTANTIATE_TEST_SUITE_P(Paths, GuestPagePaths,
                         ::testing::Values(PagePath{"H264", true, true}, PagePath{"JpegAt44k", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuestPageInBrowser, AStaleLinkStopsThePageInsteadOfRetrying) {
    ASSERT_TRUE(openPage()) << qPrintable(joined(pageOut.seen));
    const auto first = pageState(pageOut.last);
    if (first.contains(QLatin1String("skip"))) GTEST_SKIP() << qPrintable(first[QLatin1String("skip")].toString());
    // A new code between loading the page and pressing "Entra": its key is refused.
    line("calls newcode");
    line("wait 1");
    line("calls link 1");
    // The comparison with the old link proves that the new code is in force before the page tries
    // to join.
    ASSERT_TRUE(runOut.waitFor([&](const QString& l) { return l.startsWith(QLatin1String("https://")) && l != link; }));
    browser.write("go\n");
    ASSERT_TRUE(pageSays([](const QJsonObject& o) {
        return o[QLatin1String("status")] ==
               QLatin1String("Link non valido: chiedi alla zided il link aggiornato della chiamata.");
    })) << qPrintable(joined(pageOut.seen));
    EXPECT_EQ(pageState(pageOut.last)[QLatin1String("tally")], QLatin1String("FUORI"));
    // The wait above stops at the refusal, so a retry reported before it would go unnoticed; the
    // lines kept in `seen` are searched for one.
    for (const auto& l : pageOut.seen)
        EXPECT_NE(pageState(l)[QLatin1String("status")], QStringLiteral("Collegamento perso: riprovo…")) << qPrintable(l);
}

// Against `calls listen`: a blue return picture is drawn on the page, the voice
// leaves in whole 20 ms messages, the switches keep black pictures and voice
// flowing, and "Esci" leaves the slot.
TEST(GuestPageListen, DrawsTheReturnPictureSendsVoiceKeepsFlowingWhenSwitchedOffAndLeaves) {
    if (!QFile::exists(QString::fromLatin1(kPython))) GTEST_SKIP() << "/usr/bin/python3 missing";
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("blu.jpg"));
    QImage blue(320, 180, QImage::Format_RGB32);
    blue.fill(QColor(20, 30, 230));
    ASSERT_TRUE(blue.save(jpeg, "JPG", 90));
    QProcess listen;
    listen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice to the system; the link the probe prints is the way to learn the
    // address.
    listen.start(test::probePath(), {"calls", "listen", "--port", "0", "--bind", "127.0.0.1", "--each",
                                     "--return-picture", jpeg, "--script", "-"});
    ASSERT_TRUE(listen.waitForStarted());
    Lines out(listen);
    ASSERT_TRUE(out.waitFor([](const QString& l) { return l.contains(QLatin1String("/1?k=")); }));
    const QString link = out.last;

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QString::fromLatin1(kPython),
                  {ZEVOR_SOURCE_DIR "/tests/calls/guest_browser.py", link, QStringLiteral("Bea"), "120"});
    ASSERT_TRUE(browser.waitForStarted());
    Lines page(browser);
    ASSERT_TRUE(page.waitFor([](const QString& l) {
        const auto o = pageState(l);
        return o.contains(QLatin1String("title")) || o.contains(QLatin1String("skip"));
    }, 90000)) << qPrintable(joined(page.seen));
    // A skip returns from the test here, so the listener is stopped first; this test has no
    // fixture to do it.
    if (pageState(page.last).contains(QLatin1String("skip"))) {
        listen.kill();
        listen.waitForFinished();
        GTEST_SKIP() << qPrintable(pageState(page.last)[QLatin1String("skip")].toString());
    }
    browser.write("go\n");
    // The picture is filled with #141EE6 and passes through JPEG, so the limits are wide: blue at
    // least 192, red and green below 64. A report without a colour gives an invalid QColor and is
    // passed over.
    EXPECT_TRUE(page.waitFor([](const QString& l) {
        const QColor ret(pageState(l)[QLatin1String("ret")].toString());
        return ret.isValid() && ret.blue() >= 0xc0 && ret.red() < 0x40 && ret.green() < 0x40;
    })) << qPrintable(joined(page.seen));

    // A second of voice: 50 messages, each 960 samples.
    int voice = 0;
    bool whole = true;
    EXPECT_TRUE(out.waitFor([&](const QString& l) {
        const auto o = pageState(l);
        if (o[QLatin1String("event")] == QLatin1String("message") && o[QLatin1String("kind")].toInt() == 2) {
            // 20 ms at 48 kHz are 960 samples, at two bytes each 1920 bytes. One message of
            // another size makes this false for good.
            whole = whole && o[QLatin1String("bytes")].toInt() == 1920;
            ++voice;
        }
        return voice >= 50;
    })) << voice;
    EXPECT_TRUE(whole);
    // The joining was printed before the voice, so the waits have already consumed it and it must
    // be looked for in `seen`.
    EXPECT_TRUE(std::any_of(out.seen.begin(), out.seen.end(), [](const QString& l) {
        return l.contains(QLatin1String(R"("event":"joined")")) && l.contains(QLatin1String(R"("name":"Bea")"));
    }));

    // The camera off still sends pictures, black ones; the microphone off still sends voice.
    browser.write("click cam\nclick mic\n");
    EXPECT_TRUE(out.waitFor([](const QString& l) {
        const auto o = pageState(l);
        return o[QLatin1String("event")] == QLatin1String("picture") && o[QLatin1String("centre")] == QLatin1String("#000000");
    })) << qPrintable(joined(out.seen));
    // Counts afresh: 50 more messages are needed, all printed after the black picture that the
    // wait above stopped at.
    voice = 0;
    EXPECT_TRUE(out.waitFor([&](const QString& l) {
        const auto o = pageState(l);
        if (o[QLatin1String("event")] == QLatin1String("message") && o[QLatin1String("kind")].toInt() == 2) ++voice;
        return voice >= 50;
    })) << voice;

    // "Esci" leaves for good.
    browser.write("click leave\n");
    EXPECT_TRUE(page.waitFor([](const QString& l) {
        return pageState(l)[QLatin1String("status")] ==
               QLatin1String("Sei uscito dalla chiamata. Ricarica la pagina per rientrare.");
    })) << qPrintable(joined(page.seen));
    EXPECT_EQ(pageState(page.last)[QLatin1String("tally")], QLatin1String("FUORI"));
    // The listener must report the departure too, not just the page.
    EXPECT_TRUE(out.waitFor([](const QString& l) { return l.contains(QLatin1String(R"("event":"left")")); }));

    browser.terminate();
    if (!browser.waitForFinished(20000)) browser.kill();
    // The listener takes its script from standard input, so closing it is the request to end.
    listen.closeWriteChannel();
    if (!listen.waitForFinished(20000)) listen.kill();
    listen.waitForFinished(5000);
}
