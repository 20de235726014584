#include "platform/qt/QtSystemBeep.h"

#include <QApplication>

namespace zevor {

void QtSystemBeep::beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

}  // namespace zevor
