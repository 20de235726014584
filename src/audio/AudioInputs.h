#pragma once
// The audio input devices of the machine, as the sound server (PulseAudio or
// PipeWire) names them: the device id is the server's source name, which
// settings keep.

#include <QString>

#include <functional>
#include <vector>

namespace zevor {

struct AudioInputDevice {
    QString uid;   // the sound server's name of the source
    QString name;  // shown to the operator; the uid when the server gives none
    int channels = 0;
    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

class AudioInputList {
public:
    virtual ~AudioInputList() = default;
    // Devices with at least one input channel, sorted by name.
    virtual std::vector<AudioInputDevice> inputDevices() const = 0;
    // Adds a handler that runs on the main thread after every change of the
    // list (a device appearing or leaving, the default input changing).
    virtual void observeChanges(std::function<void()> changed) = 0;
};

// Sorts by name, ignoring case, in the user's locale; equal names keep their order.
void sortByName(std::vector<AudioInputDevice>& devices);

// Qt Multimedia (QMediaDevices). Use on the main thread.
class QtAudioInputList final : public AudioInputList {
public:
    QtAudioInputList();
    ~QtAudioInputList() override;
    std::vector<AudioInputDevice> inputDevices() const override;
    void observeChanges(std::function<void()> changed) override;

private:
    struct Impl;
    Impl* d_;
};

class FakeAudioInputs final : public AudioInputList {
public:
    std::vector<AudioInputDevice> inputDevices() const override { return devices_; }
    void observeChanges(std::function<void()> changed) override { handlers_.push_back(std::move(changed)); }
    // `announce` false: the list changes without a call, as a change missed by the system.
    void set(std::vector<AudioInputDevice> devices, bool announce = true) {
        devices_ = std::move(devices);
        if (announce)
            for (auto& h : handlers_) h();
    }

private:
    std::vector<AudioInputDevice> devices_;
    std::vector<std::function<void()>> handlers_;
};

}  // namespace zevor
