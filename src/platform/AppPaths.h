#pragma once
// Where the application keeps its files: the support folder (shows' helpers,
// converted presentations, certificates, scans), the log folder, the cache and
// the runtime folder.

#include <QString>

namespace zevor {

class AppPaths {
public:
    virtual ~AppPaths() = default;
    // $XDG_DATA_HOME/Dorbel (default ~/.local/share/Dorbel).
    virtual QString supportFolder() const = 0;
    // $XDG_STATE_HOME/Dorbel (default ~/.local/state/Dorbel).
    virtual QString logsFolder() const = 0;
    // $XDG_CACHE_HOME/Dorbel (default ~/.cache/Dorbel): files made again when lost.
    virtual QString cacheFolder() const = 0;
    // $XDG_RUNTIME_DIR when it names an absolute path, else empty; whoever
    // uses it checks that it is private.
    virtual QString runtimeFolder() const = 0;
};

// Reads the XDG variables at each call; a relative value is ignored, as the
// XDG rules ask.
class XdgAppPaths final : public AppPaths {
public:
    QString supportFolder() const override;
    QString logsFolder() const override;
    QString cacheFolder() const override;
    QString runtimeFolder() const override;
};

// Everything under one root folder (tests, probe scripts).
class FixedAppPaths final : public AppPaths {
public:
    explicit FixedAppPaths(QString root) : root_(std::move(root)) {}
    QString supportFolder() const override { return root_ + QStringLiteral("/support/Dorbel"); }
    QString logsFolder() const override { return root_ + QStringLiteral("/logs/Dorbel"); }
    QString cacheFolder() const override { return root_ + QStringLiteral("/cache/Dorbel"); }
    QString runtimeFolder() const override { return root_ + QStringLiteral("/runtime"); }

private:
    QString root_;
};

AppPaths& systemAppPaths();

// The user's videos folder (XDG_VIDEOS_DIR of the user's folders file, else
// ~/Videos); empty when it cannot be worked out.
QString userVideosFolder();

}  // namespace zevor
