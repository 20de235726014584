#pragma once
// Starting the application when the user logs in: an XDG autostart entry in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart without it), written in
// one step and removed when switched off.

#include <QString>

#include <optional>

namespace zevor {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // None on success, else the reason in Italian.
    virtual std::optional<QString> setEnabled(bool on) = 0;
};

class XdgAutostart final : public LoginItem {
public:
    // `command`: the program started at login (its path, not a shell line).
    XdgAutostart(QString configHome, QString command);
    // On the user's config folder and this executable.
    static XdgAutostart forThisApp();

    bool enabled() const override;
    std::optional<QString> setEnabled(bool on) override;

    QString entryPath() const;
    // The entry's text; the command is quoted for the Exec key.
    QString entryText() const;

private:
    QString configHome_;
    QString command_;
};

// The Exec value that starts `program` with no arguments.
QString desktopExecValue(const QString& program);

}  // namespace zevor
