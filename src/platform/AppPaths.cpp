#include "platform/AppPaths.h"

#include <QDir>

namespace zevor {

namespace {

QString xdgBase(const char* var, const char* fallbackUnderHome) {
    const QString v = qEnvironmentVariable(var);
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

AppPaths& systemAppPaths() {
    static XdgAppPaths paths;
    return paths;
}

}  // namespace zevor
