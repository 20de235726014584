/*
 * Turns a window's show and hide events into setOpen calls, letting the events pass on.
 */
#include "shell/PairingWhileShown.h"

#include <QEvent>
#include <QWidget>

namespace zevor {

PairingWhileShown::PairingWhileShown(QWidget* window, std::function<void(bool)> setOpen)
    : window_(window), setOpen_(std::move(setOpen)) {
    window_->installEventFilter(this);
}

PairingWhileShown::~PairingWhileShown() {
    // The window is still read here, so it must outlive this object.
    if (window_->isVisible()) setOpen_(false);
}

bool PairingWhileShown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show) setOpen_(true);
        else if (event->type() == QEvent::Hide) setOpen_(false);
    }
    return false;
}

}  // namespace zevor
