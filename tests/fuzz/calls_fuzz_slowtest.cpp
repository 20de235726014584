#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

// Builds and runs the fuzzers of the guest connection (the request head and its
// routes; the frame parser and the dispatch with broadcasts in between; the
// picture decoders) for a
// bounded time each; any crash, hang or sanitizer report fails the run.
TEST(CallsFuzz, HeadAndFramesSurviveArbitraryInput) {
    if (QProcess::execute("sh", {"-c", "command -v clang++-14 || command -v clang++"}) != 0)
        GTEST_SKIP() << "clang is not installed";
    for (const char* target : {"callhead", "callframes", "callmedia"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("bash", {ZEVOR_SOURCE_DIR "/tests/fuzz/run_fuzz.sh", qEnvironmentVariable("ZEVOR_FUZZ_SECONDS", "30"),
                         QCoreApplication::applicationDirPath() + "/calls-fuzz", target});
        ASSERT_TRUE(p.waitForStarted());
        p.waitForFinished(-1);
        const QByteArray log = p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << target;
        EXPECT_EQ(p.exitCode(), 0) << target << ": " << log.right(6000).toStdString();
    }
}
