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

// What a fake live source went through; owned by the factory, so a test can
// read it after the engine released (and destroyed) the source.
struct LiveAudioRecord {
    QString source;
    std::optional<QString> device;
    double level = 0;
    bool stopped = false;
    bool destroyed = false;
};

class FakeLiveAudio final : public LiveAudio {
public:
    explicit FakeLiveAudio(std::shared_ptr<LiveAudioRecord> record) : record_(std::move(record)) {}
    ~FakeLiveAudio() override { record_->destroyed = true; }
    void setOutputDeviceUID(const std::optional<QString>& uid) override { record_->device = uid; }
    std::optional<QString> outputDeviceUID() const override { return record_->device; }
    void setVolume(double v) override { record_->level = v; }
    double volume() const override { return record_->level; }
    void stop() override { record_->stopped = true; }

private:
    std::shared_ptr<LiveAudioRecord> record_;
};

class FakeLiveAudioFactory final : public LiveAudioFactory {
public:
    std::unique_ptr<LiveAudio> openCapture(const QString& id) override;
    std::unique_ptr<LiveAudio> openCall(int slot) override;
    // Every source opened, in order; the records outlive the sources.
    std::vector<std::shared_ptr<LiveAudioRecord>> opened;
    std::set<QString> missing;  // capture ids that fail to open

private:
    std::unique_ptr<LiveAudio> open(QString source);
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
    // Lets job `index` (in the order given) finish alone; the others stay queued.
    void finish(size_t index) {
        auto [work, done] = std::move(jobs.at(index));
        jobs.erase(jobs.begin() + std::ptrdiff_t(index));
        work();
        done();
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
