#include "support/PrivateDisplay.h"

#include <QDeadlineTimer>
#include <QThread>

namespace zevor::test {

PrivateDisplay::PrivateDisplay(QSize screen) {
    // Xvfb picks a free display and prints its number.
    xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    if (!xvfb_.waitForStarted(10000)) return;
    QByteArray number;
    QDeadlineTimer deadline(20000);
    while (!number.contains('\n') && xvfb_.state() == QProcess::Running && !deadline.hasExpired()) {
        xvfb_.waitForReadyRead(50);
        number += xvfb_.readAllStandardOutput();
    }
    if (!number.trimmed().isEmpty() && xvfb_.state() == QProcess::Running)
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

void PrivateDisplay::use() {
    if (name_.isEmpty() || used_) return;
    oldDisplay_ = qgetenv("DISPLAY");
    qputenv("DISPLAY", name_.toLatin1());
    qunsetenv("XAUTHORITY");
    used_ = true;
}

PrivateDisplay::~PrivateDisplay() {
    if (used_) qputenv("DISPLAY", oldDisplay_);
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(5000);
        }
    }
}

}  // namespace zevor::test
