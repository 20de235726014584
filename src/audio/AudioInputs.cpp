#include "audio/AudioInputs.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace zevor {

void sortByName(std::vector<AudioInputDevice>& devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const AudioInputDevice& a, const AudioInputDevice& b) {
        return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
    });
}

struct QtAudioInputList::Impl {
    QMediaDevices devices;
    // Qt 6.4 on PulseAudio updates its input list without announcing it:
    // the list is also compared once a second.
    QTimer poll;
    std::vector<AudioInputDevice> seen;
    std::vector<std::function<void()>> handlers;
    QtAudioInputList* owner = nullptr;
    void check() {
        auto now = owner->inputDevices();
        if (now == seen) return;
        seen = std::move(now);
        // Copies: a handler may add another.
        auto hs = handlers;
        for (auto& h : hs) h();
    }
};

QtAudioInputList::QtAudioInputList() : d_(new Impl) {
    d_->owner = this;
    d_->poll.setInterval(1000);
    QObject::connect(&d_->poll, &QTimer::timeout, &d_->poll, [d = d_] { d->check(); });
    QObject::connect(&d_->devices, &QMediaDevices::audioInputsChanged, &d_->poll, [d = d_] { d->check(); });
}

QtAudioInputList::~QtAudioInputList() { delete d_; }

std::vector<AudioInputDevice> QtAudioInputList::inputDevices() const {
    std::vector<AudioInputDevice> out;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        const QString uid = QString::fromUtf8(d.id());
        if (uid.isEmpty() || d.maximumChannelCount() < 1) continue;
        const QString name = d.description().isEmpty() ? uid : d.description();
        out.push_back({uid, name, d.maximumChannelCount()});
    }
    sortByName(out);
    return out;
}

void QtAudioInputList::observeChanges(std::function<void()> changed) {
    // Both the signal and the timer run on the main thread, which owns this list.
    if (d_->handlers.empty()) {
        d_->seen = inputDevices();
        d_->poll.start();
    }
    d_->handlers.push_back(std::move(changed));
}

}  // namespace zevor
