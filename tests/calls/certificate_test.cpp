// The HTTPS identity made and loaded with the real /usr/bin/openssl.
#include "calls/CallCertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor;
using namespace zevor::calls;

namespace {

int mode(const QString& path) {
    struct stat st {};
    // The -1 for a missing file equals no permission value, so the comparisons fail instead of
    // passing by chance.
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs in dir, so the callers can use bare file names. The exit code is not returned; callers look
// at the output or at the files made.
QByteArray openssl(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("/usr/bin/openssl", args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

CallCertificate::Options options(QStringList addresses = {"192.168.1.20"}) {
    // The list is captured by value because the function is called after options() has returned.
    return {QStringLiteral("/usr/bin/openssl"), [addresses] { return addresses; }};
}

}  // namespace

// Each CallCertificate object here starts with nothing cached and its own tool count, so a new
// object on the same directory stands for a new run of the application.
TEST(CallCertificate, FirstStartMakesAPrivateIdentityAndLaterStartsReuseIt) {
    QTemporaryDir dir;
    CallCertificate first(dir.path(), options());
    const auto id = first.identity();
    ASSERT_TRUE(id) << first.lastError().toStdString();
    const QString folder = dir.path() + "/Chiamate";
    EXPECT_EQ(first.toolRuns(), 3);
    // The key remains only in DER form, while the certificate also stays as PEM, which the openssl
    // commands below read.
    EXPECT_FALSE(QFile::exists(folder + "/chiave.pem"));
    EXPECT_TRUE(QFile::exists(folder + "/certificato.pem"));
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(folder + "/chiave.der"), 0600);
    EXPECT_EQ(id->key.algorithm(), QSsl::Rsa);
    EXPECT_EQ(id->key.length(), 2048);
    EXPECT_EQ(id->certificate.subjectInfo(QSslCertificate::CommonName), QStringList{"Dorbel"});
    EXPECT_EQ(id->certificate.subjectInfo(QSslCertificate::Organization), QStringList{"Dorbel chiamate"});
    const qint64 days = QDateTime::currentDateTimeUtc().daysTo(id->certificate.expiryDate());
    // daysTo counts midnights, so a certificate made today for 3650 days gives 3650, or 3649 if
    // midnight UTC passes between its making and this line.
    EXPECT_GE(days, 3649);
    EXPECT_LE(days, 3650);
    // Phones refuse a server certificate without a subjectAltName.
    const QByteArray san = openssl({"x509", "-in", "certificato.pem", "-noout", "-ext", "subjectAltName"}, folder);
    // Only the first address comes from options(); the loopback one is added by the class.
    EXPECT_TRUE(san.contains("IP Address:192.168.1.20, IP Address:127.0.0.1")) << san.toStdString();
    const QByteArray pin = openssl({"x509", "-in", "certificato.pem", "-noout", "-pubkey"}, folder);
    QProcess p;
    // Computes the pin independently: the public key as DER, its SHA-256 digest, then base64.
    p.start("sh", {"-c", "openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64"});
    p.write(pin);
    // Without the end of input the first openssl would go on waiting for more of the key.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    EXPECT_EQ(CallCertificate::publicKeyPin(id->certificate), p.readAllStandardOutput().trimmed());

    // Cached: the same identity without touching the files again.
    EXPECT_EQ(first.identity()->certificate, id->certificate);

    // The next run: no tool, the same certificate, permissions set again.
    QFile::setPermissions(folder + "/chiave.der", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    CallCertificate second(dir.path(), options());
    const auto again = second.identity();
    ASSERT_TRUE(again);
    EXPECT_EQ(second.toolRuns(), 0);
    EXPECT_EQ(again->certificate, id->certificate);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(folder + "/chiave.der"), 0600);

    // A lost key: a new key and a new certificate.
    QFile::remove(folder + "/chiave.der");
    // The old certificate is still on disk, but without its key it cannot serve, so the full set
    // of three tool runs happens again.
    CallCertificate third(dir.path(), options());
    const auto renewed = third.identity();
    ASSERT_TRUE(renewed);
    EXPECT_EQ(third.toolRuns(), 3);
    EXPECT_NE(renewed->certificate, id->certificate);
}

TEST(CallCertificate, UnusableFilesGiveNoIdentityAndAreNotReplaced) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Chiamate";
    // A key as OpenSSL 1 wrote it (PKCS #1) loads as well as OpenSSL 3's PKCS #8.
    {
        CallCertificate made(dir.path(), options());
        ASSERT_TRUE(made.identity());
        openssl({"rsa", "-inform", "DER", "-in", "chiave.der", "-traditional", "-outform", "DER", "-out", "pkcs1.der"}, folder);
        // QFile::rename does not overwrite an existing file, so the old key must go first; the
        // same holds for QFile::copy below.
        QFile::remove(folder + "/chiave.der");
        QFile::rename(folder + "/pkcs1.der", folder + "/chiave.der");
        CallCertificate pkcs1(dir.path(), options());
        EXPECT_TRUE(pkcs1.identity()) << pkcs1.lastError().toStdString();
        EXPECT_EQ(pkcs1.toolRuns(), 0);
    }
    // Saved while the files are still good, so a later case can undo the damage of an earlier one.
    const QByteArray goodCert = [&] {
        QFile f(folder + "/certificato.der");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + "/" + name);
        // ASSERT_TRUE leaves only this lambda, not the test; it compiles here because the lambda
        // returns void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    QTemporaryDir other;
    // The order matters, as the cases share one folder: the first cuts the certificate, the second
    // restores it and replaces the key, and the third relies on that restored certificate.
    const Case cases[] = {
        {"damaged certificate", [&] { put("certificato.der", goodCert.left(100)); }},
        {"EC key", [&] {
             put("certificato.der", goodCert);
             openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-outform", "DER", "-out", "chiave.der"}, folder);
         }},
        {"key of another certificate", [&] {
             // The foreign key loads with its own certificate, so only the mismatch can make the
             // load fail.
             CallCertificate foreign(other.path(), options());
             ASSERT_TRUE(foreign.identity());
             QFile::remove(folder + "/chiave.der");
             QFile::copy(other.path() + "/Chiamate/chiave.der", folder + "/chiave.der");
         }},
    };
    for (const auto& c : cases) {
        c.spoil();
        CallCertificate load(dir.path(), options());
        EXPECT_FALSE(load.identity()) << c.what;
        EXPECT_FALSE(load.lastError().isEmpty()) << c.what;
        // Zero runs shows that spoiled files are left alone, unlike the missing key above, which
        // leads to a new identity.
        EXPECT_EQ(load.toolRuns(), 0) << c.what;
        EXPECT_FALSE(load.identity()) << c.what;  // nothing cached, tried again
    }
}

TEST(CallCertificate, WithoutTheToolNothingIsMade) {
    QTemporaryDir dir;
    // The path lies in the fresh temporary directory, where no such program exists.
    CallCertificate none(dir.path(), {dir.path() + "/no-openssl", {}});
    EXPECT_FALSE(none.identity());
    EXPECT_EQ(none.toolRuns(), 1);  // the first run could not start: the rest are skipped
    EXPECT_FALSE(none.lastError().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + "/Chiamate/certificato.der"));
    EXPECT_FALSE(none.identity());
    EXPECT_EQ(none.toolRuns(), 2);  // tried again at the next load
}
