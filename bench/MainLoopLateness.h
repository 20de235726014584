#pragma once
// How late a 5 ms main-thread timer fires while something runs: the longest
// wait the main loop imposed on its other work.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace zevor::bench {

class MainLoopLateness {
public:
    explicit MainLoopLateness(double& worstMs) : worstMs_(worstMs) {
        clock_.start();
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            worstMs_ = std::max(worstMs_, double(clock_.elapsed() - expected_));
            expected_ = clock_.elapsed() + 5;
        });
        tick_.start(5);
    }
    qint64 elapsedMs() const { return clock_.elapsed(); }
    void stop() { tick_.stop(); }

private:
    double& worstMs_;
    QElapsedTimer clock_;
    qint64 expected_ = 5;
    QTimer tick_;
};

}  // namespace zevor::bench
