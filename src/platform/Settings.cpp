/*
 * Keeps settings behind one key-value interface, with a store on QSettings and one in memory. The
 * typed readers in the base class go through the virtual value(), so both stores share the same
 * conversion rules.
 */
#include "platform/Settings.h"

#include <QSettings>

namespace zevor {

// Anything QVariant can turn into a string is accepted, so a stored number 5 reads as "5".
std::optional<QString> SettingsStore::text(const QString& key) const {
    auto v = value(key);
    if (!v || !v->canConvert<QString>()) return std::nullopt;
    return v->toString();
}

bool SettingsStore::boolean(const QString& key, bool fallback) const {
    auto v = value(key);
    if (!v) return fallback;
    // QSettings hands INI values back as text; only clear truth values count.
    if (v->typeId() == QMetaType::Bool) return v->toBool();
    // " TRUE " and the number 1 read as true, while "yes" or "2" gives the fallback.
    const QString s = v->toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    return fallback;
}

struct QtSettingsStore::Impl {
    std::unique_ptr<QSettings> s;
};

QtSettingsStore::QtSettingsStore() : d_(std::make_unique<Impl>()) {
    // These two names decide where the settings are kept; changing either makes the existing ones
    // unreachable.
    d_->s = std::make_unique<QSettings>(QStringLiteral("Dorbel"), QStringLiteral("KIVO Zevor"));
}

QtSettingsStore::QtSettingsStore(const QString& iniPath) : d_(std::make_unique<Impl>()) {
    d_->s = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
QtSettingsStore::~QtSettingsStore() = default;

std::optional<QVariant> QtSettingsStore::value(const QString& key) const {
    // Asking contains() first keeps an absent key apart from a stored value that is itself
    // invalid.
    if (!d_->s->contains(key)) return std::nullopt;
    return d_->s->value(key);
}

void QtSettingsStore::setValue(const QString& key, const QVariant& value) { d_->s->setValue(key, value); }
void QtSettingsStore::remove(const QString& key) { d_->s->remove(key); }
void QtSettingsStore::sync() { d_->s->sync(); }

std::optional<QVariant> MemorySettings::value(const QString& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemorySettings::setValue(const QString& key, const QVariant& value) {
    values_[key] = value;
    ++writes_[key];
}

// The write count stays, so writes() still reports what was written before the removal.
void MemorySettings::remove(const QString& key) { values_.erase(key); }

QStringList MemorySettings::keys() const {
    QStringList out;
    for (const auto& [key, value] : values_) out << key;
    return out;
}

int MemorySettings::writes(const QString& key) const {
    auto it = writes_.find(key);
    return it == writes_.end() ? 0 : it->second;
}

}  // namespace zevor
