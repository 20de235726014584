#pragma once
// What the calibration work uses of the scan tablet: its camera, over the active tablet's link.
// The scan server implements it.

#include "devicelink/ScanProtocol.h"

#include <QObject>

#include <functional>
#include <optional>

namespace zevor::devicelink {

class LinkConnection;

class ScanCameraLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool enabled() const = 0;
    virtual std::optional<QString> deviceName() const = 0;
    virtual bool deviceHasCamera() const = 0;
    virtual std::optional<ScanCameraStatus> cameraStatus() const = 0;
    virtual std::optional<QString> pairingPIN() const = 0;
    virtual std::optional<QString> pairingDevice() const = 0;
    // One camera frame on the active link; false without one.
    virtual bool sendCameraCommand(const ScanCameraCommand& command) = 0;

    std::function<void(const QByteArray& picture)> onCameraPreview;
    std::function<void(uint32_t id, const QByteArray& jpeg)> onCameraShot;
    std::function<void(bool active)> onCameraDevice;

signals:
    void changed();
};

// The frame of a camera command on `active`; false when there is no open link.
bool sendCameraCommand(LinkConnection* active, const ScanCameraCommand& command);

}  // namespace zevor::devicelink
