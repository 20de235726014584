#pragma once
// The machine's audio outputs as Qt Multimedia lists them.

#include "platform/AudioDevices.h"

namespace zevor {

// QMediaDevices.
class QtAudioDeviceList final : public AudioDeviceList {
public:
    QtAudioDeviceList();
    ~QtAudioDeviceList() override;
    std::vector<AudioOutputDevice> outputDevices() const override;
    std::optional<QString> defaultOutputName() const override;
    void observeChanges(std::function<void()> changed) override;

private:
    struct Impl;
    Impl* d_;
};

}  // namespace zevor
