/*
 * A combo box of audio outputs in which selection_, not the current row, is the truth. Each change
 * of devices, availability or selection stores the new value and calls rebuild(), which refills
 * the rows and finds the current one again. Only a choice made by the user emits selectionEdited;
 * setSelection() stays silent.
 */
#include "shell/AudioDevicePicker.h"

#include "shell/Texts.h"
#include "control/ShowController.h"
#include "platform/AudioDevices.h"

#include <QPointer>
#include <QSignalBlocker>

namespace zevor {

AudioDevicePicker::AudioDevicePicker(const QString& noneLabel, QWidget* parent)
    : QComboBox(parent), noneLabel_(noneLabel) {
    setAccessibleName(texts::audioOutput);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (rebuilding_) return;
        QVariant v = itemData(index);
        std::optional<QString> uid;
        // The "none" row carries no data, so its invalid variant leaves uid empty.
        if (v.isValid()) uid = v.toString();
        if (uid == selection_) return;
        selection_ = uid;
        // Rebuilding before the signal drops the "not connected" row of the previous choice, and
        // listeners find the picker already settled.
        rebuild();
        emit selectionEdited(selection_);
    });
    rebuild();
}

QString AudioDevicePicker::deviceLabel(const AudioOutputDevice& d) {
    if (d.channels < 1) return d.name;
    return texts::audioDevice(d.name, d.channels);
}

void AudioDevicePicker::attachTo(const ShowController& controller) {
    // The availability test stored below can outlive the controller; the guarded pointer then
    // makes it answer false instead of reaching a dead object.
    QPointer<const ShowController> c(&controller);
    auto sync = [this, c] {
        if (!c) return;
        std::vector<AudioDeviceChoice> list;
        for (const auto& d : c->audioDevices()) list.push_back({d.uid, deviceLabel(d)});
        devices_ = std::move(list);
        isAvailable_ = [c](const QString& uid) { return c && c->isAudioDeviceAvailable(uid); };
        rebuild();
    };
    sync();
    connect(&controller, &ShowController::audioDevicesChanged, this, sync);
}

void AudioDevicePicker::setDevices(std::vector<AudioDeviceChoice> devices) {
    devices_ = std::move(devices);
    rebuild();
}

void AudioDevicePicker::setAvailability(std::function<bool(const QString&)> isAvailable) {
    isAvailable_ = std::move(isAvailable);
    rebuild();
}

void AudioDevicePicker::setSelection(const std::optional<QString>& uid) {
    selection_ = uid;
    rebuild();
}

void AudioDevicePicker::rebuild() {
    rebuilding_ = true;
    // Clearing and refilling move the current index, and the blocker keeps those signals from
    // listeners.
    QSignalBlocker block(this);
    clear();
    addItem(noneLabel_);
    insertSeparator(count());
    int current = 0;
    bool listed = false;
    for (const auto& d : devices_) {
        addItem(d.label, d.uid);
        if (selection_ && *selection_ == d.uid) {
            // Rows 0 and 1 are "none" and the separator, so with devices A and B a selection of B
            // gives 3.
            current = count() - 1;
            listed = true;
        }
    }
    if (selection_) {
        // Without an availability test, being listed is enough. A device listed but unavailable
        // gets a second row, and that one becomes current.
        bool available = listed && (!isAvailable_ || isAvailable_(*selection_));
        // An unlisted choice would otherwise read as "none" and be lost on the next edit.
        if (!available) {
            addItem(texts::audioNotConnected(*selection_), *selection_);
            current = count() - 1;
        }
    }
    setCurrentIndex(current);
    rebuilding_ = false;
}

}  // namespace zevor
