/*
 * Runs posted work in order on one thread. Callers and worker share the queue and its flags under
 * one lock, and one condition signals both new and finished work.
 */
#include "calls/SerialQueue.h"

#include <pthread.h>

namespace zevor::calls {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void SerialQueue::run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        // Stopping ends the loop only once the queue is empty, so work posted earlier still runs.
        if (queue_.empty()) return;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // Unlocked, so the work itself may post; running_ keeps drain() waiting meanwhile.
        guard.unlock();
        work();
        guard.lock();
        running_ = false;
        changed_.notify_all();
    }
}

void SerialQueue::drain() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return queue_.empty() && !running_; });
}

}  // namespace zevor::calls
