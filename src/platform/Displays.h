#pragma once
// The connected displays.

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace zevor {

struct ScreenInfo {
    uint32_t id = 0;     // stable across runs: displayIdForName(connector name)
    QString name;
    QSize size;          // pixels
    bool isMain = false;

    // "HDMI-1 — 1920×1080 (principale)"
    QString label() const;
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// A display id that stays the same while the same connector is used: the
// 32-bit FNV-1a hash of its UTF-8 name.
uint32_t displayIdForName(const QString& connectorName);
// The name shown for a display: manufacturer and model as the display reports
// them, else the connector ("HDMI-1").
QString displayShownName(const QString& manufacturer, const QString& model, const QString& connector);

class DisplayList {
public:
    virtual ~DisplayList() = default;
    // In the system's order; the primary display first and marked main.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // `changed` runs on the main thread whenever a display is added, removed or
    // changes size. One observer; a new call replaces it.
    virtual void observeChanges(std::function<void()> changed) = 0;
};

class FakeDisplays final : public DisplayList {
public:
    std::vector<ScreenInfo> screens() const override { return screens_; }
    void observeChanges(std::function<void()> changed) override { changed_ = std::move(changed); }
    // Replaces the list and tells the observer, as a real display change would.
    void set(std::vector<ScreenInfo> screens) {
        screens_ = std::move(screens);
        if (changed_) changed_();
    }

private:
    std::vector<ScreenInfo> screens_;
    std::function<void()> changed_;
};

}  // namespace zevor
