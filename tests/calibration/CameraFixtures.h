#pragma once
// A scan tablet link the tests plug tablets into, and what the calibration camera tests share.

#include "devicelink/ScanCameraLink.h"

#include <QFile>

#include <utility>
#include <vector>

namespace zevor::test {

class FakeTabletLink final : public devicelink::ScanCameraLink {
public:
    bool enabled() const override { return true; }
    std::optional<QString> deviceName() const override { return name; }
    bool deviceHasCamera() const override { return hasCamera; }
    std::optional<devicelink::ScanCameraStatus> cameraStatus() const override { return std::nullopt; }
    std::optional<QString> pairingPIN() const override { return std::nullopt; }
    std::optional<QString> pairingDevice() const override { return std::nullopt; }
    bool sendCameraCommand(const devicelink::ScanCameraCommand& command) override {
        if (!name) return false;
        sent.push_back(command);
        return true;
    }

    // A tablet becomes the active one, or the active one goes.
    void connect(const QString& tablet, bool camera = true) {
        name = tablet;
        hasCamera = camera;
        if (onCameraDevice) onCameraDevice(true);
    }
    void drop() {
        name.reset();
        if (onCameraDevice) onCameraDevice(false);
    }

    std::optional<QString> name;
    bool hasCamera = false;
    std::vector<devicelink::ScanCameraCommand> sent;
};

inline QByteArray testData(const char* name) {
    QFile f(QStringLiteral(ZEVOR_TEST_DATA "/") + QString::fromUtf8(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace zevor::test
