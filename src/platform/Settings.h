#pragma once
// User settings: a key–value store standing in for the system's user defaults.
// Keys are the lowerCamelCase names the rest of the program agrees on
// ("workMode", "advanceInSeries", "lastShowPath", …).

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

namespace zevor {

// Keys of the show controller's settings.
namespace settingKeys {
inline constexpr const char* workMode = "workMode";              // "prepare", "program" or "live"
inline constexpr const char* advanceInSeries = "advanceInSeries"; // Boolean, false when missing
inline constexpr const char* lastShowPath = "lastShowPath";       // path of the show last opened or saved
}  // namespace settingKeys

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or none when the key was never written (or removed).
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Convenience readers: a value of the wrong kind reads as missing.
    std::optional<QString> text(const QString& key) const;
    bool boolean(const QString& key, bool fallback) const;
};

// QSettings in the user's configuration folder (organisation "Dorbel"), or in
// the given INI file when a path is passed (used by tools and tests).
class QtSettingsStore final : public SettingsStore {
public:
    QtSettingsStore();
    explicit QtSettingsStore(const QString& iniPath);
    ~QtSettingsStore() override;
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void sync();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// In memory, for tests and probe scripts. Counts writes per key so tests can
// see that a setting was written even when its value did not change.
class MemorySettings final : public SettingsStore {
public:
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    int writes(const QString& key) const;
    // Every key stored, in order.
    QStringList keys() const;

private:
    std::map<QString, QVariant> values_;
    std::map<QString, int> writes_;
};

}  // namespace zevor
