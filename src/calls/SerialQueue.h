#pragma once
// Work run one at a time, in order, on a named thread of its own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zevor::calls {

class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    // Runs what is still queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> work);
    // Returns once everything posted before it has run.
    void drain();

private:
    void run();
    std::string name_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zevor::calls
