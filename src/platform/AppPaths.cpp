/*
 * Names the per-user folders from the XDG variables without creating them or checking that they
 * exist. Data, state and cache fall back to a folder under the home, while the runtime folder has
 * no fallback.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace zevor {

namespace {

QString xdgBase(const char* var, const char* fallbackUnderHome) {
    const QString v = qEnvironmentVariable(var);
    // With XDG_CACHE_HOME as "/var/c/", cleanPath drops the last slash, so the cache folder is
    // /var/c/Dorbel without a double slash.
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

}  // namespace

QString XdgAppPaths::supportFolder() const {
    return xdgBase("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Dorbel");
}

QString XdgAppPaths::logsFolder() const {
    return xdgBase("XDG_STATE_HOME", ".local/state") + QStringLiteral("/Dorbel");
}

QString XdgAppPaths::cacheFolder() const { return xdgBase("XDG_CACHE_HOME", ".cache") + QStringLiteral("/Dorbel"); }

QString XdgAppPaths::runtimeFolder() const {
    const QString v = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !v.isEmpty() && QDir::isAbsolutePath(v) ? v : QString();
}

AppPaths& systemAppPaths() {
    static XdgAppPaths paths;
    return paths;
}

QString userVideosFolder() { return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation); }

}  // namespace zevor
