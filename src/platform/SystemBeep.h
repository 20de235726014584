#pragma once
// The system alert sound (GO with nothing in standby, take without a cue).

namespace zevor {

class SystemBeep {
public:
    virtual ~SystemBeep() = default;
    virtual void beep() = 0;
};

class FakeBeep final : public SystemBeep {
public:
    void beep() override { ++count; }
    int count = 0;
};

}  // namespace zevor
