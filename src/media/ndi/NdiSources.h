#pragma once
// NDI sources on the network: the finder, one receiver thread per shown
// source and the feeds they fill.

#include "media/FrameFeed.h"
#include "media/LiveSources.h"
#include "media/ndi/NdiRuntime.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zevor::media {

// Receives one NDI source on a detached thread of its own ("vostrane.ndi.re").
// The thread keeps the runtime loaded until it ends; cancel() ends it within
// one capture wait (200 ms) without waiting for it.
class NdiReceiver {
public:
    struct Counters {
        std::atomic<uint64_t> accepted{0};
        std::atomic<uint64_t> refused{0};
        std::atomic<bool> ended{false};
    };

    NdiReceiver(std::shared_ptr<NdiRuntime> runtime, QString ndiName, std::function<void(QImage)> onFrame);
    ~NdiReceiver();  // cancels
    void start();
    void cancel();
    const std::shared_ptr<Counters>& counters() const { return counters_; }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Counters> counters_;
};

class NdiFeed final : public FeedBase {
public:
    static std::shared_ptr<NdiFeed> make(std::shared_ptr<NdiRuntime> runtime, QString ndiName);
    NdiFeed(std::shared_ptr<NdiRuntime> runtime, QString ndiName);
    void restartIfNeeded() override;
    const NdiReceiver* receiver() const { return receiver_.get(); }

protected:
    void stopSource() override;

private:
    std::shared_ptr<NdiRuntime> runtime_;
    QString name_;
    std::unique_ptr<NdiReceiver> receiver_;
};

// The NDI names on offer, polled on a thread of its own ("vostrane.ndi.find")
// half a second after start, then every `period` seconds. Lives on the main thread.
class NdiSources : public QObject {
    Q_OBJECT
public:
    explicit NdiSources(std::shared_ptr<NdiRuntime> runtime, double period = 2.0, QObject* parent = nullptr);
    ~NdiSources() override;

    bool isReady() const { return runtime_ && runtime_->isReady(); }
    const std::shared_ptr<NdiRuntime>& runtime() const { return runtime_; }
    // Sorted.
    const QStringList& names() const { return names_; }
    std::vector<LiveSourceInfo> list() const;
    std::shared_ptr<FrameFeed> makeFeed(const QString& sourceID);

signals:
    void changed();

private:
    void setNames(QStringList names);

    std::shared_ptr<NdiRuntime> runtime_;
    double period_;
    QStringList names_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
};

}  // namespace zevor::media
