#pragma once
// The system alert sound (GO with nothing in standby, take without a cue) and the few named
// sounds of the application, always on the computer's default output, never on the show's device.

namespace zevor {

enum class SystemSound {
    alarm,     // the principal computer stopped answering
    takeover,  // this computer took command of the show
};

class SystemBeep {
public:
    virtual ~SystemBeep() = default;
    virtual void beep() = 0;
    // Without sounds of its own: the alert sound.
    virtual void play(SystemSound sound) {
        (void)sound;
        beep();
    }
};

class FakeBeep final : public SystemBeep {
public:
    void beep() override { ++count; }
    void play(SystemSound sound) override {
        if (sound == SystemSound::alarm) ++alarms;
        else ++takeovers;
    }
    int count = 0;
    int alarms = 0;
    int takeovers = 0;
};

}  // namespace zevor
