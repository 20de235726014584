#pragma once
// A playback engine on virtual time with fake players, fake live audio, an
// inline loader and a counting stage view, plus small cue builders.

#include "control/Diagnostics.h"
#include "playback/FakeMediaPlayer.h"
#include "playback/PlaybackEngine.h"
#include "platform/FakeTime.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zevor::test {

class FakeLiveAudio final : public LiveAudio {
public:
    explicit FakeLiveAudio(QString source) : source(std::move(source)) {}
    void setOutputDeviceUID(const std::optional<QString>& uid) override { device = uid; }
    std::optional<QString> outputDeviceUID() const override { return device; }
    void setVolume(double v) override { level = v; }
    double volume() const override { return level; }
    void stop() override { stopped = true; }

    QString source;
    std::optional<QString> device;
    double level = 0;
    bool stopped = false;
};

class FakeLiveAudioFactory final : public LiveAudioFactory {
public:
    std::unique_ptr<LiveAudio> openCapture(const QString& id) override;
    std::unique_ptr<LiveAudio> openCall(int slot) override;
    std::vector<FakeLiveAudio*> opened;  // owned by the engine
    std::set<QString> missing;           // capture ids that fail to open
};

class CountingView final : public StageViewSink {
public:
    void render() override { ++renders; }
    int renders = 0;
};

// Holds loads until the test lets them finish, as a worker thread would.
class QueuedRunner final : public WorkRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.emplace_back(std::move(work), std::move(done));
    }
    void finishAll() {
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& [work, done] : now) {
            work();
            done();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    // Stage screens A, B and C.
    QUuid A, B, C;

    VirtualTime time{100.0};
    FakeMediaBackend backend{time, time};
    InlineRunner runner;
    FakeLiveAudioFactory live;
    QTemporaryDir dir;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<PlaybackEngine> engine;
    CountingView view;

    // Makes the engine again with another loader (the screens stay).
    void rebuild(WorkRunner& loader);

    // A file that exists (content irrelevant to the fake players).
    QString movie(const QString& name = QStringLiteral("clip.mov"));
    // A readable PNG of the given size.
    QString picture(const QString& name = QStringLiteral("still.png"), QSize size = {64, 36});

    Cue video(const QString& number, CueLayer layer = CueLayer::main);
    Cue still(const QString& number, CueLayer layer = CueLayer::main);
    Cue text(const QString& number, CueLayer layer = CueLayer::overlay);

    // The clip on air playing `cue` (by cue id), or nullptr.
    ClipPtr onAir(const Cue& cue) const;
    std::vector<QString> onAirNumbers() const;
    // Log entries under a category.
    std::vector<QString> logged(const QString& category) const;
    // Advance virtual time (ticks run on the way).
    void advance(double seconds) { time.advance(seconds); }
};

}  // namespace zevor::test
