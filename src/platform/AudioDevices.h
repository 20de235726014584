#pragma once
// The audio output devices of the machine.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

struct AudioOutputDevice {
    QString uid;    // stable id of the device
    QString name;   // shown to the operator
    int channels = 0;
    friend bool operator==(const AudioOutputDevice&, const AudioOutputDevice&) = default;
};

class AudioDeviceList {
public:
    virtual ~AudioDeviceList() = default;
    // Devices with output channels, sorted by name.
    virtual std::vector<AudioOutputDevice> outputDevices() const = 0;
    // The name of the system's default output, none when it cannot be read.
    virtual std::optional<QString> defaultOutputName() const = 0;
    // `changed` runs on the main thread when the list or the default changes.
    virtual void observeChanges(std::function<void()> changed) = 0;
};

class FakeAudioDevices final : public AudioDeviceList {
public:
    std::vector<AudioOutputDevice> outputDevices() const override { return devices_; }
    std::optional<QString> defaultOutputName() const override { return defaultName_; }
    void observeChanges(std::function<void()> changed) override { changed_ = std::move(changed); }
    void set(std::vector<AudioOutputDevice> devices, std::optional<QString> defaultName = std::nullopt) {
        devices_ = std::move(devices);
        defaultName_ = std::move(defaultName);
        if (changed_) changed_();
    }

private:
    std::vector<AudioOutputDevice> devices_;
    std::optional<QString> defaultName_;
    std::function<void()> changed_;
};

}  // namespace zevor
