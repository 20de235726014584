#pragma once
// A service pairs new devices only while its window is shown: this follows the
// window's show and hide, and closes the pairing when the window goes while shown.

#include <QObject>

#include <functional>

class QWidget;

namespace zevor {

class PairingWhileShown final : public QObject {
public:
    PairingWhileShown(QWidget* window, std::function<void(bool open)> setOpen);
    ~PairingWhileShown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void(bool)> setOpen_;
};

}  // namespace zevor
