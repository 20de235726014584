#pragma once
// Where the application keeps its files: the support folder (shows' helpers,
// converted presentations, certificates, scans) and the log folder.

#include <QString>

namespace zevor {

class AppPaths {
public:
    virtual ~AppPaths() = default;
    // $XDG_DATA_HOME/Dorbel (default ~/.local/share/Dorbel).
    virtual QString supportFolder() const = 0;
    // $XDG_STATE_HOME/Dorbel (default ~/.local/state/Dorbel).
    virtual QString logsFolder() const = 0;
};

// Reads the XDG variables at each call; a relative value is ignored, as the
// XDG rules ask.
class XdgAppPaths final : public AppPaths {
public:
    QString supportFolder() const override;
    QString logsFolder() const override;
};

// Everything under one root folder (tests, probe scripts).
class FixedAppPaths final : public AppPaths {
public:
    explicit FixedAppPaths(QString root) : root_(std::move(root)) {}
    QString supportFolder() const override { return root_ + QStringLiteral("/support/Dorbel"); }
    QString logsFolder() const override { return root_ + QStringLiteral("/logs/Dorbel"); }

private:
    QString root_;
};

AppPaths& systemAppPaths();

}  // namespace zevor
