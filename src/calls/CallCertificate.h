#pragma once
// The HTTPS identity of the guest calls: a self-signed RSA certificate made once
// by /usr/bin/openssl in "<support folder>/Chiamate" (0700) and loaded from its
// DER files ("chiave.der" 0600) at every run. Generation blocks for a moment:
// call identity() off the main thread.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace zevor {
class AppPaths;
}

namespace zevor::calls {

struct CallIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

class CallCertificate {
public:
    struct Options {
        QString openssl = QStringLiteral("/usr/bin/openssl");
        // The addresses written into a new certificate besides 127.0.0.1.
        std::function<QStringList()> addresses;
    };

    explicit CallCertificate(const AppPaths& paths);
    CallCertificate(QString supportFolder, Options options);

    // The cached identity, else loads (making the files when one is missing); none
    // when it cannot be made or used, with the reason in lastError(). Thread-safe.
    std::optional<CallIdentity> identity();
    QString lastError() const;
    // How many times the tool ran (tests).
    int toolRuns() const;

    QString folder() const { return folder_; }
    QString certificatePath() const { return folder_ + QStringLiteral("/certificato.der"); }
    QString keyPath() const { return folder_ + QStringLiteral("/chiave.der"); }

    // Base64 of the SHA-256 of the certificate's public key (SubjectPublicKeyInfo), as browsers pin it.
    static QByteArray publicKeyPin(const QSslCertificate& certificate);

private:
    void generate();
    void protectKey();
    std::optional<CallIdentity> load();

    QString folder_;
    Options options_;
    mutable std::mutex mutex_;
    std::optional<CallIdentity> cached_;
    QString error_;
    int runs_ = 0;
};

}  // namespace zevor::calls
