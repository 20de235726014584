#include "support/PrivateDisplay.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

namespace zevor::test {

PrivateDisplay::PrivateDisplay(QSize screen) {
    // A number drawn from a wide range rather than the lowest free one: an Xvfb
    // of another test that is shutting down removes its socket file late, and
    // on a number just given back that removed the new server's socket.
    for (int attempt = 0; attempt < 8 && name_.isEmpty(); ++attempt) {
        const int display = QRandomGenerator::global()->bounded(200, 30000);
        // -noreset: the server resets whenever its last client leaves, and a
        // program connecting just then (the application while a test polls
        // with xdotool) is turned away: "could not connect to display".
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(display), QStringLiteral("-noreset"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                     QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted(10000)) return;
        // Xvfb prints the number once it takes connections.
        QByteArray number;
        QDeadlineTimer deadline(20000);
        while (!number.contains('\n') && xvfb_.state() == QProcess::Running && !deadline.hasExpired()) {
            xvfb_.waitForReadyRead(50);
            number += xvfb_.readAllStandardOutput();
        }
        if (!number.trimmed().isEmpty() && xvfb_.state() == QProcess::Running) {
            name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        } else if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.kill();
            xvfb_.waitForFinished(5000);
        }
    }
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
