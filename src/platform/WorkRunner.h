#pragma once
// Runs blocking work (reading files, decoding pictures, releasing players)
// away from the main thread and hands the result back on it, so nothing on the
// main thread waits for a file. Tests and zevor-probe use InlineRunner: both
// parts at once.

#include <QString>

#include <functional>

class QThreadPool;

namespace zevor {

class WorkRunner {
public:
    virtual ~WorkRunner() = default;
    // `work` runs on a worker thread; `done` (may be empty) runs afterwards on
    // the main thread.
    virtual void run(std::function<void()> work, std::function<void()> done) = 0;
};

class InlineRunner final : public WorkRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        if (work) work();
        if (done) done();
    }
};

// A pool of worker threads of its own. `done` is queued to the application
// object; without one it is dropped. Never destroyed once made (see shutdown).
class WorkPool final : public WorkRunner {
public:
    WorkPool(const QString& name, int threads);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    void run(std::function<void()> work, std::function<void()> done) override;
    // Waits for the work started so far; false when `msecs` (-1: no limit)
    // ran out first.
    bool waitForDone(int msecs = -1);

private:
    ~WorkPool() override;
    QThreadPool* pool_;
};

// Named pools of worker threads, each with its own threads so that work of
// one kind never waits behind another: a player being released never holds
// up a GO's load, a read hung on a network mount holds one thread of its
// pool, not every load.
namespace workPools {

// Reading and decoding media files (several threads).
WorkPool& files();
// Reading and writing show files: one thread, in the order asked.
WorkPool& showFiles();
// Releasing media players.
WorkPool& teardown();
// Document pages rendered ahead of the operator.
WorkPool& prefetch();
// One thread, in order: appending the log file.
WorkPool& log();
// One thread, in order: the key store of the device links (an unlock prompt or a D-Bus wait
// holds this pool only).
WorkPool& secrets();
// One thread, in order: writing and reading the saved scan, so saves never land out of order.
WorkPool& scans();
// One thread: decoding the photos of a camera calibration run ("vostrane.calibration").
WorkPool& calibration();

// Waits for every pool's work, at most `msecs` in all. False when some work
// is still running (blocked): the pools are then left to the end of the
// process instead of being waited for.
bool shutdown(int msecs);

}  // namespace workPools
}  // namespace zevor
