#pragma once
// The pre-show check: one list of everything that would go wrong on stage, built anew on every
// call from the controller, its engine, the live sources on offer and the file system. Errors
// first, then warnings, then notes, each group in the order the rules found them. Reads only;
// main thread (it tests files synchronously).

#include "control/Services.h"

namespace zevor {

class PlaybackEngine;

class ShowCheck final : public ShowCheckService {
public:
    // `engine` holds the test signal; none: the controller's engine when it is a PlaybackEngine,
    // else no test signal is looked at.
    explicit ShowCheck(const PlaybackEngine* engine = nullptr) : engine_(engine) {}
    std::vector<ShowCheckIssue> run(const ShowController& controller) const override;

private:
    const PlaybackEngine* engine_;
};

}  // namespace zevor
