#pragma once
// Runs blocking work (reading files, decoding pictures) away from the main
// thread and hands the result back on it, so nothing on the main thread waits
// for a file. Tests and zevor-probe use InlineRunner: both parts at once.

#include <functional>

namespace zevor {

class WorkRunner {
public:
    virtual ~WorkRunner() = default;
    // `work` runs on a worker thread; `done` runs afterwards on the main thread.
    virtual void run(std::function<void()> work, std::function<void()> done) = 0;
};

// Qt's global thread pool; `done` is queued to the main thread.
WorkRunner& threadPoolRunner();

class InlineRunner final : public WorkRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        if (work) work();
        if (done) done();
    }
};

}  // namespace zevor
