#pragma once
// One running analysis of an audio input: the input's blocks are analysed on
// the capture thread and merged into a snapshot the modulation engine reads
// and clears on the main thread.

#include "audio/AudioAnalysis.h"

#include <QString>

#include <functional>
#include <memory>

namespace zevor {

class AnalysisInput {
public:
    // Each runs on the main thread; none runs once the input is destroyed.
    struct Handlers {
        std::function<void()> listening;                    // the input opened
        std::function<void(const QString& reason)> failed;  // could not open, or lost; nothing follows
    };
    virtual ~AnalysisInput() = default;
    // The loudest values since the last call, then zeros. Main thread.
    virtual AudioLevels take() = 0;
};

// Opens `deviceUid` (empty: the default input). Must be called on the main thread.
using AnalysisInputFactory =
    std::function<std::unique_ptr<AnalysisInput>(const QString& deviceUid, AnalysisInput::Handlers handlers)>;

// On the sound server, through AudioInputStream: every channel, mixed to
// mono, in whole blocks of 1024 frames.
AnalysisInputFactory audioAnalyzers();

// For tests: the values come from `feed`, failures from `fail`.
class FakeAnalysisInput final : public AnalysisInput {
public:
    explicit FakeAnalysisInput(Handlers h) : handlers(std::move(h)) {}
    AudioLevels take() override { return snapshot.take(); }
    void feed(const AudioLevels& v) { snapshot.merge(v); }
    void listen() { if (handlers.listening) handlers.listening(); }
    void fail(const QString& reason) { if (handlers.failed) handlers.failed(reason); }
    Handlers handlers;
    LevelsSnapshot snapshot;
};

}  // namespace zevor
