#pragma once
// Whether this program may listen to audio inputs. Linux has no such
// permission (always granted); the three outcomes stay behind this interface.

#include <functional>

namespace zevor {

class MicrophonePermission {
public:
    enum class State { granted, denied, undecided };
    virtual ~MicrophonePermission() = default;
    virtual State state() const = 0;
    // Asks the operator; `answered` runs on the main thread afterwards, whatever the answer.
    virtual void request(std::function<void()> answered) = 0;
};

class AlwaysGranted final : public MicrophonePermission {
public:
    State state() const override { return State::granted; }
    void request(std::function<void()> answered) override {
        if (answered) answered();
    }
};

}  // namespace zevor
