#pragma once
// Where the pairing keys of the device links live: the Secret Service over D-Bus (one item per
// device per service, found by its id), or, when no Secret Service answers, a JSON file of mode
// 0600 in a folder of mode 0700. The calls block (an unlock prompt, a D-Bus round trip), so
// KeyRing makes them on the "secrets" pool and keeps what it read in memory.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zevor {
class AppPaths;
class WorkRunner;
}  // namespace zevor

namespace zevor::devicelink {

using KeyMap = std::map<QString, QString>;  // device id → Base64 text of its key

// Blocking calls, made on one thread at a time.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Every key of `service`; none when the store cannot be read.
    virtual std::optional<KeyMap> readAll(const QString& service) = 0;
    // Stores or replaces the key of one device.
    virtual bool write(const QString& service, const QString& deviceID, const QString& keyBase64) = 0;
    // Deletes every key of `service`.
    virtual bool removeAll(const QString& service) = 0;
    // For the log: "Secret Service", "file …", "memoria".
    virtual QString description() const = 0;
    // Nobody else can read what is kept (not a plain file); known after the first call.
    virtual bool keepsSecretsPrivate() const { return false; }
};

class MemorySecretStore final : public SecretStore {
public:
    std::optional<KeyMap> readAll(const QString& service) override;
    bool write(const QString& service, const QString& deviceID, const QString& keyBase64) override;
    bool removeAll(const QString& service) override;
    QString description() const override { return QStringLiteral("memoria"); }
    bool keepsSecretsPrivate() const override { return true; }

    void setFailing(bool failing);
    int writes() const;

private:
    mutable std::mutex mutex_;
    std::map<QString, KeyMap> items_;
    bool failing_ = false;
    int writes_ = 0;
};

// { "<service>": { "<device id>": "<key>" } } in `path`, replaced atomically, mode 0600.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString path);
    std::optional<KeyMap> readAll(const QString& service) override;
    bool write(const QString& service, const QString& deviceID, const QString& keyBase64) override;
    bool removeAll(const QString& service) override;
    QString description() const override;
    const QString& path() const { return path_; }

private:
    std::optional<std::map<QString, KeyMap>> readFile() const;
    bool writeFile(const std::map<QString, KeyMap>& all) const;

    QString path_;
};

// The Secret Service through libsecret.
class SecretServiceStore final : public SecretStore {
public:
    std::optional<KeyMap> readAll(const QString& service) override;
    bool write(const QString& service, const QString& deviceID, const QString& keyBase64) override;
    bool removeAll(const QString& service) override;
    QString description() const override { return QStringLiteral("Secret Service"); }
    bool keepsSecretsPrivate() const override { return true; }

    // True when a Secret Service answers on the session bus.
    static bool available();
};

// The file of the fallback store under the support folder.
QString secretFilePath(const AppPaths& paths);

// The Secret Service when one answers, otherwise the file. Asking the bus blocks, so the choice is
// made on the store's first call (on the "secrets" pool), and logged then, once.
std::unique_ptr<SecretStore> openSecretStore(const AppPaths& paths, std::function<void(const QString&)> log);

// One service's keys on the main thread: read once through `store` on `runner` (the "secrets"
// pool, workPools::secrets(), in the application), kept in memory, written through. Callbacks
// come back on the main thread. `changed` follows every change of the keys in memory, so a window
// that shows whether any tablet is paired needs no timer.
class KeyRing : public QObject {
    Q_OBJECT
public:
    KeyRing(SecretStore& store, WorkRunner& runner, QString service);
    ~KeyRing() override;

    // Reads the keys once; `done` runs when they are in (at once when they already are).
    void load(std::function<void()> done);
    bool loaded() const { return loaded_; }
    std::optional<QString> key(const QString& deviceID) const;
    const KeyMap& keys() const { return keys_; }
    // Stores the key; on success it is in memory before `done(true)` runs.
    void store(const QString& deviceID, const QString& keyBase64, std::function<void(bool ok)> done);
    void forgetAll(std::function<void(bool ok)> done);
    // Removes one device's key: gone from memory at once, then the store is rewritten without it.
    void forget(const QString& deviceID, std::function<void(bool ok)> done);

signals:
    void changed();

private:
    SecretStore& store_;
    WorkRunner& runner_;
    QString service_;
    KeyMap keys_;
    bool loaded_ = false;
    bool loading_ = false;
    std::vector<std::function<void()>> waiting_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor::devicelink
