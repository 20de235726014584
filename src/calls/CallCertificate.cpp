/*
 * Supplies the RSA certificate and key used for calls, made with the openssl tool when the files
 * are absent and then kept in the support folder. identity() is the way in: it returns the cached
 * pair, or prepares the files and has load() parse and check them. It holds the mutex throughout,
 * so the private steps must not lock it again. A failure leaves its text in error_.
 */
#include "calls/CallCertificate.h"

#include "calls/CallKeys.h"
#include "calls/Texts.h"
#include "platform/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace zevor::calls {

namespace {

constexpr auto kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kKeyMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

std::unique_ptr<X509, X509Free> parseCertificate(const QByteArray& der) {
    // d2i_X509 advances the pointer it is given, so it gets a local one. Unreadable data gives
    // null.
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, long(der.size())));
}

}  // namespace

CallCertificate::CallCertificate(const AppPaths& paths)
    : CallCertificate(paths.supportFolder(), Options{QStringLiteral("/usr/bin/openssl"), [] { return localIPv4Addresses(); }}) {}

CallCertificate::CallCertificate(QString supportFolder, Options options)
    : folder_(std::move(supportFolder) + QStringLiteral("/Chiamate")), options_(std::move(options)) {}

QString CallCertificate::lastError() const {
    std::lock_guard g(mutex_);
    return error_;
}

int CallCertificate::toolRuns() const {
    std::lock_guard g(mutex_);
    return runs_;
}

// Only a success is cached, so a call after a failure tries again. If either file is missing both
// are made anew, since a key and a certificate from different runs wouldn't match.
std::optional<CallIdentity> CallCertificate::identity() {
    std::lock_guard g(mutex_);
    if (cached_) return cached_;
    error_.clear();
    if (QFile::exists(certificatePath()) && QFile::exists(keyPath())) protectKey();
    else generate();
    cached_ = load();
    if (cached_) error_.clear();
    return cached_;
}

void CallCertificate::generate() {
    // Private from the start: the key's PEM lives here until the third run ends.
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, kFolderMode);
    QStringList names;
    // Skips duplicates and the loopback address, which is then added last; it thus appears exactly
    // once, even when no other address is found.
    for (const QString& a : options_.addresses ? options_.addresses() : QStringList())
        if (a != QLatin1String("127.0.0.1") && !names.contains(a)) names << a;
    names << QStringLiteral("127.0.0.1");
    QString san = QStringLiteral("subjectAltName=");
    for (qsizetype i = 0; i < names.size(); ++i) san += (i ? QStringLiteral(",IP:") : QStringLiteral("IP:")) + names[i];

    const QStringList runs[] = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "chiave.pem", "-out", "certificato.pem", "-days",
         "3650", "-subj", "/CN=Dorbel/O=Dorbel chiamate", "-addext", san},
        {"x509", "-in", "certificato.pem", "-outform", "DER", "-out", "certificato.der"},
        {"rsa", "-in", "chiave.pem", "-outform", "DER", "-out", "chiave.der"},
    };
    // The order is fixed: the second and third runs convert the PEM files written by the first. A
    // run that starts but fails is not noticed here; load() then reports what is absent or
    // unreadable.
    for (const QStringList& args : runs) {
        QProcess p;
        p.setWorkingDirectory(folder_);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(options_.openssl, args);
        ++runs_;
        if (!p.waitForStarted()) {
            error_ = QString::fromUtf8(texts::kOpensslMissing);
            return;
        }
        // Waits without a time limit, because the next run reads this one's output.
        p.waitForFinished(-1);
    }
    QFile::remove(folder_ + QStringLiteral("/chiave.pem"));
    protectKey();
}

void CallCertificate::protectKey() {
    QFile::setPermissions(folder_, kFolderMode);
    QFile::setPermissions(keyPath(), kKeyMode);
}

std::optional<CallIdentity> CallCertificate::load() {
    const auto certDer = readAll(certificatePath());
    const auto keyDer = readAll(keyPath());
    if (!certDer || !keyDer) {
        // Keeps a more precise error already set by generate(), such as the tool not starting.
        if (error_.isEmpty()) error_ = QString::fromUtf8(texts::kCertificateFailed);
        return std::nullopt;
    }
    auto x509 = parseCertificate(*certDer);
    // PKCS #1 or PKCS #8: OpenSSL 3 writes the latter for "rsa -outform DER".
    const auto* kp = reinterpret_cast<const unsigned char*>(keyDer->constData());
    std::unique_ptr<EVP_PKEY, KeyFree> pkey(d2i_AutoPrivateKey(nullptr, &kp, long(keyDer->size())));
    if (!x509 || !pkey) {
        error_ = QString::fromUtf8(texts::kCertificateUnreadable);
        return std::nullopt;
    }
    if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
        error_ = QString::fromUtf8(texts::kCertificateNotRSA);
        return std::nullopt;
    }
    // A foreign key would fail every handshake while the listener looks ready.
    if (X509_check_private_key(x509.get(), pkey.get()) != 1) {
        error_ = QString::fromUtf8(texts::kCertificateMismatch);
        return std::nullopt;
    }
    // Handed to Qt as PEM (PKCS #8), the form its OpenSSL backend reads whatever wrote the DER.
    BIO* bio = BIO_new(BIO_s_secmem());
    if (!bio || PEM_write_bio_PrivateKey(bio, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        error_ = QString::fromUtf8(texts::kCertificateUnreadable);
        return std::nullopt;
    }
    char* pem = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed.
    const long n = BIO_get_mem_data(bio, &pem);
    QByteArray text(pem, int(n));
    BIO_free(bio);
    CallIdentity id{QSslCertificate(*certDer, QSsl::Der), QSslKey(text, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey)};
    // Overwritten only after QSslKey has parsed it.
    text.fill('\0');
    if (id.certificate.isNull() || id.key.isNull()) {
        error_ = QString::fromUtf8(texts::kCertificateUnreadable);
        return std::nullopt;
    }
    return id;
}

// Hashes the DER form of the public key alone, so a new certificate for the same key keeps its
// pin. The result is 44 Base64 characters, or empty if the certificate can't be parsed.
QByteArray CallCertificate::publicKeyPin(const QSslCertificate& certificate) {
    auto x509 = parseCertificate(certificate.toDer());
    if (!x509) return {};
    unsigned char* spki = nullptr;
    const int n = i2d_PUBKEY(X509_get0_pubkey(x509.get()), &spki);
    if (n <= 0) return {};
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(spki), n), QCryptographicHash::Sha256);
    // i2d_PUBKEY allocated this buffer because it was given a null pointer, so it is released
    // here, after hashing.
    OPENSSL_free(spki);
    return digest.toBase64();
}

}  // namespace zevor::calls
