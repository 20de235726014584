// The modulation engine on virtual time: oscillators, beat clock, tap and
// automatic tempo, macros, the audio values, the settings and the analysis
// states, with a fake analysis input.
#include "audio/ModulationEngine.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zevor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Rig {
    VirtualTime time{1000.0};
    MemorySettings settings;
    FakeAudioInputs inputs;
    std::vector<QString> opened;  // device asked of each analysis input
    FakeAnalysisInput* input = nullptr;
    std::vector<double> applied;
    std::vector<QString> logged;
    std::unique_ptr<ModulationEngine> engine;

    ModulationEngine& make(MicrophonePermission* permission = nullptr) {
        ModulationEngine::Services s;
        s.settings = &settings;
        s.clock = &time;
        s.scheduler = &time;
        s.inputs = &inputs;
        s.permission = permission;
        s.analyzers = [this](const QString& uid, AnalysisInput::Handlers h) {
            opened.push_back(uid);
            auto in = std::make_unique<FakeAnalysisInput>(std::move(h));
            input = in.get();
            return in;
        };
        s.apply = [this](double now) { applied.push_back(now); };
        s.log = [this](const QString&, const QString& text) { logged.push_back(text); };
        engine = std::make_unique<ModulationEngine>(s);
        return *engine;
    }
    void enableAnalysis() { settings.setValue(QStringLiteral("audioAnalysis"), true); }
    // One tick 1/60 s later, after feeding the input.
    void tickWith(const AudioLevels& v) {
        if (input) input->feed(v);
        time.advance(ModulationEngine::kTickInterval);
        engine->tick();
    }
};

Modulation lfo(LFOShape shape, double rate, bool sync) {
    Modulation m;
    m.source = ModSource::lfo;
    m.shape = shape;
    m.rate = rate;
    m.syncToBPM = sync;
    return m;
}

TEST(ModulationEngine, OscillatorShapesOverOneCycle) {
    Rig rig;
    auto& e = rig.make();
    const double t0 = rig.time.now();  // the launch and the beat anchor
    struct Row {
        LFOShape shape;
        double f;
        double value;
    };
    const Row rows[] = {
        {LFOShape::sine, 0, 0},       {LFOShape::sine, 0.25, 0.5},   {LFOShape::sine, 0.5, 1},
        {LFOShape::triangle, 0, 0},   {LFOShape::triangle, 0.25, 0.5}, {LFOShape::triangle, 0.5, 1},
        {LFOShape::square, 0.25, 1},  {LFOShape::square, 0.5, 0},    {LFOShape::square, 0.75, 0},
        {LFOShape::saw, 0.3, 0.3},    {LFOShape::saw, 0.9, 0.9},
        {LFOShape::random, 0.5, 0},   {LFOShape::random, 1.5, 0.2807}, {LFOShape::random, 2.1, 0.8591},
        {LFOShape::random, 3.9, 0.6487},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << rawValue(r.shape).toStdString() << " at " << r.f);
        // Free-running at 2 cycles a second: f cycles after launch.
        EXPECT_NEAR(e.lfo(lfo(r.shape, 2, false), t0 + r.f / 2), r.value, 1e-9);
        // Synchronised at 120 BPM, 1 beat per cycle: the same phase half a second a cycle.
        EXPECT_NEAR(e.lfo(lfo(r.shape, 1, true), t0 + r.f * 0.5), r.value, 1e-9);
    }
    // Every node asking the same question gets the same answer.
    const Modulation random = lfo(LFOShape::random, 3, false);
    EXPECT_EQ(e.value(random, t0 + 7.7), e.value(random, t0 + 7.7));
    EXPECT_EQ(ModulationEngine::randomValue(-1), ModulationEngine::randomValue(-1));
    EXPECT_LT(ModulationEngine::randomValue(-1), 1.0);
}

TEST(ModulationEngine, SynchronisedOscillatorsCountBeatsPerCycle) {
    Rig rig;
    auto& e = rig.make();
    const double t0 = rig.time.now();
    // Rate 4 at 120 BPM: one cycle every 2 s, starting on multiples of four beats.
    const Modulation four = lfo(LFOShape::saw, 4, true);
    EXPECT_NEAR(e.value(four, t0 + 1.0), 0.5, 1e-9);
    EXPECT_NEAR(e.value(four, t0 + 2.0), 0.0, 1e-9);
    EXPECT_NEAR(e.value(four, t0 + 5.0), 0.5, 1e-9);
    // Rate 0 behaves as 0.01 beats per cycle.
    EXPECT_NEAR(e.value(lfo(LFOShape::saw, 0, true), t0 + 0.0025), e.value(lfo(LFOShape::saw, 0.01, true), t0 + 0.0025),
                1e-12);
    EXPECT_NEAR(e.value(lfo(LFOShape::saw, 0, true), t0 + 0.0025), 0.5, 1e-9);
}

TEST(ModulationEngine, InputsThatAreNoNumbersOrHugeAreRefusedOrHeld) {
    Rig rig;
    auto& e = rig.make();
    // Tempo.
    struct BpmRow {
        double set, reads;
    };
    for (const BpmRow& r : {BpmRow{500, 300}, BpmRow{5, 20}, BpmRow{kNaN, 20}, BpmRow{kInf, 20}, BpmRow{-kInf, 20},
                            BpmRow{1e308, 300}, BpmRow{kNaN, 300}}) {
        e.setBPM(r.set);
        EXPECT_EQ(e.bpm(), r.reads) << r.set;
    }
    // Macros.
    struct MacroRow {
        int index;
        double set;
        std::array<double, 4> reads;
    };
    const MacroRow macros[] = {
        {0, 1.7, {1, 0, 0, 0}},    {1, -0.2, {1, 0, 0, 0}}, {1, 0.4, {1, 0.4, 0, 0}},
        {1, kNaN, {1, 0.4, 0, 0}}, {2, kInf, {1, 0.4, 1, 0}}, {4, 0.5, {1, 0.4, 1, 0}},
        {-1, 0.5, {1, 0.4, 1, 0}},
    };
    int told = 0;
    QObject::connect(&e, &ModulationEngine::macrosChanged, [&] { ++told; });
    for (const MacroRow& r : macros) {
        e.setMacro(r.index, r.set);
        EXPECT_EQ(e.macros(), r.reads) << r.index << " " << r.set;
    }
    EXPECT_EQ(told, 4);  // the refused ones tell nobody; an equal value does
    // Gain.
    for (double g : {kNaN, kInf, -kInf}) {
        e.setGain(g);
        EXPECT_EQ(e.gain(), 1.0);
    }
    e.setGain(1e300);
    EXPECT_EQ(e.gain(), ModulationEngine::kMaxGain);
    e.setGain(-3);
    EXPECT_EQ(e.gain(), 0.0);
    // Oscillator rates and times: every value stays a number in 0…1.
    const double t = rig.time.now() + 12.3;
    for (double rate : {kNaN, kInf, -kInf, 1e300, -5.0, 0.0})
        for (bool sync : {false, true})
            for (LFOShape shape : kAllLFOShapes)
                for (double at : {t, kNaN, kInf, 1e300}) {
                    const double v = e.value(lfo(shape, rate, sync), at);
                    EXPECT_TRUE(v >= 0 && v <= 1) << rate << " " << sync << " " << at << " -> " << v;
                }
}

TEST(ModulationEngine, GainReadFromTheSettingsIsHeldOrFallsBack) {
    struct Row {
        QVariant stored;
        double gain;
    };
    const Row rows[] = {{QVariant(0.5), 0.5}, {QVariant(QStringLiteral("molto")), 1}, {QVariant(kNaN), 1},
                        {QVariant(1e12), ModulationEngine::kMaxGain}};
    for (const Row& r : rows) {
        Rig rig;
        rig.settings.setValue(QStringLiteral("audioGain"), r.stored);
        EXPECT_EQ(rig.make().gain(), r.gain) << r.stored.toString().toStdString();
    }
}

TEST(ModulationEngine, TapTempo) {
    struct Case {
        const char* name;
        std::vector<double> gaps;  // before each tap after the first
        double bpm;
    };
    const Case cases[] = {
        {"every 0.5 s", {0.5, 0.5, 0.5}, 120},
        {"every 0.1 s, held", {0.1, 0.1}, 300},
        {"a ninth tap drops the first", {2.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 60 / 0.5},
        {"a tap 2.5 s later starts a new series", {0.25, 2.5, 1.0}, 60},
        {"a single tap after a pause keeps the tempo", {3.0}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto& e = rig.make();
        e.tap();
        for (double g : c.gaps) {
            rig.time.advance(g);
            e.tap();
        }
        EXPECT_NEAR(e.bpm(), c.bpm, 1e-9);
    }
    // The ninth-tap case: 2.0 s would be a long first interval if it stayed.
    Rig rig;
    auto& e = rig.make();
    e.tap();
    rig.time.advance(1.9);
    for (int i = 0; i < 8; ++i) {
        e.tap();
        rig.time.advance(0.5);
    }
    EXPECT_NEAR(e.bpm(), 120, 1e-9);
}

TEST(ModulationEngine, ATapRestartsTheBeatWithoutCountingIt) {
    Rig rig;
    auto& e = rig.make();
    rig.tickWith({});
    rig.time.advance(0.3);
    e.tick();
    const int64_t count = e.beatCount();
    e.tap();
    e.tick();
    EXPECT_EQ(e.beatPulse(), 1.0);
    EXPECT_EQ(e.beatCount(), count);
    EXPECT_EQ(e.bpm(), 120);
}

TEST(ModulationEngine, BeatClockFollowsTheTempoWithoutAnalysis) {
    Rig rig;
    auto& e = rig.make();
    e.start();
    rig.time.advance(1.02);  // 61 ticks: two beats at 120 BPM
    EXPECT_EQ(e.beatCount(), 2);
    EXPECT_EQ(e.level() + e.bass() + e.mid() + e.high(), 0.0);
    EXPECT_FALSE(e.isAnalyzing());
    EXPECT_GE(rig.applied.size(), 59u);
    EXPECT_NEAR(rig.applied.back(), rig.time.now(), ModulationEngine::kTickInterval);
    // Just before the next beat the pulse has decayed to about e^-5.
    rig.time.advance(0.48);
    EXPECT_LT(e.beatPulse(), 0.01);
    // A large change of tempo makes the index jump: the count grows by one.
    const int64_t before = e.beatCount();
    e.setBPM(300);
    e.tick();
    EXPECT_EQ(e.beatCount(), before + 1);
    // A second start adds no second timer.
    e.start();
    const size_t n = rig.applied.size();
    rig.time.advance(0.1);
    EXPECT_LE(rig.applied.size() - n, 7u);
}

TEST(ModulationEngine, AudioValuesSettleRiseAndFall) {
    Rig rig;
    rig.enableAnalysis();
    auto& e = rig.make();
    e.restartAnalyzer();
    ASSERT_NE(rig.input, nullptr);
    for (int i = 0; i < 120; ++i) rig.tickWith({0.3, 0.2, 0.1, 0.05});
    EXPECT_NEAR(e.level(), 1.0, 1e-6);
    EXPECT_NEAR(e.bass(), 1.0, 1e-6);
    // When the input stops the value falls by 15% of its distance each tick.
    rig.tickWith({});
    EXPECT_NEAR(e.level(), 0.85, 1e-6);
    rig.tickWith({});
    EXPECT_NEAR(e.level(), 0.85 * 0.85, 1e-6);
    // Gain below 1: the value settles at the gain.
    e.setGain(0.5);
    for (int i = 0; i < 120; ++i) rig.tickWith({0.3, 0.2, 0.1, 0.05});
    EXPECT_NEAR(e.level(), 0.5, 1e-6);
    // A first rise goes 60% of the way.
    Rig fresh;
    fresh.enableAnalysis();
    auto& f = fresh.make();
    f.restartAnalyzer();
    fresh.tickWith({0.05, 0, 0, 0});
    EXPECT_NEAR(f.level(), 0.6, 1e-9);
    // Hiss below the floor of 0.02 is not amplified to full scale.
    for (int i = 0; i < 3000; ++i) fresh.tickWith({0.002, 0, 0, 0});
    EXPECT_NEAR(f.level(), 0.1, 1e-3);
    // A block that is no number counts as silence and leaves the peak usable.
    fresh.tickWith({kNaN, kInf, -kInf, kNaN});
    for (double v : {f.level(), f.bass(), f.mid(), f.high()}) EXPECT_TRUE(std::isfinite(v));
    for (int i = 0; i < 200; ++i) fresh.tickWith({0.3, 0, 0, 0});
    EXPECT_NEAR(f.level(), 1.0, 1e-6);
}

// Bass onsets every `gap` seconds for `count` onsets: one loud tick, then quiet.
void onsets(Rig& rig, double gap, int count) {
    const int ticks = int(std::lround(gap * 60));
    for (int n = 0; n < count; ++n) {
        rig.tickWith({0, 1, 0, 0});
        for (int i = 1; i < ticks; ++i) rig.tickWith({0, 0.001, 0, 0});
    }
}

TEST(ModulationEngine, AutomaticTempoFromBassOnsets) {
    struct Case {
        const char* name;
        double gap;
        int onsets;
        double bpm;
    };
    // The first onset only sets the time; the tempo first moves at the fourth interval.
    const Case cases[] = {
        {"three intervals move nothing", 0.5, 4, 120},
        {"200 BPM is halved to 100: 120 becomes 114", 0.3, 5, 114},
        {"37.5 BPM is doubled to 75", 1.6, 5, 0.3 * 75 + 0.7 * 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.enableAnalysis();
        rig.settings.setValue(QStringLiteral("autoBPM"), true);
        auto& e = rig.make();
        e.restartAnalyzer();
        onsets(rig, c.gap, c.onsets);
        EXPECT_NEAR(e.bpm(), c.bpm, 1e-6);
    }
    // Onsets closer than 0.28 s are ignored; a gap of 2 s records no interval.
    Rig rig;
    rig.enableAnalysis();
    auto& e = rig.make();
    e.setAutoBPM(true);
    e.restartAnalyzer();
    onsets(rig, 0.2, 12);  // every second one is taken: five intervals of 0.4 s (150 BPM)
    double want = 120;
    for (int i = 0; i < 2; ++i) want = 0.3 * 150 + 0.7 * want;
    EXPECT_NEAR(e.bpm(), want, 1e-6);
    onsets(rig, 2.5, 2);  // 0.4 s after the last taken one, then a gap of 2.5 s that records nothing
    want = 0.3 * 150 + 0.7 * want;
    EXPECT_NEAR(e.bpm(), want, 1e-6);
    EXPECT_GT(e.tempoDetections(), 0);
    // Off: nothing moves.
    Rig off;
    off.enableAnalysis();
    auto& o = off.make();
    o.restartAnalyzer();
    onsets(off, 0.3, 8);
    EXPECT_EQ(o.bpm(), 120);
}

TEST(ModulationEngine, SettingsAreWrittenOnEveryAssignment) {
    Rig rig;
    auto& e = rig.make();
    e.setAnalysisEnabled(false);  // equal value: written, restarts all the same
    EXPECT_EQ(rig.settings.writes(QStringLiteral("audioAnalysis")), 1);
    e.setGain(0.7);
    e.setGain(0.7);
    EXPECT_EQ(rig.settings.writes(QStringLiteral("audioGain")), 2);
    EXPECT_EQ(rig.settings.value(QStringLiteral("audioGain"))->toDouble(), 0.7);
    e.setAutoBPM(true);
    EXPECT_TRUE(rig.settings.boolean(QStringLiteral("autoBPM"), false));
    e.setInputDeviceUID(QStringLiteral("scheda"));
    EXPECT_EQ(rig.settings.text(QStringLiteral("audioInputUID")), QStringLiteral("scheda"));
    e.setInputDeviceUID(std::nullopt);
    EXPECT_FALSE(rig.settings.value(QStringLiteral("audioInputUID")).has_value());
    EXPECT_TRUE(rig.opened.empty());  // analysis is off throughout
    // Read once at creation.
    Rig again;
    again.settings.setValue(QStringLiteral("audioAnalysis"), true);
    again.settings.setValue(QStringLiteral("audioInputUID"), QStringLiteral("scheda"));
    again.settings.setValue(QStringLiteral("autoBPM"), true);
    auto& a = again.make();
    EXPECT_TRUE(a.analysisEnabled());
    EXPECT_EQ(a.inputDeviceUID(), QStringLiteral("scheda"));
    EXPECT_TRUE(a.autoBPM());
}

TEST(ModulationEngine, DeviceChoiceOpensAndFallsBackToTheDefaultInput) {
    Rig rig;
    rig.inputs.set({{QStringLiteral("scheda"), QStringLiteral("Scheda"), 2}});
    rig.enableAnalysis();
    auto& e = rig.make();
    e.start();
    e.setInputDeviceUID(QStringLiteral("scheda"));
    e.setInputDeviceUID(QStringLiteral("scheda"));  // the same: no restart
    e.setInputDeviceUID(QStringLiteral("sparita"));  // no such device: the default input, no problem
    EXPECT_EQ(rig.opened, (std::vector<QString>{QString(), QStringLiteral("scheda"), QString()}));
    EXPECT_FALSE(e.problem().has_value());
    EXPECT_TRUE(e.isAnalyzing());
    e.setAnalysisEnabled(false);
    EXPECT_FALSE(e.isAnalyzing());
}

class ScriptedPermission final : public MicrophonePermission {
public:
    State now = State::undecided;
    std::function<void()> pending;
    State state() const override { return now; }
    void request(std::function<void()> answered) override { pending = std::move(answered); }
};

TEST(ModulationEngine, MicrophonePermissionStates) {
    Rig rig;
    rig.enableAnalysis();
    ScriptedPermission permission;
    auto& e = rig.make(&permission);
    e.start();
    EXPECT_EQ(e.problem(), QStringLiteral("In attesa del permesso per il microfono"));
    EXPECT_FALSE(e.isAnalyzing());
    permission.now = MicrophonePermission::State::denied;
    ASSERT_TRUE(permission.pending);
    std::exchange(permission.pending, {})();
    EXPECT_EQ(e.problem(),
              QStringLiteral("Accesso al microfono negato (Impostazioni di Sistema ▸ Privacy ▸ Microfono)"));
    permission.now = MicrophonePermission::State::granted;
    e.setAnalysisEnabled(true);
    EXPECT_FALSE(e.problem().has_value());
    EXPECT_TRUE(e.isAnalyzing());
    AlwaysGranted linux;
    EXPECT_EQ(linux.state(), MicrophonePermission::State::granted);
}

TEST(ModulationEngine, ALostInputIsReportedAndAnalysisResumesWhenItReturns) {
    Rig rig;
    const AudioInputDevice card{QStringLiteral("scheda"), QStringLiteral("Scheda"), 2};
    rig.inputs.set({card});
    rig.settings.setValue(QStringLiteral("audioInputUID"), QStringLiteral("scheda"));
    rig.enableAnalysis();
    auto& e = rig.make();
    e.restartAnalyzer();
    rig.input->listen();
    for (int i = 0; i < 30; ++i) rig.tickWith({0.3, 0.3, 0.3, 0.3});
    ASSERT_GT(e.level(), 0.9);

    // The stream fails: the problem is shown and the values drop at once.
    rig.input->fail(QStringLiteral("flusso interrotto"));
    EXPECT_EQ(e.problem(), QStringLiteral("Ingresso audio non disponibile: flusso interrotto"));
    EXPECT_FALSE(e.isAnalyzing());
    rig.input = nullptr;
    rig.tickWith({});
    EXPECT_EQ(e.level(), 0.0);
    ASSERT_EQ(rig.logged.size(), 1u);

    // The device leaves and comes back: opened again, the problem stays until it listens.
    rig.inputs.set({});
    rig.time.advance(5);
    EXPECT_EQ(rig.opened.size(), 1u);  // no retry while the device is away
    rig.inputs.set({card});
    ASSERT_EQ(rig.opened.size(), 2u);
    EXPECT_EQ(rig.opened.back(), QStringLiteral("scheda"));
    EXPECT_TRUE(e.problem().has_value());
    rig.input->listen();
    EXPECT_FALSE(e.problem().has_value());
    for (int i = 0; i < 30; ++i) rig.tickWith({0.3, 0.3, 0.3, 0.3});
    EXPECT_GT(e.level(), 0.9);

    // A device that leaves the list is lost before its stream notices.
    rig.inputs.set({});
    EXPECT_EQ(e.problem(), QStringLiteral("Ingresso audio non disponibile: dispositivo scollegato"));
    rig.inputs.set({card});
    rig.input->listen();
    EXPECT_FALSE(e.problem().has_value());
}

TEST(ModulationEngine, ALostDefaultInputIsRetriedWithoutRepeatingTheLog) {
    Rig rig;
    rig.enableAnalysis();
    auto& e = rig.make();
    e.start();
    rig.input->fail(QStringLiteral("server audio non raggiungibile"));
    for (int i = 0; i < 3; ++i) {
        const size_t n = rig.opened.size();
        rig.time.advance(ModulationEngine::kRetryInterval + 0.01);
        ASSERT_EQ(rig.opened.size(), n + 1) << "retry " << i;
        rig.input->fail(QStringLiteral("server audio non raggiungibile"));
    }
    EXPECT_EQ(rig.logged.size(), 1u);
    rig.time.advance(ModulationEngine::kRetryInterval + 0.01);
    rig.input->listen();
    EXPECT_FALSE(e.problem().has_value());
    // Switched off while lost: no more retries.
    rig.input->fail(QStringLiteral("x"));
    e.setAnalysisEnabled(false);
    const size_t n = rig.opened.size();
    rig.time.advance(10);
    EXPECT_EQ(rig.opened.size(), n);
    EXPECT_FALSE(e.problem().has_value());
}

}  // namespace
}  // namespace zevor
