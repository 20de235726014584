// The probe shares a show's program over a private PipeWire daemon with
// another program, which receives the show's picture (needs X and OpenGL:
// runs under xvfb; skipped without the daemon or gst-launch-1.0).
#include "PipeWireRig.h"
#include "support/Probe.h"
#include "support/stage/StageRig.h"

#include "model/ShowFile.h"

#include <QElapsedTimer>

using namespace zevor;
using zevor::media::test::PipeWireRig;

TEST_F(PipeWireRig, TheProbeSharesTheProgramAndTheReceiverIsShown) {
    QTemporaryDir dir;
    ShowFile file;
    file.name = QStringLiteral("Rosso");
    Cue red = zevor::test::StageRig::colour("#FF0000");
    red.number = QStringLiteral("1");
    file.cues.push_back(red);
    ScreenLayout layout;
    layout.canvasWidth = 320;
    layout.canvasHeight = 180;
    file.layout = layout;
    const QString show = dir.path() + "/rosso.json";
    ASSERT_EQ(file.write(show), std::nullopt);
    const QString script = zevor::test::writeTempFile("go.txt", R"({"action":"go"})" "\n");

    // The receiving program waits for the node by name and keeps thirty frames.
    const QString raw = dir.path() + "/frames.raw";
    QProcess receiver;
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(gst_, {"-q", "pipewiresrc", "target-object=KIVO Zevor", "num-buffers=30", "!",
                          "video/x-raw,format=BGRA", "!", "filesink", "location=" + raw});
    ASSERT_TRUE(receiver.waitForStarted());
    // A loaded machine can take longer than one run of the share to link the
    // receiver: the share runs again while the receiver still waits for frames.
    zevor::test::ProbeResult share;
    QElapsedTimer t;
    t.start();
    do {
        share = zevor::test::runProbe({"share", show, "--script", script, "--for", "5", "--pipewire"}, {}, 120000);
    } while (share.exitCode == 0 && !receiver.waitForFinished(10000) && t.elapsed() < 180000);
    if (receiver.state() != QProcess::NotRunning) receiver.kill();
    receiver.waitForFinished(5000);
    ASSERT_EQ(share.exitCode, 0) << share.err.toStdString();
    EXPECT_TRUE(share.out.contains("PipeWire «Un'app sta ricevendo»")) << share.out.toStdString();
    EXPECT_TRUE(share.out.contains("Immagine «320 × 180 · PipeWire 60 fps, NDI 30 fps»")) << share.out.toStdString();
    EXPECT_FALSE(share.out.contains("PipeWire: mandati 0,")) << share.out.toStdString();

    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const qsizetype frame = 320 * 180 * 4;
    ASSERT_GE(bytes.size(), frame) << "no whole frame received";
    const QImage got(reinterpret_cast<const uchar*>(bytes.constData()) + (bytes.size() / frame - 1) * frame, 320,
                     180, QImage::Format_ARGB32);
    EXPECT_EQ(got.pixelColor(160, 90), QColor(255, 0, 0));
    EXPECT_EQ(got.pixelColor(10, 10), QColor(255, 0, 0));
}
