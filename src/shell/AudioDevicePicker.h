#pragma once
// Picker of an audio output: the "none" entry, a divider, every connected
// device, and, when the chosen device is not connected, one entry
// "⚠︎ Non collegata (<uid>)" so the choice stays visible and selectable.

#include <QComboBox>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;
struct AudioOutputDevice;

struct AudioDeviceChoice {
    QString uid;
    QString label;
};

class AudioDevicePicker : public QComboBox {
    Q_OBJECT
public:
    explicit AudioDevicePicker(const QString& noneLabel, QWidget* parent = nullptr);

    void setDevices(std::vector<AudioDeviceChoice> devices);
    // Whether a uid is connected; by default, whether it is in the device list.
    void setAvailability(std::function<bool(const QString&)> isAvailable);
    void setSelection(const std::optional<QString>& uid);
    std::optional<QString> selection() const { return selection_; }

    // Follows the controller's device list and availability.
    void attachTo(const ShowController& controller);
    // "Altoparlanti (2 ch)", or the name alone without a channel count.
    static QString deviceLabel(const AudioOutputDevice& device);

signals:
    // The operator chose another entry.
    void selectionEdited(const std::optional<QString>& uid);

private:
    void rebuild();

    QString noneLabel_;
    std::vector<AudioDeviceChoice> devices_;
    std::function<bool(const QString&)> isAvailable_;
    std::optional<QString> selection_;
    bool rebuilding_ = false;
};

}  // namespace zevor
