/*
 * Loads a cue's media through the runner and passes them to the caller only if the loader still
 * exists and the channel's generation is unchanged since the read began.
 */
#include "playback/ClipLoader.h"

namespace zevor {

ClipLoader::ClipLoader(Scheduler& scheduler, WorkRunner& runner) : scheduler_(scheduler), runner_(runner) {}

ClipLoader::~ClipLoader() { *alive_ = false; }

void ClipLoader::read(const Cue& cue, Done done, const ReadChannel* channel) {
    auto media = std::make_shared<ClipMedia>();
    std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = channel ? channel->generation() : 0;
    ++inFlight_;
    // The job takes the scheduler and runner by pointer, not through this, because it may outlast
    // the loader.
    runner_.run([media, cue, scheduler = &scheduler_, runner = &runner_] { *media = loadClipMedia(cue, *scheduler, *runner); },
                [this, alive, media, channel, generation, done = std::move(done)] {
                    const auto live = alive.lock();
                    if (!live || !*live) return;
                    // Counted down before the channel check, so superseded reads leave the count
                    // too.
                    --inFlight_;
                    if (channel && channel->generation() != generation) return;
                    done(*media);
                });
}

}  // namespace zevor
