// The engine's steady tick (16 clips, 8 of them fading, 4 registered views)
// and a GO of a prepared cue. A counting operator new shows whether a steady
// tick allocates: the "allocs/tick" counter must stay 0.
#include "playback/FakeMediaPlayer.h"
#include "support/stage/StageRig.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "AllocationCount.h"


using namespace zevor;

namespace {

// A clock moved by hand and a scheduler that never fires: the benchmark calls
// tick() itself.
struct ManualClock final : MediaClock {
    // Moves when the benchmark writes to it and at no other time, so the step between two ticks is
    // exactly what the loop adds.
    double t = 1000;
    double now() const override { return t; }
};
// Drops the callbacks but still gives out a new, nonzero id for each request, so callers can keep
// and cancel tasks as usual while no scheduled work runs between the timed ticks.
struct IdleScheduler final : Scheduler {
    TaskId next = 0;
    TaskId after(double, std::function<void()>) override { return ++next; }
    TaskId every(double, std::function<void()>) override { return ++next; }
    void cancel(TaskId) override {}
};

// A player that only keeps its settings, so that the figure is the engine's.
class NullPlayer final : public MediaPlayer {
public:
    void load(const QString& p) override { path_ = p; }
    QString path() const override { return path_; }
    // Ready even before load(), so a clip has no status change to wait for; setOnStatus() below
    // can therefore drop its callback.
    Status status() const override { return Status::ready; }
    QString errorText() const override { return {}; }
    void setDefaultRate(double r) override { defaultRate_ = r; }
    double defaultRate() const override { return defaultRate_; }
    // As in a real player, playing means a nonzero rate: play() takes the default rate and pause()
    // sets 0.
    void play() override { rate_ = defaultRate_; }
    void pause() override { rate_ = 0; }
    void setRate(double r) override { rate_ = r; }
    double rate() const override { return rate_; }
    bool canPlayReverse() const override { return true; }
    void seek(double) override {}
    // The position stays at 0 of a 60-second duration, so however long the benchmark runs, no clip
    // comes near its end.
    double currentTime() const override { return 0; }
    std::optional<double> duration() const override { return 60.0; }
    QSize pictureSize() const override { return {1920, 1080}; }
    void setEndTime(std::optional<double>) override {}
    std::optional<double> endTime() const override { return std::nullopt; }
    void setLoopRange(std::optional<MediaTimeRange>) override {}
    std::optional<MediaTimeRange> loopRange() const override { return std::nullopt; }
    void setLoopWhole(bool) override {}
    bool loopWhole() const override { return false; }
    void setHoldLastFrame(bool) override {}
    bool holdLastFrame() const override { return true; }
    // A plain store, so volume changes during a fade add next to nothing of the player's own to
    // the figure.
    void setVolume(double v) override { volume_ = v; }
    double volume() const override { return volume_; }
    void setMuted(bool) override {}
    bool muted() const override { return false; }
    void setAudioDevice(const std::optional<QString>& d) override { device_ = d; }
    std::optional<QString> audioDevice() const override { return device_; }
    // The observers are dropped and get distinct ids. No end is ever reported, which keeps the
    // clips on air for the whole run.
    ObserverId addEndObserver(std::function<void()>) override { return ++ids_; }
    ObserverId addBoundaryObserver(double, std::function<void()>) override { return ++ids_; }
    ObserverId addPeriodicObserver(double, std::function<void(double)>) override { return ++ids_; }
    void removeObserver(ObserverId) override {}
    void setOnStatus(std::function<void(Status)>) override {}
    void setOnSize(std::function<void(QSize)>) override {}
    void setOnDuration(std::function<void(std::optional<double>)>) override {}
    VideoFrameSource& frameSource() override { return frames_; }

private:
    QString path_;
    double defaultRate_ = 1, rate_ = 0, volume_ = 1;
    std::optional<QString> device_;
    ObserverId ids_ = 0;
    FakeFrameSource frames_;
};

// Each clip gets a player of its own, so rate, volume and path are not shared between the sixteen.
struct NullBackend final : MediaBackend {
    std::unique_ptr<MediaPlayer> createPlayer(bool) override { return std::make_unique<NullPlayer>(); }
};

// Draws nothing: the figure contains the engine's calls to its views but no painting.
struct CountingView final : StageViewSink {
    long renders = 0;
    void render() override { ++renders; }
};

QString makeFile(QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    return path;
}

}  // namespace

static void BM_SteadyTick16Clips8Fading4Views(benchmark::State& state) {
    // Clock, scheduler and backend are handed over as bare pointers, so they are declared before
    // the rig and outlive its engine.
    ManualClock clock;
    IdleScheduler scheduler;
    NullBackend backend;
    test::StageRig rig([&](PlaybackEngine::Services& s) {
        s.clock = &clock;
        s.wall = &systemWallClock();
        s.scheduler = &scheduler;
        s.media = &backend;
    });
    QTemporaryDir& dir = rig.dir;
    PlaybackEngine& engine = *rig.engine;
    CountingView views[4];
    for (auto& v : views) engine.registerView(&v);
    for (int i = 0; i < 16; ++i) {
        Cue c;
        c.number = QString::number(i + 1);
        c.kind = CueKind::video;
        c.filePath = makeFile(dir, QStringLiteral("m%1.mov").arg(i));
        // Four clips go to each layer, for example 0, 4, 8 and 12 to the first. As the transition
        // below goes by odd and even, the clips of the second and fourth layers all fade and the
        // others are all cuts.
        c.layer = kAllCueLayers[i % 4];
        c.layerOnTop = true;  // each GO keeps the others
        c.volume = 0.8;
        // Half of them fade in over a very long time, so every tick fades.
        c.transition = i % 2 ? TransitionKind::crossfade : TransitionKind::cut;
        // Set on the cuts as well, where it plays no part in choosing the transition. At 1/60 per
        // tick, a fade is about a billionth done after 60 ticks, so it cannot finish during the
        // run.
        c.transitionDuration = 1e9;
        engine.go(c);
    }
    // With fewer clips the tick would have less to do and the figure would look better than it is.
    if (engine.clips().size() != 16) state.SkipWithError("clips did not go on air");
    // Buffers that grow during the first ticks would otherwise show up as allocations of the
    // steady state.
    for (int i = 0; i < 200; ++i) {  // warm the reused buffers
        clock.t += 1.0 / 60.0;
        engine.tick();
    }
    long allocs = 0;
    for (auto _ : state) {
        clock.t += 1.0 / 60.0;
        // Just the tick is inside the counted call, so allocations by the benchmark library or the
        // loop stay out of the total.
        allocs += allocationsDuring([&] { engine.tick(); });
    }
    // A mean, so even rare allocations show: 5 in 1,000 ticks give 0.005, not 0.
    state.counters["allocs/tick"] = benchmark::Counter(double(allocs) / double(state.iterations()));
    // The view has been counting since it was registered, so the 200 warm-up ticks are in its
    // total and have to be in the divisor too.
    state.counters["renders/tick"] =
        benchmark::Counter(double(views[0].renders) / double(state.iterations() + 200));
}
BENCHMARK(BM_SteadyTick16Clips8Fading4Views)->Unit(benchmark::kMicrosecond);

static void BM_GoOfPreparedCueToOnAir(benchmark::State& state) {
    // Empty until the rig's callback runs, because the fake backend needs the clock and scheduler
    // that the rig puts in the services. Declared outside the callback, it lives on after it, as
    // the engine keeps a bare pointer.
    std::unique_ptr<FakeMediaBackend> backend;
    test::StageRig rig([&](PlaybackEngine::Services& s) {
        backend = std::make_unique<FakeMediaBackend>(*s.clock, *s.scheduler);
        s.media = backend.get();
    });
    QTemporaryDir& dir = rig.dir;
    PlaybackEngine& engine = *rig.engine;
    CountingView view;
    engine.registerView(&view);
    Cue playing;
    playing.kind = CueKind::video;
    playing.filePath = makeFile(dir, QStringLiteral("playing.mov"));
    playing.transition = TransitionKind::cut;
    Cue standby = playing;
    // The copy has taken over the id of playing, so it needs a new one to count as a different
    // cue.
    standby.id = QUuid::createUuid();
    standby.filePath = makeFile(dir, QStringLiteral("standby.mov"));
    standby.transition = TransitionKind::crossfade;
    for (auto _ : state) {
        // Each pass starts from the same state, set up untimed: the clips of the last pass are
        // stopped, one cue is on air and the other is prepared. The timed part is the GO alone.
        state.PauseTiming();
        engine.stopAll();
        engine.go(playing);
        engine.prepare(standby);
        state.ResumeTiming();
        engine.go(standby);
        benchmark::DoNotOptimize(engine.clips().size());
    }
    // After the last GO the prepared clip must have moved from preview to air, next to the playing
    // one that it fades over: no preview and two clips. Anything else means the figure is not that
    // of a prepared GO.
    if (engine.previewClip() || engine.clips().size() != 2) state.SkipWithError("the prepared clip was not used");
}
BENCHMARK(BM_GoOfPreparedCueToOnAir)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Set before the application object, which reads it as it is built, so the benchmark runs
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
