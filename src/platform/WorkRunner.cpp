#include "platform/WorkRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace zevor {

WorkPool::WorkPool(const QString& name, int threads) : pool_(new QThreadPool) {
    pool_->setObjectName(name);
    pool_->setMaxThreadCount(threads);
}

// Deleting a QThreadPool waits for its threads, and a thread blocked in a
// read must not hold up the exit: pools live to the end of the process.
WorkPool::~WorkPool() = default;

void WorkPool::run(std::function<void()> work, std::function<void()> done) {
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    pool_->start([work = std::move(work), done = std::move(done), app]() mutable {
        if (work) work();
        if (done && app) QMetaObject::invokeMethod(app.data(), std::move(done), Qt::QueuedConnection);
    });
}

bool WorkPool::waitForDone(int msecs) { return pool_->waitForDone(msecs); }

namespace workPools {

namespace {
template <int N> WorkPool& pool(const char* name, int threads) {
    static WorkPool* p = new WorkPool(QString::fromLatin1(name), threads);
    return *p;
}
}  // namespace

WorkPool& files() { return pool<0>("zevor-files", 4); }
WorkPool& teardown() { return pool<1>("zevor-teardown", 2); }
WorkPool& prefetch() { return pool<2>("zevor-prefetch", 2); }
WorkPool& log() { return pool<3>("zevor-log", 1); }
WorkPool& showFiles() { return pool<4>("zevor-shows", 1); }
WorkPool& secrets() { return pool<5>("zevor-secrets", 1); }
WorkPool& scans() { return pool<6>("zevor-scans", 1); }
WorkPool& calibration() { return pool<7>("vostrane.calibration", 1); }

bool shutdown(int msecs) {
    const QDeadlineTimer deadline(std::max(0, msecs));
    bool all = true;
    // The log last: work in the other pools may still add lines.
    for (WorkPool* p : {&prefetch(), &files(), &showFiles(), &secrets(), &scans(), &calibration(), &teardown(), &log()})
        all = p->waitForDone(int(std::max<qint64>(0, deadline.remainingTime()))) && all;
    return all;
}

}  // namespace workPools
}  // namespace zevor
