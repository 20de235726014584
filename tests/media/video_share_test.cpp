// The program share's schedule, senders, names and return picture, on fake
// senders, a fake canvas and virtual time.
#include "media/share/VideoShare.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

using namespace zevor;
using namespace zevor::media;

namespace {

// Draws a plain picture; hands it back at once, or holds it until release().
struct FakeCanvas final : ShareCanvas {
    // With immediate set, done is called inside draw(), before it returns. Otherwise the callback
    // waits in held, like a read-back that takes longer than a tick.
    bool immediate = true;
    bool fails = false;
    int draws = 0;
    int releases = 0;
    std::vector<int64_t> drawTicks;
    // Set by the rig once the share exists, because the share needs the canvas first. While it is
    // null, draws are counted but their ticks are not recorded.
    const VideoShare* share = nullptr;
    std::deque<std::function<void(QImage)>> held;
    QSize lastSize;

    // A refusal returns false and does not call done, so the caller must clean up on the return
    // value alone. Refused draws are not counted either.
    bool draw(QSize size, std::function<void(QImage)> done) override {
        if (fails) return false;
        ++draws;
        lastSize = size;
        if (share) drawTicks.push_back(share->tick());
        if (immediate) done(picture(size));
        else held.push_back(std::move(done));
        return true;
    }
    void release() override { ++releases; }
    // Each callback leaves the queue before it is called, so it may ask for another draw without
    // disturbing the loop. All the pictures get the size of the last request.
    void deliverHeld() {
        while (!held.empty()) {
            auto f = std::move(held.front());
            held.pop_front();
            f(picture(lastSize));
        }
    }
    static QImage picture(QSize size) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        return img;
    }
};

// Stands for both kinds of sender. A busy sender or a null picture makes send() return false
// without counting, which is how the share learns that a frame was dropped.
struct FakeSender final : ShareSender {
    QString name;
    int64_t count = 0;
    bool busy = false;
    bool renamesInPlace = true;
    int frames = 0;
    std::vector<QString>* names = nullptr;
    int64_t receivers() override { return count; }
    bool send(const QImage& f) override {
        if (busy || f.isNull()) return false;
        ++frames;
        return true;
    }
    // Returning false tells the share that this sender cannot change its name, so a new one has to
    // be made in its place.
    bool rename(const QString& n) override {
        if (!renamesInPlace) return false;
        name = n;
        if (names) names->push_back(n);
        return true;
    }
};

struct FakeCalls final : ReturnPictureSink {
    std::vector<std::pair<QByteArray, bool>> messages;
    void broadcast(const QByteArray& m, bool droppable) override { messages.emplace_back(m, droppable); }
};

// Keeps the encoding until run() is called.
struct HeldEncoder final : WorkRunner {
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
    void run(std::function<void()> work, std::function<void()> done) override { jobs.emplace_back(work, done); }
    // The jobs are moved out first, so work queued by a done callback waits for the next finish()
    // instead of changing the list being walked.
    void finish() {
        auto all = std::move(jobs);
        jobs.clear();
        for (auto& [w, d] : all) {
            w();
            d();
        }
    }
};

// Wires one share to the fakes. The share is the last member and so is destroyed first, while the
// settings, clock, canvas and encoder it points to still exist.
struct Rig {
    VirtualTime time;
    MemorySettings settings;
    InlineRunner inline_;
    HeldEncoder held;
    FakeCanvas canvas;
    FakeCalls calls;
    QSizeF canvasSize{1920, 1080};
    bool ndiReady = true;
    bool pipewireAvailable = true;
    // These point at the sender made last, which the share owns. They are usable only while the
    // share holds that sender, and a remade one replaces the pointer.
    FakeSender* pipewire = nullptr;
    FakeSender* ndi = nullptr;
    int pipewireMade = 0, ndiMade = 0;
    // Copied into a sender when it is made, so they must be set before switching on. Later changes
    // go through the sender's own count.
    int64_t pipewireReceivers = 0, ndiReceivers = 0;
    std::vector<QString> madeNames;
    std::unique_ptr<VideoShare> share;

    explicit Rig(bool holdEncoder = false) {
        VideoShare::Services s;
        s.settings = &settings;
        s.scheduler = &time;
        // The cast gives both branches of the conditional the same pointer type; the two runner
        // classes have no other type in common to settle on.
        s.encoder = holdEncoder ? static_cast<WorkRunner*>(&held) : &inline_;
        s.canvas = &canvas;
        s.canvasSize = [this] { return canvasSize; };
        s.makePipeWire = [this](const QString& name, QSize) -> std::unique_ptr<ShareSender> {
            if (!pipewireAvailable) return nullptr;
            auto f = std::make_unique<FakeSender>();
            f->name = name;
            f->count = pipewireReceivers;
            f->names = &madeNames;
            pipewire = f.get();
            ++pipewireMade;
            madeNames.push_back(name);
            return f;
        };
        s.makeNdi = [this](const QString& name, QSize) -> std::unique_ptr<ShareSender> {
            auto f = std::make_unique<FakeSender>();
            f->name = name;
            f->count = ndiReceivers;
            ndi = f.get();
            ++ndiMade;
            madeNames.push_back(name);
            return f;
        };
        s.ndiReady = [this] { return ndiReady; };
        s.calls = &calls;
        share = std::make_unique<VideoShare>(s);
        canvas.share = share.get();
    }
    // The extra nanosecond keeps rounding in n / 60.0 from ending just short of the last tick. It
    // adds up over the calls but stays far below the length of a tick.
    void ticks(int n) { time.advance(n / 60.0 + 1e-9); }
};

}  // namespace

TEST(VideoShare, DrawsOnlyOnTheTicksWhereSomebodyIsDueAFrame) {
    struct Case {
        const char* what;
        bool pipewire, ndi, ret;
        int64_t pipewireReceivers, ndiReceivers;
        bool ticking;
        int draws, pipewireFrames, ndiFrames, returns;
    };
    // 120 ticks. NDI learns its receivers on tick 30 and then takes the even
    // ticks (30…120: 46); the return picture takes every fourth tick.
    const Case cases[] = {
        {"nothing on", false, false, false, 0, 0, false, 0, 0, 0, 0},
        {"PipeWire without a receiving program", true, false, false, 0, 0, true, 0, 0, 0, 0},
        {"PipeWire with a receiving program", true, false, false, 1, 0, true, 120, 120, 0, 0},
        {"NDI without receivers", false, true, false, 0, 0, true, 0, 0, 0, 0},
        {"NDI with a receiver", false, true, false, 0, 1, true, 46, 0, 46, 0},
        {"return picture only", false, false, true, 0, 0, true, 30, 0, 0, 30},
        {"PipeWire and NDI together", true, true, false, 1, 3, true, 120, 120, 46, 0},
        {"NDI and the return picture", false, true, true, 0, 1, true, 53, 0, 46, 30},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.pipewireReceivers = c.pipewireReceivers;
        rig.ndiReceivers = c.ndiReceivers;
        if (c.pipewire) rig.share->setPipeWireEnabled(true);
        if (c.ndi) rig.share->setNdiEnabled(true);
        if (c.ret) rig.share->setReturnActive(true);
        // Checked before any time passes: switching on an output starts the clock even if nobody
        // receives, since the ticks are also what notices a receiver arriving.
        EXPECT_EQ(rig.share->ticking(), c.ticking) << c.what;
        rig.ticks(120);
        // One draw serves everyone due on that tick. With NDI and the return picture, the fourth
        // ticks from 32 on coincide with NDI's even ones, so only 4 to 28 add draws: 46 + 7 = 53.
        EXPECT_EQ(rig.canvas.draws, c.draws) << c.what;
        EXPECT_EQ(rig.pipewire ? rig.pipewire->frames : 0, c.pipewireFrames) << c.what;
        EXPECT_EQ(rig.ndi ? rig.ndi->frames : 0, c.ndiFrames) << c.what;
        EXPECT_EQ(int(rig.calls.messages.size()), c.returns) << c.what;
        EXPECT_EQ(rig.share->resolution(), c.draws ? QSize(1920, 1080) : QSize(0, 0)) << c.what;
    }
}

// Receivers are counted on every thirtieth tick, not on each one. A change is therefore noticed
// after half a second at most.
TEST(VideoShare, NdiFramesFollowTheReceiversWithinHalfASecond) {
    Rig rig;
    rig.share->setNdiEnabled(true);
    ASSERT_TRUE(rig.ndi);
    rig.ticks(45);
    rig.ndi->count = 1;  // a receiver connects at tick 45
    rig.ticks(55);       // tick 100
    EXPECT_EQ(rig.share->ndiConnections(), 1);
    ASSERT_FALSE(rig.canvas.drawTicks.empty());
    // The receiver arrives after tick 45, is counted at tick 60, and gets its first frame on that
    // same tick.
    EXPECT_EQ(rig.canvas.drawTicks.front(), 60);
    rig.ndi->count = 0;  // and leaves at tick 100
    rig.ticks(60);
    EXPECT_EQ(rig.share->ndiConnections(), 0);
    // The count at tick 120 finds nobody before that tick would draw, which makes 118 the last
    // even tick with a frame. From 60 to 118 that is 30 frames.
    EXPECT_EQ(rig.canvas.drawTicks.back(), 118);
    EXPECT_EQ(rig.ndi->frames, int((118 - 60) / 2 + 1));
}

TEST(VideoShare, AReturnPictureInProgressSkipsTheFourthTicksUntilItIsDone) {
    Rig rig(/*holdEncoder=*/true);
    rig.share->setReturnActive(true);
    rig.ticks(4);
    EXPECT_EQ(rig.canvas.draws, 1);
    // The picture is drawn but its encoding is held. The return picture counts as busy until the
    // encoder is done, not merely until the canvas has answered.
    EXPECT_TRUE(rig.share->returnBusy());
    rig.ticks(8);  // ticks 8 and 12 find it busy: skipped, not made up later
    EXPECT_EQ(rig.canvas.draws, 1);
    rig.held.finish();
    EXPECT_FALSE(rig.share->returnBusy());
    ASSERT_EQ(rig.calls.messages.size(), 1u);
    EXPECT_TRUE(rig.calls.messages[0].second) << "return pictures are droppable";
    // This reaches tick 15. Being free again does not trigger a draw at once; the next one waits
    // for tick 16.
    rig.ticks(3);
    EXPECT_EQ(rig.canvas.draws, 1);
    rig.ticks(1);  // tick 16
    EXPECT_EQ(rig.canvas.draws, 2);
    EXPECT_EQ(rig.canvas.drawTicks, (std::vector<int64_t>{4, 16}));

    // A picture lost in the read-back frees the return picture all the same.
    rig.held.finish();
    // The picture of tick 16 has just been finished, so tick 20 may draw again. This time it is
    // the canvas that holds the picture, before any encoding.
    rig.canvas.immediate = false;
    rig.ticks(4);
    EXPECT_TRUE(rig.share->returnBusy());
    auto done = std::move(rig.canvas.held.front());
    rig.canvas.held.clear();
    done(QImage());
    EXPECT_FALSE(rig.share->returnBusy());
    // So does a draw that cannot start.
    rig.canvas.fails = true;
    // At tick 24 draw() returns false and its callback will not come, so the share must clear the
    // busy state itself or no later return picture would start.
    rig.ticks(4);
    EXPECT_FALSE(rig.share->returnBusy());
}

TEST(VideoShare, StoppingDropsTheCanvasAndLateFramesButKeepsTheTickPhase) {
    Rig rig;
    rig.pipewireReceivers = 1;
    rig.canvas.immediate = false;
    rig.share->setPipeWireEnabled(true);
    // Seven ticks ask for seven pictures, and the canvas holds them all. The resolution is known
    // from the request, before a picture comes back.
    rig.ticks(7);
    EXPECT_EQ(rig.share->resolution(), QSize(1920, 1080));
    rig.share->setPipeWireEnabled(false);
    EXPECT_FALSE(rig.share->ticking());
    EXPECT_EQ(rig.share->resolution(), QSize(0, 0));
    EXPECT_EQ(rig.canvas.releases, 1);
    EXPECT_FALSE(rig.share->pipewireClients());
    // The seven callbacks outlive the sender they were meant for. They have to notice the stop and
    // do nothing, or they would reach a destroyed sender.
    rig.canvas.deliverHeld();  // pictures read back after the stop go nowhere
    EXPECT_EQ(rig.share->counts().pipewireFrames, 0u);

    rig.ticks(30);  // stopped: no tick
    // The tick count is kept over the stop rather than reset. Starting again from zero would put
    // the next fourth tick four ticks away instead of one.
    EXPECT_EQ(rig.share->tick(), 7);
    rig.canvas.immediate = true;
    rig.share->setReturnActive(true);
    rig.ticks(1);  // tick 8 is a fourth tick
    EXPECT_EQ(rig.canvas.drawTicks.back(), 8);
    // One write for switching PipeWire on and one for off. The return picture is not stored under
    // this key.
    EXPECT_EQ(rig.settings.writes("shareSyphon"), 2);
}

TEST(VideoShare, AFrameComingWhileTheSenderIsBusyIsDroppedNotQueued) {
    Rig rig;
    rig.pipewireReceivers = 1;
    rig.share->setPipeWireEnabled(true);
    rig.ticks(2);
    rig.pipewire->busy = true;
    rig.ticks(3);
    rig.pipewire->busy = false;
    rig.ticks(1);
    // Two frames go out, three meet a busy sender and one more goes out afterwards. With a queue
    // the sender would have ended with six.
    EXPECT_EQ(rig.share->counts().pipewireFrames, 3u);
    EXPECT_EQ(rig.share->counts().pipewireDropped, 3u);
    EXPECT_EQ(rig.pipewire->frames, 3);
}

TEST(VideoShare, NdiWithoutTheRuntimeMakesNoSenderAndStaysOnUntilSwitchedOff) {
    Rig rig;
    rig.ndiReady = false;
    rig.share->setNdiEnabled(true);
    // The switch records what the user wants, apart from whether a sender could be made, so it
    // stays on and is stored as on.
    EXPECT_TRUE(rig.share->ndiEnabled());
    EXPECT_FALSE(rig.share->hasNdiSender());
    EXPECT_FALSE(rig.share->ticking());
    // The fallback is the opposite of the expected value, here and below, so a setting that was
    // not written would fail the check.
    EXPECT_EQ(rig.settings.boolean("shareNDI", false), true);
    rig.share->setNdiEnabled(false);
    EXPECT_FALSE(rig.share->ndiEnabled());
    EXPECT_EQ(rig.settings.boolean("shareNDI", true), false);
    // The runtime comes: the next switch-on makes the sender.
    rig.ndiReady = true;
    rig.share->setNdiEnabled(true);
    EXPECT_TRUE(rig.share->hasNdiSender());
}

TEST(VideoShare, SettingsAreReadAtCreationAndNothingIsSentBeforeTheFirstUpdate) {
    Rig rig;
    rig.settings.setValue("shareSyphon", true);
    rig.settings.setValue("shareNDI", true);
    rig.settings.setValue("shareName", "Sala A");
    // A second share on the rig's clock and settings, because the rig's own had read its settings
    // before these values were stored. The services left out here stay empty, and the share must
    // manage without them.
    VideoShare::Services s;
    s.settings = &rig.settings;
    s.scheduler = &rig.time;
    s.encoder = &rig.inline_;
    int made = 0;
    s.makePipeWire = [&](const QString& name, QSize size) -> std::unique_ptr<ShareSender> {
        ++made;
        EXPECT_EQ(name, "Sala A");
        EXPECT_EQ(size, QSize(1920, 1080)) << "a size to offer before any canvas is known";
        return std::make_unique<FakeSender>();
    };
    VideoShare share(s);
    EXPECT_TRUE(share.pipewireEnabled());
    EXPECT_TRUE(share.ndiEnabled());
    EXPECT_EQ(share.name(), "Sala A");
    // The constructor reads the settings but makes no sender, even with both outputs switched on.
    // The first update() does that, and the second finds the sender already there.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(share.ticking());
    share.update();
    share.update();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(share.ticking());

    MemorySettings empty;
    s.settings = &empty;
    VideoShare fresh(s);
    EXPECT_FALSE(fresh.pipewireEnabled());
    EXPECT_FALSE(fresh.ndiEnabled());
    EXPECT_EQ(fresh.name(), "KIVO Zevor");
}

TEST(VideoShare, NamesAreCheckedTrimmedAndRenameTheSenders) {
    Rig rig;
    rig.share->setPipeWireEnabled(true);
    rig.share->setNdiEnabled(true);
    ASSERT_EQ(rig.pipewireMade, 1);
    ASSERT_EQ(rig.ndiMade, 1);

    // A new name: PipeWire is renamed in place, NDI made again.
    EXPECT_EQ(rig.share->setName("  Regia  "), "");
    EXPECT_EQ(rig.share->name(), "  Regia  ");
    EXPECT_EQ(rig.share->senderName(), "Regia");
    EXPECT_EQ(rig.pipewireMade, 1);
    EXPECT_EQ(rig.pipewire->name, "Regia");
    // The fake NDI sender could be renamed in place, so the second one shows that the share
    // remakes NDI by its own rule.
    EXPECT_EQ(rig.ndiMade, 2);
    EXPECT_EQ(rig.ndi->name, "Regia");
    EXPECT_EQ(rig.settings.text("shareName"), "  Regia  ");

    // The same name again: written, nothing renamed.
    const int writes = rig.settings.writes("shareName");
    EXPECT_EQ(rig.share->setName("  Regia  "), "");
    EXPECT_EQ(rig.settings.writes("shareName"), writes + 1);
    EXPECT_EQ(rig.ndiMade, 2);

    // Only blanks: the senders carry the default, the setting keeps the blanks.
    EXPECT_EQ(rig.share->setName("   "), "");
    EXPECT_EQ(rig.share->senderName(), "KIVO Zevor");
    EXPECT_EQ(rig.ndi->name, "KIVO Zevor");
    EXPECT_EQ(rig.pipewire->name, "KIVO Zevor");
    EXPECT_EQ(rig.settings.text("shareName"), "   ");

    // A PipeWire sender that cannot be renamed is made again.
    rig.pipewire->renamesInPlace = false;
    // The fake now refuses the rename. The share falls back to making a new sender, and the rig's
    // pointer moves to it.
    rig.share->setName("Palco");
    EXPECT_EQ(rig.pipewireMade, 2);
    EXPECT_EQ(rig.pipewire->name, "Palco");
}

TEST(VideoShare, ABadNameIsRefusedInItalianAndThePreviousOneKept) {
    // The length limit is tried one past its edge. The control characters include a direction
    // override and a zero in the middle of the text, which QString keeps as an ordinary character
    // instead of ending there.
    const struct {
        QString name;
        const char* refusal;
    } cases[] = {
        {"", "Il nome della sorgente non può essere vuoto."},
        {QString(65, QChar('x')), "Il nome della sorgente è troppo lungo: al massimo 64 caratteri."},
        {"Sala\nA", "Il nome della sorgente non può contenere caratteri di controllo."},
        {QString("Sala") + QChar(0x1b) + "[2J", "Il nome della sorgente non può contenere caratteri di controllo."},
        {QString("Sala") + QChar(0x202e) + "A", "Il nome della sorgente non può contenere caratteri di controllo."},
        {QString("Sala") + QChar(0) + "A", "Il nome della sorgente non può contenere caratteri di controllo."},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.share->setNdiEnabled(true);
        // A good name goes in first, so there is a known name, write count and sender count that
        // the refusal must leave unchanged.
        rig.share->setName("Sala A");
        const int writes = rig.settings.writes("shareName");
        const int made = rig.ndiMade;
        EXPECT_EQ(rig.share->setName(c.name), QString::fromUtf8(c.refusal)) << c.name.toStdString();
        EXPECT_EQ(rig.share->nameProblem(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(rig.share->name(), "Sala A");
        EXPECT_EQ(rig.settings.writes("shareName"), writes);
        EXPECT_EQ(rig.ndiMade, made);
        // An accepted name also clears the stored problem, so an old refusal does not stay on
        // show.
        EXPECT_EQ(rig.share->setName("Sala B"), "");
        EXPECT_EQ(rig.share->nameProblem(), "");
    }
    // Exactly 64 characters are allowed. Each of these takes two bytes in UTF-8, so the limit
    // counts characters and not the 128 bytes.
    EXPECT_EQ(VideoShare::nameRefusal(QString(64, QChar(0xe8))), "");
}

TEST(VideoShare, CanvasAndReturnSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each side is rounded to the nearest whole number and kept between 16 and 8192: 1920.5 gives
    // 1921, and 10 is raised to 16. A side that is not finite gives no size at all.
    const struct {
        QSizeF canvas;
        std::optional<QSize> drawn;
    } draws[] = {
        {{1920, 1080}, QSize(1920, 1080)}, {{10, 20000}, QSize(16, 8192)}, {{1920.5, 1080.4}, QSize(1921, 1080)},
        {{0, -5}, QSize(16, 16)},          {{nan, 1080}, std::nullopt},    {{1920, inf}, std::nullopt},
    };
    for (const auto& c : draws) EXPECT_EQ(VideoShare::drawSize(c.canvas), c.drawn) << c.canvas.width();
    // The width is fixed at 960 and the height follows the canvas shape up to 720. For 1366 × 768
    // that is 539.7, rounded to 540; for 1080 × 1920 it would be 1707 and is cut to 720.
    const struct {
        QSize canvas, ret;
    } returns[] = {
        {{1920, 1080}, {960, 540}}, {{1366, 768}, {960, 540}}, {{1080, 1920}, {960, 720}},
        {{8192, 16}, {960, 2}},     {{640, 480}, {960, 720}},  {{16, 16}, {960, 720}},
    };
    for (const auto& c : returns) EXPECT_EQ(VideoShare::returnSize(c.canvas), c.ret) << c.canvas.width();

    // A canvas that is not a number is not drawn.
    Rig rig;
    rig.canvasSize = {nan, 1080};
    rig.share->setReturnActive(true);
    // Ticks 4 and 8 are both due a return picture. Neither draws, and neither may leave the return
    // picture busy.
    rig.ticks(8);
    EXPECT_EQ(rig.canvas.draws, 0);
    EXPECT_FALSE(rig.share->returnBusy());
}

TEST(VideoShare, TheReturnPictureIsAJpegTopFirstAtItsSize) {
    // Red over blue: the JPEG keeps the top row on top.
    QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::blue);
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 1920; ++x) canvas.setPixel(x, y, qRgb(255, 0, 0));
    const QByteArray message = VideoShare::returnMessage(canvas);
    ASSERT_GT(message.size(), 100);
    // The first byte marks the kind of message, and the JPEG begins after it, so the byte is cut
    // off before decoding.
    EXPECT_EQ(message[0], char(4));
    QByteArray jpeg = message.mid(1);
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8")) << "a JPEG file follows the byte 4";
    QBuffer buffer(&jpeg);
    QImageReader reader(&buffer, "jpeg");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(960, 540));
    // The colours meet at row 270 of 540. Rows 100 and 440 lie far from there, where JPEG blocks
    // would mix red and blue, and the loose limits allow for lossy coding.
    const QColor top = back.pixelColor(480, 100), bottom = back.pixelColor(480, 440);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
    // A null picture gives an empty message instead of a lone kind byte, so a lost picture can be
    // told from a real one.
    EXPECT_TRUE(VideoShare::returnMessage(QImage()).isEmpty());
}
