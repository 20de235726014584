#pragma once
// The tap-tempo button: a dot that flashes for 0.1 s on every beat of the
// engine's beat clock, and "TAP 120". Pressing it taps the tempo.

#include "shell/PanelButton.h"
#include "platform/Time.h"

#include <optional>

namespace zevor {

class ModulationEngine;

class TapButton final : public PanelButton {
    Q_OBJECT
public:
    static constexpr double kFlash = 0.1;
    TapButton(ModulationEngine& engine, Scheduler& scheduler, QWidget* parent = nullptr);
    ~TapButton() override;
    bool flashing() const { return flash_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void beat();
    ModulationEngine& engine_;
    Scheduler& scheduler_;
    bool flash_ = false;
    long long lastCount_;
    std::optional<Scheduler::TaskId> off_;
};

}  // namespace zevor
