// The scan service advertised through a real Avahi daemon, in a private network namespace with
// only lo and a system bus of its own: avahi-browse lists it with its name and port, and no more
// once the service is off.
#include "PrivateAvahi.h"
#include "remote/Wait.h"
#include "scan/ScanServer.h"
#include "support/Probe.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>

using zevor::test::waitUntil;

namespace {

// avahi-browse -p writes bytes outside letters and digits as \DDD (decimal).
QString unescape(const QString& text) {
    // Collects bytes and decodes them only at the end, because one character can span several
    // escapes: \195\168 is the two UTF-8 bytes of è.
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        // A backslash without three digits after it is copied as it stands.
        if (in[i] == '\\' && i + 3 < in.size() && std::isdigit(uchar(in[i + 1])) && std::isdigit(uchar(in[i + 2])) &&
            std::isdigit(uchar(in[i + 3]))) {
            // \032 becomes byte 32, a space; the loop's own step then passes the fourth character
            // of the escape.
            out += char(in.mid(i + 1, 3).toInt());
            i += 3;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

}  // namespace

TEST(ScanAvahi, TheServiceIsListedWithItsNameAndPort) {
    zevor::test::PrivateAvahi avahi;
    if (const QString why = avahi.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();

    QProcess probe;
    probe.setProcessEnvironment(avahi.environment());
    probe.start(zevor::test::probePath(), {"run", "--real", "--scan", "0", "--publish", "new", "-"});
    probe.write("scan on\n");
    QString out;
    const QRegularExpression listening(QStringLiteral("scan: in ascolto 127\\.0\\.0\\.1:(\\d+)"));
    // The output is added up across reads, since the line can arrive in pieces.
    ASSERT_TRUE(waitUntil([&] { return (out += QString::fromUtf8(probe.readAllStandardOutput())).contains(listening); }, 60000))
        << out.toStdString() << probe.readAllStandardError().toStdString();
    const QString port = listening.match(out).captured(1);

    // =;lo;IPv4;NAME;_dorbel-scan._tcp;local;HOST;ADDRESS;PORT;TXT
    QStringList fields;
    // Each try runs a new browse that resolves what it finds and then exits. Only a line starting
    // with "=;" is a resolved service; the port is field 8, so at least nine fields are needed.
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess browse;
            browse.setProcessEnvironment(avahi.environment());
            browse.start("avahi-browse", {"-rpt", "_dorbel-scan._tcp"});
            browse.waitForFinished(30000);
            for (const QString& line : QString::fromUtf8(browse.readAllStandardOutput()).split('\n'))
                if (line.startsWith("=;")) fields = line.split(';');
            return fields.size() >= 9;
        },
        60000))
        << avahi.output().toStdString();
    EXPECT_EQ(fields[1], "lo");
    // The browse output is unescaped first, then compared with the name in its DNS label form.
    EXPECT_EQ(unescape(fields[3]), zevor::devicelink::dnsLabel(zevor::scan::systemScanServiceName()));
    EXPECT_EQ(fields[4], "_dorbel-scan._tcp");
    EXPECT_EQ(fields[8], port);

    // Off withdraws the advert.
    probe.write("scan off\n");
    // The advert may take a moment to go, so this browses again until the service type appears on
    // no line, resolved or not.
    EXPECT_TRUE(waitUntil(
        [&] {
            QProcess browse;
            browse.setProcessEnvironment(avahi.environment());
            browse.start("avahi-browse", {"-rpt", "_dorbel-scan._tcp"});
            browse.waitForFinished(30000);
            return !browse.readAllStandardOutput().contains("_dorbel-scan._tcp");
        },
        60000));
    // The probe has to end by itself, with code 0, once its input closes.
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Adds the last output, so the check for problems covers the whole run.
    out += QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_FALSE(out.contains("scan: problema")) << out.toStdString();
}
