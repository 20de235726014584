// The hub queue: tasks from any thread run on the hub thread, in order; a
// cancelled one never runs, even when cancelled from another thread.
#include "calls/CallService.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using namespace zevor;
using namespace zevor::calls;

// Posts a hundred numbered tasks to a QueueScheduler whose context object lives on another thread,
// and checks that they run there in posting order while two cancelled tasks leave no trace. A
// delayed task fulfils a promise, which tells the test when to look at the result. The queue goes
// out of scope first, then the context is deleted on its own thread, and the thread is stopped
// last.
TEST(CallQueue, RunsInOrderOnItsThreadAndHonoursCancel) {
    QThread thread;
    thread.setObjectName("dorbel.calls");
    auto* context = new QObject;
    context->moveToThread(&thread);
    thread.start();
    {
        QueueScheduler queue(context);
        std::mutex lock;
        std::vector<int> order;
        std::atomic<bool> elsewhere{false};
        std::promise<void> done;
        const auto cancelled = queue.after(0.05, [&] { order.push_back(-1); });
        queue.cancel(cancelled);
        const auto never = queue.post([&] { order.push_back(-2); });
        queue.cancel(never);
        for (int i = 0; i < 100; ++i) queue.post([&, i] {
            std::lock_guard g(lock);
            if (QThread::currentThread() != &thread) elsewhere = true;
            order.push_back(i);
        });
        queue.after(0.1, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        std::lock_guard g(lock);
        std::vector<int> expected(100);
        for (int i = 0; i < 100; ++i) expected[size_t(i)] = i;
        EXPECT_EQ(order, expected);
        EXPECT_FALSE(elsewhere);
        // Drain before the queue goes.
        std::promise<void> last;
        queue.post([&] { last.set_value(); });
        last.get_future().wait();
    }
    // The blocking call needs that thread's event loop, so it must come before quit().
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
