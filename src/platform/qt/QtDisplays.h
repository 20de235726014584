#pragma once

#include "platform/Displays.h"

class QScreen;

namespace zevor {

// QGuiApplication::screens().
class QtDisplayList final : public DisplayList {
public:
    QtDisplayList();
    ~QtDisplayList() override;
    std::vector<ScreenInfo> screens() const override;
    void observeChanges(std::function<void()> changed) override;

private:
    struct Impl;
    Impl* d_;
};

// The screen with that display id (displayIdForName of its name), if connected.
QScreen* screenForDisplay(uint32_t displayID);
uint32_t displayID(const QScreen* screen);

}  // namespace zevor
