#pragma once
// The live picture of one call slot, for the source id "call:" N. The call
// server keeps the feeds of each slot and hands them the slot's pictures.

#include "media/FrameFeed.h"

#include <QString>

#include <memory>
#include <optional>

namespace zevor::calls {

class CallFeed;

// Where call feeds register (main thread): at registration the feed gets the
// slot's latest picture at once and the guest is asked for a key frame.
class CallFeedRegistry {
public:
    virtual ~CallFeedRegistry() = default;
    virtual void registerFeed(const std::shared_ptr<CallFeed>& feed, int slot) = 0;
};

class CallFeed final : public media::FeedBase {
public:
    // Registered with `registry` when the rest after "call:" is a decimal number;
    // otherwise the feed stays alone and never shows a picture.
    static std::shared_ptr<CallFeed> make(const QString& sourceId, CallFeedRegistry* registry);
    // The slot number of a source id "call:" N.
    static std::optional<int> slotOf(const QString& sourceId);

    const QString& sourceId() const { return sourceId_; }
    std::optional<int> slot() const { return slot_; }
    // Layers keep the last picture and the feed stays with its registry; only
    // the latest picture a newly registered layer would get is forgotten.
    void stop() override;
    bool hasLatest() const { return hasLatest_; }
    // Main thread: a picture from the server.
    void present(QImage picture);

private:
    CallFeed(QString sourceId, std::optional<int> slot) : sourceId_(std::move(sourceId)), slot_(slot) {}
    QString sourceId_;
    std::optional<int> slot_;
    bool hasLatest_ = false;
};

}  // namespace zevor::calls
