/*
 * Produces the random, keyed and stored values that pairing depends on. Random bytes come from the
 * kernel or from a replacement held in a static behind a mutex, and makePIN draws on the same
 * path. A failed draw travels up as an empty optional, so the caller never sees a partly filled
 * buffer.
 */
#include "devicelink/Pairing.h"

#include "model/Json.h"
#include "platform/Settings.h"

#include <QMutex>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <sys/random.h>

namespace zevor::devicelink {

namespace {

QMutex& sourceMutex() {
    static QMutex m;
    return m;
}

std::function<bool(void*, size_t)>& testSource() {
    static std::function<bool(void*, size_t)> f;
    return f;
}

bool systemRandom(void* out, size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < size) {
        // getrandom may deliver fewer bytes than asked, so each pass continues after those already
        // written; an interrupting signal only repeats the call.
        const ssize_t n = getrandom(p + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += size_t(n);
    }
    return true;
}

}  // namespace

namespace ScanPairing {

std::optional<QByteArray> randomData(int n) {
    if (n <= 0) return QByteArray();
    QByteArray out(n, Qt::Uninitialized);
    std::function<bool(void*, size_t)> source;
    {
        // The source is copied under the lock and called after it is released, so a replacement
        // may itself call setRandomSourceForTesting without deadlock.
        QMutexLocker lock(&sourceMutex());
        source = testSource();
    }
    const bool ok = source ? source(out.data(), size_t(n)) : systemRandom(out.data(), size_t(n));
    if (!ok) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return std::nullopt;
    }
    return out;
}

QString proof(QByteArrayView key, QByteArrayView label, const QString& nonce) {
    QByteArray message(label.data(), label.size());
    message.append(':').append(nonce.toUtf8());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.constData()),
         size_t(message.size()), mac, &macLength);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), int(macLength)).toBase64());
}

bool same(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match first.
    if (x.size() != y.size()) return false;
    return CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

std::optional<QString> makePIN() {
    const auto bytes = randomData(4);
    if (!bytes) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->constData());
    const uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    // Bytes 00 00 27 17 give 10007, whose remainder 7 is padded to "0007".
    return QStringLiteral("%1").arg(v % 10000u, 4, 10, QLatin1Char('0'));
}

void setRandomSourceForTesting(std::function<bool(void*, size_t)> fill) {
    QMutexLocker lock(&sourceMutex());
    testSource() = std::move(fill);
}

}  // namespace ScanPairing

QString serverID(SettingsStore& settings) {
    // An empty stored text counts as absent and is replaced.
    if (auto stored = settings.text(QString::fromLatin1(kServerIDSetting)); stored && !stored->isEmpty())
        return *stored;
    const QString id = json::uuidText(QUuid::createUuid());
    settings.setValue(QString::fromLatin1(kServerIDSetting), id);
    return id;
}

std::optional<QByteArray> decodeBase64Strict(const QString& text) {
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding |
                                                                      QByteArray::AbortOnBase64DecodingErrors);
    // Qt also decodes text without its padding, so the length is tested too: "QQ==" passes, "QQ"
    // does not.
    if (!result || text.size() % 4 != 0) return std::nullopt;
    for (QChar c : text)
        if (c.unicode() > 127) return std::nullopt;
    return std::move(*result);
}

}  // namespace zevor::devicelink
