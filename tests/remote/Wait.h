#pragma once
// Runs the main loop until `done` holds or a generous deadline passes (a
// loaded machine can take many seconds to start a server or connect a port).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace zevor::test {

template <class F> bool waitUntil(F&& done, int timeoutMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(500);
    }
    return true;
}

}  // namespace zevor::test
