#pragma once
// The guest-call slots as live sources. Until the call server exists this is
// a server with calls switched off.

#include "media/FrameFeed.h"
#include "media/LiveSources.h"

#include <memory>
#include <optional>
#include <vector>

namespace zevor::media {

class CallSources {
public:
    virtual ~CallSources() = default;
    // One per slot while calls are on, none otherwise.
    virtual std::vector<LiveSourceInfo> sourceInfos() const = 0;
    virtual std::vector<LiveAudioSourceInfo> audioSourceInfos() const = 0;
    // For an id beginning "call:"; none once the slot's video arrives.
    virtual std::optional<QString> problem(const QString& sourceID) const = 0;
    virtual std::shared_ptr<FrameFeed> makeFeed(const QString& sourceID) = 0;
};

// Calls switched off: no slot listed, feeds that never show a frame.
class CallsOff final : public CallSources {
public:
    std::vector<LiveSourceInfo> sourceInfos() const override { return {}; }
    std::vector<LiveAudioSourceInfo> audioSourceInfos() const override { return {}; }
    std::optional<QString> problem(const QString& sourceID) const override;
    std::shared_ptr<FrameFeed> makeFeed(const QString& sourceID) override;
};

}  // namespace zevor::media
