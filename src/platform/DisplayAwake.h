#pragma once
// Keeps the displays from sleeping while the application runs (a show must
// never go dark because nobody touched the mouse).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class DisplayAwake {
public:
    virtual ~DisplayAwake() = default;
    // Starts holding the displays awake for the rest of the run. Returns at
    // once; when holding is impossible, `failed` is called once (on the main
    // thread) with an Italian explanation.
    virtual void hold(const QString& reason, std::function<void(const QString&)> failed) = 0;
};

class FakeDisplayAwake final : public DisplayAwake {
public:
    void hold(const QString& reason, std::function<void(const QString&)> failed) override {
        reasons.push_back(reason);
        if (failure && failed) failed(*failure);
    }
    std::vector<QString> reasons;
    std::optional<QString> failure;  // set to make hold() fail
};

}  // namespace zevor
