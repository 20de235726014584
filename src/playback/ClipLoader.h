#pragma once
// The one way the engine reads the media of a cue: on the loader (a worker),
// the media handed back on the main thread. A read made on a channel is
// dropped when the channel moved on before it came back (a newer read of the
// same purpose, or a cancel); no read calls back once the loader is gone.

#include "playback/MediaLoading.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zevor {

class Scheduler;

// A purpose of reads of which only the latest counts (the standby's preview,
// the T-bar's clip).
class ReadChannel {
public:
    // Drops every read begun on this channel so far.
    void supersede() { ++generation_; }
    uint64_t generation() const { return generation_; }

private:
    uint64_t generation_ = 0;
};

class ClipLoader {
public:
    using Done = std::function<void(const ClipMedia&)>;

    ClipLoader(Scheduler& scheduler, WorkRunner& runner);
    ClipLoader(const ClipLoader&) = delete;
    ClipLoader& operator=(const ClipLoader&) = delete;
    ~ClipLoader();

    // Reads every file of `cue`'s clip; `done` runs on the main thread with
    // them, unless `channel` was superseded meanwhile. The channel must
    // outlive the loader.
    void read(const Cue& cue, Done done, const ReadChannel* channel = nullptr);
    // Reads still to come back (dropped ones included until they do).
    size_t inFlight() const { return inFlight_; }

private:
    Scheduler& scheduler_;
    WorkRunner& runner_;
    size_t inFlight_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zevor
