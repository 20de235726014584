/*
 * Reads the audio outputs from Qt afresh on each call, so no list is cached that could go stale.
 * The one stored callback runs when Qt signals that the outputs changed, and the caller then asks
 * again.
 */
#include "platform/qt/QtAudioDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>

namespace zevor {

struct QtAudioDeviceList::Impl {
    QMediaDevices devices;
    std::function<void()> changed;
};

QtAudioDeviceList::QtAudioDeviceList() : d_(new Impl) {
    // The context object lives inside Impl, so deleting d_ also cuts this connection and the
    // captured this is not used afterwards.
    QObject::connect(&d_->devices, &QMediaDevices::audioOutputsChanged, &d_->devices, [this] {
        if (d_->changed) d_->changed();
    });
}

QtAudioDeviceList::~QtAudioDeviceList() { delete d_; }

std::vector<AudioOutputDevice> QtAudioDeviceList::outputDevices() const {
    std::vector<AudioOutputDevice> out;
    for (const QAudioDevice& d : QMediaDevices::audioOutputs()) {
        if (d.maximumChannelCount() <= 0) continue;
        out.push_back({QString::fromUtf8(d.id()), d.description(), d.maximumChannelCount()});
    }
    // Stable, so devices sharing a name keep the order Qt gave them.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return out;
}

std::optional<QString> QtAudioDeviceList::defaultOutputName() const {
    const QAudioDevice d = QMediaDevices::defaultAudioOutput();
    if (d.isNull()) return std::nullopt;
    return d.description();
}

void QtAudioDeviceList::observeChanges(std::function<void()> changed) { d_->changed = std::move(changed); }

}  // namespace zevor
