#include "audio/AudioInputs.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>

#include <algorithm>

namespace zevor {

void sortByName(std::vector<AudioInputDevice>& devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const AudioInputDevice& a, const AudioInputDevice& b) {
        return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
    });
}

struct QtAudioInputList::Impl {
    QMediaDevices devices;
    std::vector<QMetaObject::Connection> connections;
};

QtAudioInputList::QtAudioInputList() : d_(new Impl) {}

QtAudioInputList::~QtAudioInputList() {
    for (auto& c : d_->connections) QObject::disconnect(c);
    delete d_;
}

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
    // QMediaDevices signals on the thread that owns it, the main thread.
    d_->connections.push_back(QObject::connect(&d_->devices, &QMediaDevices::audioInputsChanged, &d_->devices,
                                               [changed] { changed(); }));
}

}  // namespace zevor
