#pragma once
// The hub thread "dorbel.calls" with its queue, the hub and the TLS listener
// that runs on it. The listener drops a connection beyond the limit or from a
// blocked host before any TLS byte; every connection and all parsing run there.

#include "calls/CallHub.h"
#include "platform/Time.h"

#include <QHostAddress>
#include <QSslServer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

namespace zevor::calls {

class CallConnection;
struct CallIdentity;
class GuestPage;

// Runs tasks on the thread of `context`; after(), post() and cancel() from any thread.
class QueueScheduler final : public Scheduler {
public:
    explicit QueueScheduler(QObject* context) : context_(context) {}
    TaskId after(double seconds, std::function<void()> fn) override;
    TaskId every(double seconds, std::function<void()> fn) override;
    void cancel(TaskId id) override;

private:
    TaskId start(double seconds, std::function<void()> fn, bool repeat);
    bool take(TaskId id, bool keep);

    QObject* context_;
    std::atomic<TaskId> next_{0};
    std::mutex mutex_;
    std::unordered_set<TaskId> live_;
};

class CallListener final : public QSslServer {
    Q_OBJECT
public:
    CallListener(CallHub& hub, Scheduler& queue, MediaClock& clock, const GuestPage& page, QObject* parent = nullptr);
    ~CallListener() override;
    size_t liveConnections() const { return connections_.size(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    CallHub& hub_;
    Scheduler& queue_;
    MediaClock& clock_;
    const GuestPage& page_;
    std::set<std::shared_ptr<CallConnection>> connections_;
};

// Destroy it while the application object still exists: the hub thread ends
// through a task queued to it.
class CallService {
public:
    CallService(MediaClock& clock, CallHub::MediaFactory makeMedia);
    ~CallService();

    CallHub& hub() { return *hub_; }
    Scheduler& queue() { return *queue_; }
    QThread* thread() { return &thread_; }

    // Opens (or reopens) the listener on the hub thread; `done` runs there with
    // an empty error and the port, or the Italian reason.
    void listen(const QHostAddress& address, quint16 port, const CallIdentity& identity,
                std::function<void(const QString& error, quint16 port)> done);
    // The same with the system's reason alone (empty when the listener is ready).
    void open(const QHostAddress& address, quint16 port, const CallIdentity& identity,
              std::function<void(const QString& reason)> done);
    void stopListening();

private:
    QThread thread_;
    QObject* context_ = nullptr;  // lives on the hub thread
    std::unique_ptr<GuestPage> page_;
    std::unique_ptr<QueueScheduler> queue_;
    std::unique_ptr<CallHub> hub_;
    MediaClock& clock_;
    CallListener* listener_ = nullptr;  // hub thread only
};

}  // namespace zevor::calls
