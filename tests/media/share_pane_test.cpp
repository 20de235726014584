// What the "PipeWire e NDI" pane shows for each state of the share.
#include "media/ndi/NdiRuntime.h"
#include "media/share/SharePane.h"
#include "media/share/VideoShare.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::media;

namespace {

// The count is read through the pointer on each call, so it follows the rig's number. The name
// given to the factory is not recorded here.
struct Sender final : ShareSender {
    int64_t* count;
    explicit Sender(int64_t* c) : count(c) {}
    int64_t receivers() override { return *count; }
    bool send(const QImage&) override { return true; }
};

struct Canvas final : ShareCanvas {
    // Delivers before returning. The pixels are left unset, as these tests look only at the size
    // and the texts.
    bool draw(QSize size, std::function<void(QImage)> done) override {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        done(img);
        return true;
    }
    void release() override {}
};

// A share without any widget, for calling sharePaneState() directly. The share is declared last,
// so it is destroyed before the services it points at. Its ndiReady answers true in every case; a
// missing runtime is played by a second share or by the argument to sharePaneState().
struct PaneRig {
    VirtualTime time;
    MemorySettings settings;
    InlineRunner runner;
    Canvas canvas;
    int64_t pipewireReceivers = 0, ndiReceivers = 0;
    std::unique_ptr<VideoShare> share;
    PaneRig() {
        VideoShare::Services s;
        s.settings = &settings;
        s.scheduler = &time;
        s.encoder = &runner;
        s.canvas = &canvas;
        s.canvasSize = [] { return QSizeF(1920, 1080); };
        s.makePipeWire = [this](const QString&, QSize) { return std::make_unique<Sender>(&pipewireReceivers); };
        s.makeNdi = [this](const QString&, QSize) { return std::make_unique<Sender>(&ndiReceivers); };
        s.ndiReady = [] { return true; };
        share = std::make_unique<VideoShare>(s);
    }
};

}  // namespace

TEST(SharePane, StatusLinesWarningAndPictureFollowTheShare) {
    // Each row gives the switches, the runtime and the receiver counts, then what the pane must
    // show. An empty status means no line at all. The picture text is expected only where someone
    // receives: "PipeWire waiting" has none, "PipeWire receiving" has it. With the runtime
    // missing, the NDI switch stays usable only if it was stored as on.
    const struct Case {
        const char* what;
        bool pipewire, ndi, ndiReady;
        int64_t pipewireReceivers, ndiReceivers;
        std::optional<StatusLine> pipewireStatus, ndiStatus;
        bool warning, ndiSwitch;
        std::optional<QString> picture;
    } cases[] = {
        {"both off", false, false, true, 0, 0, {}, {}, false, true, {}},
        {"PipeWire waiting", true, false, true, 0, 0, StatusLine{"In attesa di un'app che riceva", false}, {}, false,
         true, {}},
        {"PipeWire receiving", true, false, true, 1, 0, StatusLine{"Un'app sta ricevendo", true}, {}, false, true,
         QString("1920 × 1080 · PipeWire 60 fps, NDI 30 fps")},
        {"NDI waiting", false, true, true, 0, 0, {}, StatusLine{"In attesa di un ricevitore", false}, false, true, {}},
        {"NDI with two receivers", false, true, true, 0, 2, {}, StatusLine{"Ricevitori collegati: 2", true}, false,
         true, QString("1920 × 1080 · PipeWire 60 fps, NDI 30 fps")},
        {"NDI missing, off", false, false, false, 0, 0, {}, {}, true, false, {}},
        {"NDI missing, stored on", false, true, false, 0, 0, {}, {}, true, true, {}},
    };
    for (const Case& c : cases) {
        PaneRig fresh;
        // Set before the switches, so that the senders find their receivers from the first count.
        fresh.pipewireReceivers = c.pipewireReceivers;
        fresh.ndiReceivers = c.ndiReceivers;
        if (c.pipewire) fresh.share->setPipeWireEnabled(true);
        if (c.ndi) {
            // With the runtime present the share itself is switched on. Without it only the
            // setting is written, which the rig's share, already built, is not used to show.
            if (c.ndiReady) fresh.share->setNdiEnabled(true);
            else fresh.settings.setValue("shareNDI", true);
        }
        // NDI stored as on before the runtime went missing: a share made at launch.
        std::unique_ptr<VideoShare> share;
        // Points at the rig's share unless the stored-on case below replaces it. That second share
        // is declared after the rig and uses its settings, clock and runner, so it must go first,
        // as it does at the end of the loop body.
        VideoShare* shown = fresh.share.get();
        if (!c.ndiReady && c.ndi) {
            VideoShare::Services t;
            t.settings = &fresh.settings;
            t.scheduler = &fresh.time;
            t.encoder = &fresh.runner;
            t.ndiReady = [] { return false; };
            share = std::make_unique<VideoShare>(t);
            share->update();
            shown = share.get();
        }
        fresh.time.advance(0.51);  // past the half-second count of the receivers
        // Runtime state and library path are passed in, not asked of the share: "NDI missing, off"
        // gets its warning although the rig's share was told the runtime is ready. The empty list
        // at the end means no live sources.
        const SharePaneState state =
            sharePaneState(*shown, c.ndiReady, c.ndiReady ? std::optional<QString>("/opt/ndi/libndi.so.6") : std::nullopt, {});
        EXPECT_EQ(state.pipewireStatus, c.pipewireStatus) << c.what;
        EXPECT_EQ(state.ndiStatus, c.ndiStatus) << c.what;
        // Presence is compared first, and the text is read only in rows that expect a warning.
        EXPECT_EQ(state.ndiWarning.has_value(), c.warning) << c.what;
        if (c.warning) EXPECT_EQ(*state.ndiWarning, ndiInstallText()) << c.what;
        EXPECT_EQ(state.ndiSwitchEnabled, c.ndiSwitch) << c.what;
        EXPECT_EQ(state.picture, c.picture) << c.what;
        EXPECT_EQ(state.library, c.ndiReady ? "/opt/ndi/libndi.so.6" : "non installata") << c.what;
    }
}

TEST(SharePane, OnlyPipeWireAndNdiSourcesAreListedInOrderAndBlanksShowAsTyped) {
    PaneRig rig;
    // Three blanks are accepted and kept as typed for the field, while senderName() gives the
    // default name to send under.
    rig.share->setName("   ");
    // The last entry has NDI in its name and detail but a plain id, so it must be left out: the id
    // prefix decides, not the words.
    const std::vector<LiveSourceInfo> sources = {
        {"cam-0", "Camera USB", "HD Pro Webcam"},
        ndiSource("SALA (Cam 2)"),
        {"call:1", "Ospite 1", "Chiamata"},
        pipeWireSource("obs-out", "OBS", "Uscita"),
        {"cam-1", "NDI finto", "NDI 3000"},
    };
    // Ready is true but there is no path, and the library still reads "non installata": that text
    // follows the path alone.
    const SharePaneState state = sharePaneState(*rig.share, true, std::nullopt, sources);
    ASSERT_EQ(state.sources.size(), 2u);
    // Entries 1 and 3 of the input come out as 0 and 1, in the order they were given.
    EXPECT_EQ(state.sources[0].id, "ndi:SALA (Cam 2)");
    EXPECT_EQ(state.sources[1].id, "pipewire:obs-out");
    EXPECT_EQ(state.name, "   ");
    EXPECT_EQ(rig.share->senderName(), "KIVO Zevor");
    EXPECT_EQ(state.library, "non installata");
}
