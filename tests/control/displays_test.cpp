// Which window goes on which display: the placement rules, lost and returning
// displays, the start-up display, the window rectangles, and the controller
// driving windows through a recording host.
#include "ControllerRig.h"
#include "control/DisplayCoordinator.h"
#include "control/DisplayPlan.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// An id of 0 asks for one derived from the name, so two calls with the same name give the same id.
// Tests pass an id of their own to build twins, or a display that returns under a new id. The
// fixed size of 1920×1080 is what the texts listing the screens expect.
ScreenInfo display(const char* name, bool main = false, uint32_t id = 0) {
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.id = id ? id : displayIdForName(s.name);
    s.size = QSize(1920, 1080);
    s.isMain = main;
    return s;
}

const ScreenInfo A = display("eDP-1", true);
const ScreenInfo B = display("HDMI-1");
const ScreenInfo C = display("DP-2");

// Copies the id and the name together, since the rules look a display up by id and fall back on
// the name. With no display given both stay unset, which stands for no choice made.
OutputConfig output(const char* name, std::optional<ScreenInfo> on, bool windowed = false) {
    OutputConfig o{QString::fromLatin1(name)};
    if (on) {
        o.displayID = on->id;
        o.displayName = on->name;
    }
    o.windowed = windowed;
    return o;
}

ControlMonitor monitor(const char* name, std::optional<ScreenInfo> on, bool windowed = false, bool enabled = true) {
    ControlMonitor m;
    m.name = QString::fromLatin1(name);
    if (on) {
        m.displayID = on->id;
        m.displayName = on->name;
    }
    m.windowed = windowed;
    m.enabled = enabled;
    return m;
}

// "title@display" for full screen, "title~display" windowed on a display,
// "title~" windowed on the main one; then "#index".
std::vector<std::string> describe(const std::vector<WindowPlacement>& plan, const std::vector<ScreenInfo>& screens) {
    std::vector<std::string> out;
    for (const auto& p : plan) {
        std::string where;
        if (p.displayID)
            for (const auto& s : screens)
                if (s.id == *p.displayID) where = s.name.toStdString();
        // Tells a placement on a display outside the list from a placement with no display, which
        // would otherwise print the same.
        if (p.displayID && where.empty()) where = "?";
        out.push_back(p.title.toStdString() + (p.windowed ? "~" : "@") + where + "#" + std::to_string(p.index));
    }
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(DisplayPlan, OutputsTakeOneDisplayEachInListOrder) {
    struct Case {
        const char* what;
        std::vector<OutputConfig> outputs;
        std::vector<ScreenInfo> screens;
        Names expected;
    };
    OutputConfig byNameOnly = output("N", B);
    byNameOnly.displayID = 12345;  // an id from another session
    // In the first case output 1 takes HDMI-1 full screen; output 2 asks for the same display,
    // finds it held and becomes a window with no display, hence "2~#1". A windowed output holds
    // nothing: in the fourth case output 1 sits on HDMI-1 as a window and output 2 still covers
    // that display.
    const Case cases[] = {
        {"two on one display", {output("1", B), output("2", B)}, {A, B}, {"1@HDMI-1#0", "2~#1"}},
        {"display not connected", {output("1", C)}, {A, B}, {"1~#0"}},
        {"no display chosen", {output("1", std::nullopt)}, {A, B}, {"1~#0"}},
        {"a windowed output does not hold its display",
         {output("1", B, true), output("2", B)},
         {A, B},
         {"1~HDMI-1#0", "2@HDMI-1#1"}},
        {"an output may cover the main display", {output("1", A)}, {A, B}, {"1@eDP-1#0"}},
        {"found by remembered name", {byNameOnly}, {A, B}, {"N@HDMI-1#0"}},
        {"no displays at all", {output("1", B)}, {}, {"1~#0"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(describe(planOutputs(k.outputs, {}, k.screens), k.screens), k.expected) << k.what;
}

TEST(DisplayPlan, RemoteOutputsGetNoWindowAndHoldNoDisplay) {
    const auto remote = output("R", B);
    const std::vector<OutputConfig> outputs = {remote, output("2", B)};
    // The index is the position in the whole list, remote outputs included, so the remaining
    // output keeps 1. It gets HDMI-1 full screen although the remote one before it names the same
    // display.
    EXPECT_EQ(describe(planOutputs(outputs, {remote.id}, {A, B}), {A, B}), (Names{"2@HDMI-1#1"}));
}

TEST(DisplayPlan, MonitorsNeverCoverTheMainDisplayOrAHeldOne) {
    struct Case {
        const char* what;
        std::vector<ControlMonitor> monitors;
        // Ids of displays covered by full-screen outputs. The planner takes them as given and adds
        // those of earlier full-screen monitors: with M1 and M2 both on DP-2 and nothing held, M2
        // still ends up in a window.
        std::set<uint32_t> held;
        Names expected;
    };
    // Being held only bars full screen. With HDMI-1 held, a full-screen monitor drops to a window
    // with no display, while one asked for as a window stays there as "M~HDMI-1#0".
    const Case cases[] = {
        {"main display", {monitor("M", A)}, {}, {"M~#0"}},
        {"display of a full-screen output", {monitor("M", B)}, {B.id}, {"M~#0"}},
        {"free display", {monitor("M", B)}, {}, {"M@HDMI-1#0"}},
        {"an earlier monitor holds it", {monitor("M1", C), monitor("M2", C)}, {}, {"M1@DP-2#0", "M2~#1"}},
        {"windowed on a display", {monitor("M", B, true)}, {B.id}, {"M~HDMI-1#0"}},
        {"disabled monitors get no window but keep the index",
         {monitor("off", B, false, false), monitor("M", C)},
         {},
         {"M@DP-2#1"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(describe(planMonitors(k.monitors, {A, B, C}, k.held), {A, B, C}), k.expected) << k.what;
}

TEST(DisplayPlan, LostDisplaysAndTheirMessage) {
    const auto gone = display("HDMI-2");
    const std::vector<OutputConfig> outputs = {
        output("Palco", gone),
        output("Ledwall", C),
        output("Finestra", gone, true),     // windowed: never lost
        output("Libera", std::nullopt),     // no display chosen
        output("Regia", A),
    };
    auto renamed = output("Rinominata", gone);
    renamed.displayName = B.name;  // its id left, its name is still connected
    auto all = outputs;
    all.push_back(renamed);
    const auto lost = lostOutputs(all, {A, B});
    // Of the six outputs only Palco, on HDMI-2, and Ledwall, on DP-2, count as lost with eDP-1 and
    // HDMI-1 connected. An output is lost only when it wants full screen, has a display chosen,
    // and neither its id nor its name is connected.
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lostDisplayMessage(lost),
              QStringLiteral("Display scollegato: Palco, Ledwall passa in finestra finché non torna."));
    EXPECT_EQ(lostDisplayMessage({}), std::nullopt);
    EXPECT_EQ(screensChangedText({A, B}),
              QStringLiteral("Schermi cambiati: eDP-1 — 1920×1080 (principale) | HDMI-1 — 1920×1080"));
    EXPECT_EQ(screensChangedText({}), QStringLiteral("Schermi cambiati: "));
}

TEST(DisplayPlan, ReattachingByNameKeepsAConnectedId) {
    // Twins share a name and differ only by id. The id has to be tried first: a search by name
    // alone would meet 101 first and pull output 2 away from 202.
    const auto twinA = display("DELL U2718Q", false, 101);
    const auto twinB = display("DELL U2718Q", false, 202);
    const auto back = display("HDMI-1", false, 999);  // came back under a new id
    std::vector<OutputConfig> outputs = {output("1", B), output("2", twinB), output("3", std::nullopt)};
    outputs[2].displayName = QStringLiteral("HDMI-1");  // only a name
    ASSERT_TRUE(reattachByName(outputs, {A, back, twinA, twinB}));
    EXPECT_EQ(outputs[0].displayID, 999u);
    EXPECT_EQ(outputs[1].displayID, 202u) << "a twin of the same name must not take it over";
    EXPECT_EQ(outputs[2].displayID, 999u);
    // The return value tells whether an id changed. After the first pass every output has a
    // connected id, so a second pass over the same screens has nothing to do.
    EXPECT_FALSE(reattachByName(outputs, {A, back, twinA, twinB}));
}

TEST(DisplayPlan, StartUpDisplayAndOperatorScreen) {
    struct Case {
        std::vector<ScreenInfo> screens;
        std::optional<uint32_t> id;
        bool windowed;
    };
    const Case cases[] = {
        {{A}, A.id, true},
        {{A, B}, B.id, false},
        {{B, C}, B.id, false},  // none marked main: the first not main
        {{}, std::nullopt, true},
    };
    for (const auto& k : cases) {
        // Starts on DP-2 so that each row shows the old assignment being replaced, even where DP-2
        // is connected, as in {B, C}. With no screens, id and name are both cleared.
        OutputConfig o = output("1", C);
        applyDefaultDisplay(o, k.screens);
        EXPECT_EQ(o.displayID, k.id);
        EXPECT_EQ(o.windowed, k.windowed);
        EXPECT_EQ(o.displayName.has_value(), k.id.has_value());
    }
    // One full-screen output on the main display is enough, wherever it stands in the list; a
    // window there does not count.
    EXPECT_TRUE(outputOnOperatorScreen({output("1", B), output("2", A)}, {A, B}));
    EXPECT_FALSE(outputOnOperatorScreen({output("1", A, true)}, {A, B}));
    EXPECT_FALSE(outputOnOperatorScreen({output("1", B)}, {A, B}));
}

TEST(DisplayPlan, WindowRectanglesInTopDownCoordinates) {
    // Centring 960×540 in 1440×900 gives x = (1440 − 960) / 2 = 240 and y = (900 − 540) / 2 = 180.
    // Each index moves an output window 40 further right and down, so index 2 lands on 320, 260.
    // Monitor windows are 960×600; centred they would start at 240, 150, and index 1 is expected
    // 40 to the left of that and 20 above it.
    const QRect display(0, 0, 1440, 900);
    EXPECT_EQ(outputWindowRect(display, 0), QRect(240, 180, 960, 540));
    EXPECT_EQ(outputWindowRect(display, 2), QRect(320, 260, 960, 540));  // right and down
    EXPECT_EQ(monitorWindowRect(display, 1), QRect(200, 130, 960, 600));
    // A second display to the right, below a 30-point panel.
    EXPECT_EQ(outputWindowRect(QRect(1920, 30, 1920, 1050), 1), QRect(2440, 325, 960, 540));
    EXPECT_EQ(outputWindowRect(std::nullopt, 3), QRect(0, 0, 960, 540));
    EXPECT_EQ(monitorWindowRect(std::nullopt, 3), QRect(0, 0, 960, 600));
}

TEST(DisplayPlan, WindowedOutputsOpenBesideTheMainWindowWhereTheDisplayLeavesRoom) {
    // The main window fills the left half of `wide`, leaving 1920×1080 beside it: two columns and
    // two rows of 960×540. On `single` only a 40-point strip below is left, too little for a
    // window.
    const QRect wide(0, 0, 3840, 1080), single(0, 0, 1920, 1080);
    const QRect main(0, 0, 1920, 1040);
    struct Case {
        const char* what;
        std::optional<QRect> available;
        std::optional<QRect> keepClear;
        int index;
        QRect expected;
    };
    // Windows fill the free area row by row: index 1 is at 2880, 0 and index 2 starts the next row
    // at 1920, 540. Four fit, so index 4 returns to the first place, 40 right and down, at 1960,
    // 40. The area beside is used only when the centred window would cover the main one: in `wide`
    // the centred window starts at 1440, 270, clear of an 800×600 window at the origin, so it
    // stays centred.
    const std::vector<Case> cases = {
        {"first beside the main window", wide, main, 0, QRect(1920, 0, 960, 540)},
        {"second beside the first", wide, main, 1, QRect(2880, 0, 960, 540)},
        {"third on the next row", wide, main, 2, QRect(1920, 540, 960, 540)},
        {"fifth stepped over the first", wide, main, 4, QRect(1960, 40, 960, 540)},
        {"main window on the right: room on the left", wide, QRect(1920, 0, 1920, 1040), 1, QRect(960, 0, 960, 540)},
        {"no room: centred and stepped", single, main, 1, outputWindowRect(single, 1)},
        {"nothing covered: centred", wide, QRect(0, 0, 800, 600), 0, outputWindowRect(wide, 0)},
        {"main window on another display", wide, QRect(-1920, 0, 1920, 1040), 0, outputWindowRect(wide, 0)},
        {"no main window", wide, std::nullopt, 0, outputWindowRect(wide, 0)},
        {"no display", std::nullopt, main, 0, QRect(0, 0, 960, 540)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outputWindowRect(c.available, c.index, c.keepClear), c.expected);
    }
}

// ---- the controller with recording windows ----------------------------------------------

namespace {

// The last state asked for under an id. The defaults describe a window not yet shown, and Host
// keeps the record after the handle is gone, so tests can still look at a window that was dropped.
struct FakeWindow {
    std::optional<uint32_t> display;
    bool windowed = true;
    bool visible = false;
    QString title;
    int shows = 0;
};

struct Host;

struct FakeOutput final : OutputWindowHandle {
    FakeOutput(Host& h, QUuid id) : host(h), id(id) {}
    ~FakeOutput() override;
    void show(std::optional<uint32_t> d, bool w, const QString& t, int) override;
    void hide() override;
    bool isVisible() const override;
    std::optional<uint32_t> fullScreenDisplay() const override;
    void closeByUser();
    Host& host;
    QUuid id;
};

struct FakeMonitor final : MonitorWindowHandle {
    FakeMonitor(Host& h, QUuid id) : host(h), id(id) {}
    ~FakeMonitor() override;
    void show(std::optional<uint32_t> d, bool w, const QString& t, int) override;
    void closeWindow() override;
    void closeByUser();
    Host& host;
    QUuid id;
};

// The handles belong to whoever asks for them; the live maps only point at them. A handle enters
// its map when made and leaves it in its destructor, so the maps show which windows still exist,
// and the host has to outlive its handles.
struct Host final : WindowHost {
    std::map<QUuid, FakeWindow> outputs, monitors;
    std::map<QUuid, FakeOutput*> liveOutputs;
    std::map<QUuid, FakeMonitor*> liveMonitors;
    bool places = true;
    std::unique_ptr<OutputWindowHandle> makeOutputWindow(const QUuid& id) override {
        auto w = std::make_unique<FakeOutput>(*this, id);
        liveOutputs[id] = w.get();
        return w;
    }
    std::unique_ptr<MonitorWindowHandle> makeMonitorWindow(const QUuid& id) override {
        auto w = std::make_unique<FakeMonitor>(*this, id);
        liveMonitors[id] = w.get();
        return w;
    }
    bool placesOnDisplays() const override { return places; }
};

FakeOutput::~FakeOutput() { host.liveOutputs.erase(id); }
void FakeOutput::show(std::optional<uint32_t> d, bool w, const QString& t, int) {
    host.outputs[id] = {d, w, true, t, host.outputs[id].shows + 1};
}
void FakeOutput::hide() { host.outputs[id].visible = false; }
bool FakeOutput::isVisible() const { return host.outputs.at(id).visible; }
std::optional<uint32_t> FakeOutput::fullScreenDisplay() const {
    const auto& w = host.outputs.at(id);
    return w.visible && !w.windowed ? w.display : std::nullopt;
}
void FakeOutput::closeByUser() {
    host.outputs[id].visible = false;
    if (auto cb = onClose) cb();
}

FakeMonitor::~FakeMonitor() { host.liveMonitors.erase(id); }
void FakeMonitor::show(std::optional<uint32_t> d, bool w, const QString& t, int) {
    host.monitors[id] = {d, w, true, t, host.monitors[id].shows + 1};
}
void FakeMonitor::closeWindow() { host.monitors[id].visible = false; }
void FakeMonitor::closeByUser() {
    host.monitors[id].visible = false;
    // The callback is copied because the handler drops the monitor's window: that destroys this
    // handle, and `onClose` with it, while the call is still running. Nothing of this object may
    // be used afterwards.
    if (auto cb = onClose) cb();
}

struct DisplayRig {
    Rig r;
    Host host;
    ShowController* c = nullptr;

    explicit DisplayRig(std::vector<ScreenInfo> screens = {A, B}) {
        // The displays go in before the controller is made, because its construction already
        // assigns the first output a display from them.
        r.displays.set(std::move(screens));
        ControllerServices s = r.services();
        s.windows = nullptr;
        s.windowHost = &host;
        r.controller = std::make_unique<ShowController>(s);
        c = r.controller.get();
    }
    // Members are destroyed in reverse order, which would take `host` before the rig and the
    // controller in it. Resetting here lets the handles' destructors erase themselves from maps
    // that still exist.
    ~DisplayRig() { r.controller.reset(); }  // its windows point into `host`
    DisplayCoordinator& coordinator() { return *c->displayCoordinator(); }
    void setOutputs(std::vector<OutputConfig> o) { r.engine.setOutputs(std::move(o)); }
    const OutputConfig& out(int i) { return r.engine.outputs()[size_t(i)]; }
    FakeWindow& window(int i) { return host.outputs[out(i).id]; }
    FakeWindow& monitorWindow(const ControlMonitor& m) { return host.monitors[m.id]; }
};

}  // namespace

TEST(DisplayCoordinator, StartUpGivesTheFirstOutputTheDisplayThatIsNotMain) {
    DisplayRig d;
    EXPECT_EQ(d.out(0).displayID, B.id);
    EXPECT_EQ(d.out(0).displayName, B.name);
    EXPECT_FALSE(d.out(0).windowed);
    EXPECT_EQ(d.coordinator().outputScreenID(), B.id);
    EXPECT_FALSE(d.c->isDirty());
    DisplayRig single({A});
    EXPECT_TRUE(single.out(0).windowed);
    EXPECT_EQ(single.out(0).displayID, A.id);
}

TEST(DisplayCoordinator, SwitchingOutputsOnAndOff) {
    DisplayRig d;
    d.setOutputs({output("Palco", B), output("Secondo", B)});
    d.c->setOutputVisible(true);
    EXPECT_TRUE(d.c->outputVisible());
    EXPECT_EQ(d.window(0).display, B.id);
    EXPECT_FALSE(d.window(0).windowed);
    EXPECT_TRUE(d.window(1).windowed);
    EXPECT_EQ(d.window(1).display, std::nullopt);
    EXPECT_EQ(d.window(1).title, QStringLiteral("Secondo"));

    d.c->setOutputVisible(false);
    EXPECT_FALSE(d.c->outputVisible());
    EXPECT_FALSE(d.window(0).visible);
    EXPECT_FALSE(d.window(1).visible);
    EXPECT_EQ(d.host.liveOutputs.size(), 2u) << "controllers stay while the outputs are off";
    EXPECT_EQ(d.r.logTexts(QStringLiteral("Uscite")),
              (std::vector<QString>{QStringLiteral("Uscite accese"), QStringLiteral("Uscite spente")}));

    // A removed output and a remote one lose their windows on the next reconciliation.
    const QUuid second = d.out(1).id;
    d.setOutputs({d.out(0)});
    d.c->setOutputVisible(true);
    EXPECT_EQ(d.host.liveOutputs.count(second), 0u);
    d.c->setRemoteOutputIDs({d.out(0).id});
    d.c->setOutputVisible(true);
    EXPECT_TRUE(d.host.liveOutputs.empty());
}

TEST(DisplayCoordinator, ClosingTheLastOutputWindowTurnsTheOutputsOff) {
    DisplayRig d;
    d.setOutputs({output("1", B), output("2", std::nullopt)});
    d.c->setOutputVisible(true);
    d.host.liveOutputs[d.out(1).id]->closeByUser();
    EXPECT_TRUE(d.c->outputVisible()) << "decided one turn later";
    // advance(0) runs what was put off to the next turn. Output 2's window is closed but output
    // 1's is still open, so the outputs stay on.
    d.r.time.advance(0);
    EXPECT_TRUE(d.c->outputVisible());
    d.host.liveOutputs[d.out(0).id]->closeByUser();
    d.r.time.advance(0);
    EXPECT_FALSE(d.c->outputVisible());
    EXPECT_EQ(d.host.liveOutputs.size(), 2u);
}

TEST(DisplayCoordinator, MonitorsGiveWayToFullScreenOutputsWhileTheyAreOn) {
    DisplayRig d({A, B, C});
    d.setOutputs({output("1", B)});
    const auto onB = monitor("Regia", B);
    const auto onMain = monitor("Principale", A);
    const auto onC = monitor("Sala", C);
    d.c->setMonitors({onB, onMain, onC});
    EXPECT_FALSE(d.monitorWindow(onB).windowed) << "outputs off: the display is free";
    EXPECT_TRUE(d.monitorWindow(onMain).windowed);
    EXPECT_FALSE(d.monitorWindow(onC).windowed);

    // HDMI-1 now belongs to the full-screen output, so the monitor gives it up and loses its place
    // on a display altogether. Its own assignment is untouched, which is how it returns there once
    // the outputs go off.
    d.c->setOutputVisible(true);
    EXPECT_TRUE(d.monitorWindow(onB).windowed);
    EXPECT_EQ(d.monitorWindow(onB).display, std::nullopt);
    d.c->setOutputVisible(false);
    EXPECT_FALSE(d.monitorWindow(onB).windowed);
    EXPECT_EQ(d.monitorWindow(onB).display, B.id);

    // Disabling a monitor closes and drops its window.
    auto list = d.c->monitors();
    list[2].enabled = false;
    d.c->setMonitors(list);
    EXPECT_EQ(d.host.liveMonitors.count(onC.id), 0u);
    EXPECT_FALSE(d.monitorWindow(onC).visible);
}

TEST(DisplayCoordinator, ClosingAMonitorWindowSwitchesItOffInTheShow) {
    DisplayRig d({A, B, C});
    auto m = monitor("Regia", C);
    // A name that does not fit the id. Closing the window writes the monitor back with the
    // connected display's name, DP-2.
    m.displayName = QStringLiteral("nome vecchio");
    d.c->setMonitors({m});
    d.c->setIsDirty(false);
    d.host.liveMonitors.at(m.id)->closeByUser();
    ASSERT_EQ(d.c->monitors().size(), 1u);
    EXPECT_FALSE(d.c->monitors()[0].enabled);
    EXPECT_EQ(d.c->monitors()[0].displayName, C.name);
    EXPECT_TRUE(d.c->isDirty());
    EXPECT_EQ(d.host.liveMonitors.count(m.id), 0u);
}

TEST(DisplayCoordinator, ALostDisplaySendsItsOutputToAWindowUntilItComesBack) {
    DisplayRig d({A, B, C});
    d.setOutputs({output("Palco", B)});
    const auto m = monitor("Sala", C);
    d.c->setMonitors({m});
    d.c->setOutputVisible(true);
    ASSERT_FALSE(d.window(0).windowed);

    d.r.displays.set({A});
    EXPECT_EQ(d.c->message(), QStringLiteral("Display scollegato: Palco passa in finestra finché non torna."));
    EXPECT_TRUE(d.window(0).windowed);
    EXPECT_TRUE(d.window(0).visible);
    EXPECT_EQ(d.out(0).displayID, B.id) << "the output keeps its assignment";
    EXPECT_TRUE(d.monitorWindow(m).windowed) << "its display is gone too";
    EXPECT_EQ(d.r.logTexts(QStringLiteral("Schermi")).back(),
              QStringLiteral("Schermi cambiati: eDP-1 — 1920×1080 (principale)"));

    // Back under another id with the same name.
    const auto again = display("HDMI-1", false, 4242);
    d.r.displays.set({A, again, C});
    // The id is renewed by name, so the output's assignment moves to 4242 and its window goes back
    // to full screen. DP-2 returned under its old id, and the monitor finds it directly.
    EXPECT_EQ(d.out(0).displayID, 4242u);
    EXPECT_FALSE(d.window(0).windowed);
    EXPECT_EQ(d.window(0).display, 4242u);
    EXPECT_FALSE(d.monitorWindow(m).windowed);
}

TEST(DisplayCoordinator, AnOutputOnAMissingDisplayGoesFullScreenWhenItIsConnected) {
    DisplayRig d({A});
    d.setOutputs({output("Palco", C)});
    d.c->setOutputVisible(true);
    EXPECT_TRUE(d.window(0).windowed);
    d.r.displays.set({A, C});
    EXPECT_FALSE(d.window(0).windowed);
    EXPECT_EQ(d.window(0).display, C.id);
}

TEST(DisplayCoordinator, WithoutDisplayPlacementEveryWindowIsWindowed) {
    DisplayRig d({A, B, C});
    d.host.places = false;
    d.setOutputs({output("Palco", B)});
    const auto m = monitor("Sala", C);
    d.c->setMonitors({m});
    EXPECT_EQ(d.c->message(), windowedSessionMessage()) << "a full-screen monitor alone says so too";
    d.c->setMessage(std::nullopt);
    d.c->setOutputVisible(true);
    EXPECT_TRUE(d.window(0).windowed);
    EXPECT_TRUE(d.monitorWindow(m).windowed);
    EXPECT_EQ(d.c->message(), windowedSessionMessage());
}

TEST(DisplayCoordinator, FirstOutputShortcuts) {
    DisplayRig d({A, B, C});
    d.c->setIsDirty(false);
    // Id and name change together; 777 below belongs to no connected display, so the old name is
    // cleared rather than left pointing at DP-2.
    d.coordinator().setOutputScreenID(C.id);
    EXPECT_EQ(d.out(0).displayID, C.id);
    EXPECT_EQ(d.out(0).displayName, C.name);
    EXPECT_TRUE(d.c->isDirty());
    d.coordinator().setOutputScreenID(777);  // not connected: no name
    EXPECT_EQ(d.out(0).displayName, std::nullopt);
    d.coordinator().setOutputScreenID(A.id);
    EXPECT_TRUE(d.coordinator().outputOnOperatorScreen());
    d.c->setOutputVisible(true);
    d.coordinator().setOutputWindowed(true);
    EXPECT_TRUE(d.coordinator().outputWindowed());
    EXPECT_FALSE(d.coordinator().outputOnOperatorScreen());
    EXPECT_TRUE(d.window(0).windowed) << "the open window follows";
}
