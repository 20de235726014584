#pragma once
// The file manager of the session (org.freedesktop.FileManager1 on the
// session bus) with the item selected; without one, the folder opened
// through the desktop's default handler.

#include "platform/FileReveal.h"

namespace zevor {

class DBusFileReveal final : public FileReveal {
public:
    void reveal(const QString& path) override;
    // What the last reveal used: "dbus", "fallback" or empty; for tests.
    const QString& lastRoute() const { return lastRoute_; }

private:
    QString lastRoute_;
};

}  // namespace zevor
