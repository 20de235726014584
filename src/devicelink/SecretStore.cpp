// libsecret first: its headers use the word Qt defines as "signals".
#include <libsecret/secret.h>

#include "devicelink/SecretStore.h"

#include "model/Json.h"
#include "platform/AppPaths.h"
#include "platform/WorkRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zevor::devicelink {

// ---- memory ----------------------------------------------------------------------------------------

std::optional<KeyMap> MemorySecretStore::readAll(const QString& service) {
    std::lock_guard lock(mutex_);
    // No value means the store failed, while an empty map means it holds nothing for the service.
    // KeyRing::forget depends on the difference.
    if (failing_) return std::nullopt;
    auto it = items_.find(service);
    return it == items_.end() ? KeyMap{} : it->second;
}

bool MemorySecretStore::write(const QString& service, const QString& deviceID, const QString& keyBase64) {
    std::lock_guard lock(mutex_);
    if (failing_) return false;
    // Counts successful writes only, including those that overwrite a key with the same text.
    ++writes_;
    items_[service][deviceID] = keyBase64;
    return true;
}

bool MemorySecretStore::removeAll(const QString& service) {
    std::lock_guard lock(mutex_);
    if (failing_) return false;
    // Removing a service that has no keys also counts as success.
    items_.erase(service);
    return true;
}

void MemorySecretStore::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

int MemorySecretStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

// ---- file ----------------------------------------------------------------------------------------------

FileSecretStore::FileSecretStore(QString path) : path_(std::move(path)) {}

QString FileSecretStore::description() const { return QStringLiteral("file ") + path_; }

std::optional<std::map<QString, KeyMap>> FileSecretStore::readFile() const {
    QFile file(path_);
    // A missing file is an empty store, not a failure, so the first write can create it.
    if (!file.exists()) return std::map<QString, KeyMap>{};
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most 16,777,216 bytes are read. JSON cut off at that point does not parse, so a larger
    // file counts as unreadable and write leaves it alone.
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    try {
        const Json j = json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        // The outer key is the service and the inner one the device id, so one file serves several
        // key rings.
        return json::decode<std::map<QString, KeyMap>>(j, "");
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

bool FileSecretStore::writeFile(const std::map<QString, KeyMap>& all) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    // Owner-only access; the execute bit is what allows entering the folder. It is set on each
    // write, so a folder that already existed is narrowed too.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return false;
    // QSaveFile writes to a temporary file and commit renames it over the old one, so a failure
    // before that leaves the previous keys in place.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The temporary file gets its mode before any key is in it, and keeps it when it replaces the old.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const std::string text = json::dumpPretty(json::encode(all));
    // A short write, for example on a full disk, must not reach commit, or a truncated file would
    // replace the good one.
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<KeyMap> FileSecretStore::readAll(const QString& service) {
    // Nothing is cached: each call reads the file again and sees what the last commit left.
    auto all = readFile();
    if (!all) return std::nullopt;
    auto it = all->find(service);
    return it == all->end() ? KeyMap{} : it->second;
}

bool FileSecretStore::write(const QString& service, const QString& deviceID, const QString& keyBase64) {
    auto all = readFile();
    // An unreadable file is not replaced (it may hold keys of other services).
    if (!all) return false;
    (*all)[service][deviceID] = keyBase64;
    return writeFile(*all);
}

bool FileSecretStore::removeAll(const QString& service) {
    auto all = readFile();
    if (!all) return false;
    // With nothing to erase the file is left untouched, and a missing one is not created.
    if (!all->erase(service)) return true;
    return writeFile(*all);
}

// ---- Secret Service ------------------------------------------------------------------------------------

namespace {

const SecretSchema* keySchema() {
    // The attribute names must match those passed in the calls below. The schema name takes part
    // in matching as well, so changing it would make keys already stored impossible to find.
    static const SecretSchema schema = {
        "com.dorbel.zevor.DeviceLinkKey",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"device", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Drops the error, whose text may repeat what was asked.
bool failed(GError*& error) {
    // The reference lets the pointer go back to null after freeing, which GLib requires before the
    // same variable is passed to another call.
    if (!error) return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

}  // namespace

bool SecretServiceStore::available() {
    GError* error = nullptr;
    // Opening a session tests that secrets can really be exchanged, not just that a library is
    // present. The reference is dropped at once because the later calls obtain the service
    // themselves.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (failed(error) || !service) return false;
    g_object_unref(service);
    return true;
}

std::optional<KeyMap> SecretServiceStore::readAll(const QString& service) {
    GError* error = nullptr;
    const QByteArray serviceName = service.toUtf8();
    // Only the service attribute is given, so the search matches the items of all its devices. The
    // flags ask for every match, unlock locked items and load the secrets; the final null ends the
    // attribute list.
    GList* items = secret_password_search_sync(
        keySchema(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error, "service", serviceName.constData(), nullptr);
    if (failed(error)) return std::nullopt;
    KeyMap keys;
    for (GList* at = items; at; at = at->next) {
        auto* item = SECRET_RETRIEVABLE(at->data);
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        // This text belongs to the attribute table, so the table may be released only after the id
        // has been copied into a QString.
        const auto* device = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "device")) : nullptr;
        SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
        // An item that cannot be read, has no device or holds no text is skipped and the rest are
        // still returned. The failed call comes first so that the error is cleared for the next
        // pass.
        if (!failed(error) && value && device) {
            if (const char* text = secret_value_get_text(value)) keys[QString::fromUtf8(device)] = QString::fromUtf8(text);
        }
        if (value) secret_value_unref(value);
        if (attributes) g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return keys;
}

bool SecretServiceStore::write(const QString& service, const QString& deviceID, const QString& keyBase64) {
    GError* error = nullptr;
    // Named arrays keep the UTF-8 bytes alive while the library reads them through raw pointers.
    const QByteArray serviceName = service.toUtf8(), device = deviceID.toUtf8(), key = keyBase64.toUtf8();
    // The label is what a keyring manager displays and contains no key; lookups go by the
    // attributes. Storing again under the same service and device updates the existing item.
    const QByteArray label = (QStringLiteral("KIVO Zevor: abbinamento ") + service + QLatin1Char(' ') + deviceID).toUtf8();
    const gboolean ok = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   key.constData(), nullptr, &error, "service",
                                                   serviceName.constData(), "device", device.constData(), nullptr);
    return !failed(error) && ok;
}

bool SecretServiceStore::removeAll(const QString& service) {
    GError* error = nullptr;
    const QByteArray serviceName = service.toUtf8();
    // The returned boolean says whether anything was removed. It is ignored so that an already
    // empty service counts as success, as in the other stores.
    secret_password_clear_sync(keySchema(), nullptr, &error, "service", serviceName.constData(), nullptr);
    return !failed(error);
}

// ---- choice ----------------------------------------------------------------------------------------------

QString secretFilePath(const AppPaths& paths) {
    return paths.supportFolder() + QStringLiteral("/Abbinamenti/chiavi.json");
}

namespace {

// Defers the choice between the Secret Service and the file to the first read, write or removal,
// so creating the object contacts nothing. Once made, the choice holds for the object's life, even
// if the Secret Service becomes available later.
class ChosenSecretStore final : public SecretStore {
public:
    ChosenSecretStore(QString filePath, std::function<void(const QString&)> log)
        : filePath_(std::move(filePath)), log_(std::move(log)) {}

    std::optional<KeyMap> readAll(const QString& service) override { return chosen().readAll(service); }
    bool write(const QString& service, const QString& deviceID, const QString& keyBase64) override {
        return chosen().write(service, deviceID, keyBase64);
    }
    bool removeAll(const QString& service) override { return chosen().removeAll(service); }
    QString description() const override {
        std::lock_guard lock(mutex_);
        // Empty until the first access has made the choice; asking for the description does not
        // trigger it.
        return store_ ? store_->description() : QString();
    }
    bool keepsSecretsPrivate() const override {
        std::lock_guard lock(mutex_);
        // Likewise false before the choice.
        return store_ && store_->keepsSecretsPrivate();
    }

private:
    SecretStore& chosen() {
        // The lock covers only the choice. The reference stays valid after it is released because
        // store_ is never replaced once set.
        std::lock_guard lock(mutex_);
        if (!store_) {
            if (SecretServiceStore::available()) store_ = std::make_unique<SecretServiceStore>();
            else store_ = std::make_unique<FileSecretStore>(filePath_);
            // The log function runs with the mutex held, so it must not call back into this store:
            // std::mutex is not recursive.
            if (log_) log_(QStringLiteral("Chiavi degli abbinamenti: ") + store_->description());
        }
        return *store_;
    }

    QString filePath_;
    std::function<void(const QString&)> log_;
    mutable std::mutex mutex_;
    std::unique_ptr<SecretStore> store_;
};

}  // namespace

std::unique_ptr<SecretStore> openSecretStore(const AppPaths& paths, std::function<void(const QString&)> log) {
    return std::make_unique<ChosenSecretStore>(secretFilePath(paths), std::move(log));
}

// ---- key ring ----------------------------------------------------------------------------------------------

KeyRing::KeyRing(SecretStore& store, WorkRunner& runner, QString service)
    : store_(store), runner_(runner), service_(std::move(service)) {}

// Completions hold a copy of this shared flag, so one that runs after the destructor returns
// before touching a member.
KeyRing::~KeyRing() { *alive_ = false; }

void KeyRing::load(std::function<void()> done) {
    if (loaded_) {
        if (done) done();
        return;
    }
    // Callers that arrive during a read are queued, so several calls to load cause a single read.
    if (done) waiting_.push_back(std::move(done));
    if (loading_) return;
    loading_ = true;
    auto result = std::make_shared<std::optional<KeyMap>>();
    // The work captures the store's address and not the ring, so the store must outlive queued
    // work even when the ring is gone.
    SecretStore* store = &store_;
    runner_.run([store, result, service = service_] { *result = store->readAll(service); },
                [this, alive = alive_, result] {
                    if (!*alive) return;
                    // An unreadable store counts as no keys: the tablet pairs again.
                    keys_ = result->value_or(KeyMap{});
                    loaded_ = true;
                    // loaded_ is already true here, so a slot that calls load gets its callback at
                    // once instead of joining the queue.
                    if (!keys_.empty()) emit changed();
                    loading_ = false;
                    // The list is taken out of the member before the calls, so a callback that
                    // uses the ring cannot alter the list being walked.
                    auto waiting = std::move(waiting_);
                    waiting_.clear();
                    for (auto& fn : waiting) fn();
                });
}

std::optional<QString> KeyRing::key(const QString& deviceID) const {
    auto it = keys_.find(deviceID);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
}

void KeyRing::store(const QString& deviceID, const QString& keyBase64, std::function<void(bool)> done) {
    auto ok = std::make_shared<bool>(false);
    SecretStore* store = &store_;
    runner_.run([store, ok, service = service_, deviceID, keyBase64] { *ok = store->write(service, deviceID, keyBase64); },
                [this, alive = alive_, ok, deviceID, keyBase64, done = std::move(done)] {
                    if (!*alive) return;
                    // Memory follows the store: a key that could not be written is not kept. An
                    // unknown device compares unequal to any key, and storing the same key again
                    // emits nothing.
                    if (*ok && key(deviceID) != keyBase64) {
                        keys_[deviceID] = keyBase64;
                        emit changed();
                    }
                    if (done) done(*ok);
                });
}

void KeyRing::forgetAll(std::function<void(bool)> done) {
    if (!keys_.empty()) {
        // Unlike store, forgetting takes effect in memory at once, before the removal runs; done
        // later tells whether the store followed.
        keys_.clear();
        emit changed();
    }
    auto ok = std::make_shared<bool>(false);
    SecretStore* store = &store_;
    runner_.run([store, ok, service = service_] { *ok = store->removeAll(service); },
                [alive = alive_, ok, done = std::move(done)] {
                    if (*alive && done) done(*ok);
                });
}

void KeyRing::forget(const QString& deviceID, std::function<void(bool)> done) {
    if (keys_.erase(deviceID) > 0) emit changed();
    auto ok = std::make_shared<bool>(false);
    SecretStore* store = &store_;
    runner_.run(
        [store, ok, service = service_, deviceID] {
            // The removal used here works on a whole service, so the remaining keys are read first
            // and written back. With devices A, B and C, forgetting B clears all three and writes
            // A and C again.
            auto all = store->readAll(service);
            // If the keys cannot be read, nothing is removed, since the others could not be
            // restored; ok stays false.
            if (!all) return;
            all->erase(deviceID);
            bool fine = store->removeAll(service);
            // The write stands before fine in the condition, so every remaining key is attempted
            // even after one has failed.
            for (const auto& [id, key] : *all) fine = store->write(service, id, key) && fine;
            *ok = fine;
        },
        [alive = alive_, ok, done = std::move(done)] {
            if (*alive && done) done(*ok);
        });
}

}  // namespace zevor::devicelink
