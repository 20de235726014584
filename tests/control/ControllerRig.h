/*
 * Runs a real ShowController on fakes, so that a test drives the controller and then reads what
 * reached each service. The rig's services() points at its own members, make() builds the
 * controller on them and records its commands in `sent`, and withCues() loads a numbered list and
 * empties the recorders, leaving only what the test itself causes. ServiceFakes is for tests that
 * put their own services together and need the gaps filled. Services are passed as pointers, so
 * the object holding the fakes has to outlive the controller using them.
 */
#pragma once
// A controller on fakes: virtual time, settings in memory, the recording
// engine, a log in a temporary folder, and recording stand-ins for the
// services of other subsystems. Every command that reaches onCommand is kept.

#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/Alerts.h"
#include "platform/AppPaths.h"
#include "platform/FakeTime.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace zevor::test {

struct RecordingAutomation final : AutomationService {
    // Only records the call. The cue does not enter `running`, so a test that wants a timeline
    // reported as running inserts the id itself.
    void startTimeline(const Cue& c) override { calls.push_back("startTimeline " + cueLabel(c)); }
    void stopTimeline(const QUuid& id) override {
        running.erase(id);
        calls.push_back("stopTimeline");
    }
    void stopAllTimelines() override {
        running.clear();
        calls.push_back("stopAllTimelines");
    }
    bool isTimelineRunning(const QUuid& id) const override { return running.count(id) > 0; }
    bool isTimelineStarting(const QUuid&) const override { return false; }
    void showOpened() override { calls.push_back("showOpened"); }
    std::set<QUuid> running;
    std::vector<std::string> calls;
};

struct RecordingBoard final : BoardGameService {
    // Shortens an id to its first four characters, with "-" for none: eliminating prize
    // 99999999-8888-… without a cue is recorded as "eliminate 9999 -". Ids that share those four
    // characters look the same in `calls`.
    static std::string id(const std::optional<QUuid>& u) { return u ? u->toString(QUuid::WithoutBraces).left(4).toStdString() : "-"; }
    void eliminate(const QUuid& p, const std::optional<QUuid>& c) override { calls.push_back("eliminate " + id(p) + " " + id(c)); }
    void openBox(int b, const std::optional<QUuid>& c) override { calls.push_back("openBox " + std::to_string(b) + " " + id(c)); }
    void confirmReveal(const std::optional<QUuid>& c) override { calls.push_back("confirmReveal " + id(c)); }
    void press(int n, const std::optional<QUuid>& c) override { calls.push_back("press " + std::to_string(n) + " " + id(c)); }
    void highlight(const std::optional<QUuid>& p, const std::optional<QUuid>& c) override { calls.push_back("highlight " + id(p) + " " + id(c)); }
    void undo(const std::optional<QUuid>& c) override { calls.push_back("undo " + id(c)); }
    // The brackets keep empty text and outer spaces visible in the record.
    void offerText(const QString& t, const std::optional<QUuid>& c) override { calls.push_back("offerText [" + t.toStdString() + "] " + id(c)); }
    void offerShow(const std::optional<QUuid>& c) override { calls.push_back("offerShow " + id(c)); }
    void offerAccept(const std::optional<QUuid>& c) override { calls.push_back("offerAccept " + id(c)); }
    void offerRefuse(const std::optional<QUuid>& c) override { calls.push_back("offerRefuse " + id(c)); }
    void offerHide(const std::optional<QUuid>& c) override { calls.push_back("offerHide " + id(c)); }
    void resetGame(const std::optional<QUuid>& c) override { calls.push_back("resetGame " + id(c)); }
    std::vector<std::string> calls;
};

struct RecordingWindows final : OutputWindowsService {
    void showOutputs() override { calls.push_back("showOutputs"); }
    void closeOutputs() override { calls.push_back("closeOutputs"); }
    void refreshMonitors() override { calls.push_back("refreshMonitors"); }
    void applyDefaultDisplay() override { calls.push_back("applyDefaultDisplay"); }
    void screensChanged() override { calls.push_back("screensChanged"); }
    std::vector<std::string> calls;
};

struct Learn final : RemoteControlService {
    bool learnMode() const override { return on; }
    void setLearnMode(bool v) override { on = v; }
    bool on = false;
};

// Keeps the work it is given until a test finishes it (work, then done), in
// any order, standing in for a pool of worker threads.
struct HeldWork final : WorkRunner {
    struct Job {
        std::function<void()> work, done;
    };
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.push_back({std::move(work), std::move(done)});
    }
    // Finishes the job at `index` among those still held.
    void finish(size_t index = 0) {
        // The job leaves the list before it runs, because its work or done may call run() again,
        // and a growing vector would invalidate a reference into it. An index past the end throws
        // from at().
        Job job = std::move(jobs.at(index));
        jobs.erase(jobs.begin() + std::ptrdiff_t(index));
        // Either half may be empty, and calling an empty std::function throws.
        if (job.work) job.work();
        if (job.done) job.done();
    }
    // Also finishes jobs that are queued while it runs, so it does not return if each job keeps
    // queuing another.
    void finishAll() {
        while (!jobs.empty()) finish(0);
    }
    std::vector<Job> jobs;
};

// Quiet fakes for the services a test does not look at: `fill` gives a set
// of services whatever is still missing, so that a test names only what it
// checks and the controller still gets every service it requires.
struct ServiceFakes {
    QTemporaryDir dir;
    VirtualTime time;
    MemorySettings settings;
    FakePlayback engine;
    Diagnostics log{dir.path() + QStringLiteral("/logs"), time.wall()};
    FakeDisplays displays;
    FakeAudioDevices audio;
    FakeBeep beep;
    FakeDisplayAwake awake;
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    FixedAppPaths paths{dir.path()};
    RecordingWindows windows;
    InlineRunner work;

    // Works on a copy and replaces only what is null; `remote`, `automation` and `board` stay as
    // the test gave them. The result points into this object.
    ControllerServices fill(ControllerServices s) {
        // A test that brings a factory for the engine counts as having one, so the fake must not
        // take its place. The window services below follow the same rule.
        if (!s.engine && !s.makeEngine) s.engine = &engine;
        if (!s.settings) s.settings = &settings;
        if (!s.log) s.log = &log;
        if (!s.clock) s.clock = &time;
        // Clock and scheduler are one object, so the time that is read and the time that fires
        // timers move together.
        if (!s.scheduler) s.scheduler = &time;
        if (!s.displays) s.displays = &displays;
        if (!s.audio) s.audio = &audio;
        if (!s.beep) s.beep = &beep;
        if (!s.displayAwake) s.displayAwake = &awake;
        if (!s.alerts) s.alerts = &alerts;
        if (!s.filePanels) s.filePanels = &panels;
        if (!s.paths) s.paths = &paths;
        if (!s.windows && !s.windowHost && !s.makeWindowHost) s.windows = &windows;
        if (!s.showFiles) s.showFiles = &work;
        if (!s.files) s.files = &work;
        return s;
    }
};

// Counts the emissions of one signal.
struct SignalCount {
    template <class Sender, class Signal> SignalCount(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context, [this] { ++n; });
    }
    int count() const { return n; }
    // Receiver of the connection: when the counter is destroyed the connection goes with it, and
    // the lambda is not called with a dead `this`. Being a QObject, it also keeps the counter from
    // being copied.
    QObject context;
    int n = 0;
};

struct Rig {
    QTemporaryDir dir;
    VirtualTime time;
    MemorySettings settings;
    FakePlayback engine;
    Diagnostics log{dir.path() + QStringLiteral("/logs"), time.wall()};
    FakeBeep beep;
    FakeDisplays displays;
    FakeAudioDevices audio;
    FakeDisplayAwake awake;
    RecordingAutomation automation;
    RecordingBoard board;
    RecordingWindows windows;
    Learn remote;
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    FixedAppPaths paths{dir.path()};
    InlineRunner inlineWork;  // show files and media checks at once
    // Declared after the fakes and therefore destroyed before them, while the pointers it was
    // given are still valid.
    std::unique_ptr<ShowController> controller;
    std::vector<ShowCommand> sent;

    // Gives a fresh set each time, so a test can swap one service before it builds a controller
    // and leave the rig as it was.
    ControllerServices services() {
        ControllerServices s;
        s.engine = &engine;
        s.settings = &settings;
        s.log = &log;
        s.clock = &time;
        s.scheduler = &time;
        s.displays = &displays;
        s.audio = &audio;
        s.beep = &beep;
        s.displayAwake = &awake;
        s.remote = &remote;
        s.automation = &automation;
        s.windows = &windows;
        s.board = &board;
        s.alerts = &alerts;
        s.filePanels = &panels;
        s.paths = &paths;
        s.showFiles = &inlineWork;
        s.files = &inlineWork;
        return s;
    }

    // A fresh controller that records what reaches onCommand.
    ShowController& make() {
        // Replaces an earlier controller, so references from a previous make() are no longer
        // valid. `sent` is not emptied here.
        controller = std::make_unique<ShowController>(services());
        controller->onCommand = [this](const ShowCommand& c) { sent.push_back(c); };
        return *controller;
    }

    // A show of cues numbered 1…n (generators: never missing media), standby
    // on none, recorders emptied.
    ShowController& withCues(int n) {
        // Keeps an existing controller together with the hooks a test has already set on it.
        auto& c = controller ? *controller : make();
        std::vector<Cue> cues;
        for (int i = 1; i <= n; ++i) cues.push_back(cue(QString::number(i)));
        {
            // At a raised mirror depth no command is offered to the hooks while the list is
            // loaded.
            ShowController::MirrorScope quiet(c);
            c.setCues(std::move(cues));
        }
        // Cleared after loading, so that a later isDirty() tells of the test's own step.
        c.setIsDirty(false);
        forget();
        return c;
    }

    static Cue cue(const QString& number, CueKind kind = CueKind::generator) {
        Cue q;
        q.number = number;
        q.name = QStringLiteral("Cue ") + number;
        q.kind = kind;
        return q;
    }

    // Counts from zero, so at(0) is the cue numbered "1" after withCues(). The index is not
    // checked; fetch the cue again once the list has changed.
    const Cue& at(int i) const { return controller->cues()[size_t(i)]; }

    // Does not touch the log or the beep count; a test that checks those notes their values
    // beforehand and compares.
    void forget() {
        sent.clear();
        engine.clearCalls();
        automation.calls.clear();
        board.calls.clear();
        windows.calls.clear();
    }

    std::vector<std::string> sentTexts() const {
        std::vector<std::string> out;
        for (const auto& c : sent) out.push_back(c.toText());
        return out;
    }

    // Covers the whole log since the rig was built, including entries from before forget().
    std::vector<QString> logTexts(const QString& category) const {
        std::vector<QString> out;
        for (const auto& e : log.entries())
            if (e.category == category) out.push_back(e.text);
        return out;
    }
};

}  // namespace zevor::test
