#pragma once

#include "platform/DisplayAwake.h"

namespace zevor {

// The freedesktop ScreenSaver Inhibit call over the session D-Bus, made
// asynchronously so the main thread never waits for the bus.
class DBusDisplayAwake final : public DisplayAwake {
public:
    ~DBusDisplayAwake() override;
    void hold(const QString& reason, std::function<void(const QString&)> failed) override;
    std::optional<uint32_t> cookie() const { return *cookie_; }

private:
    // Shared with the pending reply, which may arrive after this is gone.
    std::shared_ptr<std::optional<uint32_t>> cookie_ = std::make_shared<std::optional<uint32_t>>();
    bool asked_ = false;
};

}  // namespace zevor
