/*
 * Checks NDI from finding the library to sending and receiving pictures, with stub libraries in
 * place of the real runtime. Environment variables tell the stub which sources, frames, delays and
 * failures to produce, so they are set before the step that is to see them. Loading picks one file
 * from a list of candidates; the finder and the feeds then work through that runtime, and
 * LiveInputs hands their pictures to layers. Idle stops follow the virtual clock, but the finder
 * and the receiver threads run in real time, which is why the tests wait for them. The probe tests
 * run a separate program that inherits the same variables.
 */
#include "FakeCamera.h"

#include "media/LiveInputs.h"
#include "media/ndi/NdiRuntime.h"
#include "media/ndi/NdiSources.h"
#include "media/share/NdiShareSender.h"
#include "platform/FakeTime.h"
#include "render/Layer.h"
#include "support/Probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zevor;
using namespace zevor::media;
using zevor::media::test::waitFor;

namespace {

// A copy of a stub library at `path` with the given mode.
void place(const QString& stub, const QString& path, mode_t mode) {
    // The assertions here end only this function: after a failed copy the calling test is marked
    // as failed but runs on.
    QDir().mkpath(QFileInfo(path).path());
    // QFile::copy does not overwrite, and some tests place a file at the same path again and
    // again.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(stub, path)) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Sets a variable for as long as the object lives. The end removes the variable and does not bring
// back an earlier value, so a value set outside the test is lost.
struct Env {
    QByteArray name;
    explicit Env(const char* n, const char* value) : name(n) { qputenv(n, value); }
    ~Env() { qunsetenv(name.constData()); }
};

}  // namespace

TEST(NdiRuntime, CandidatesComeFromTheTwoVariablesThenTheLibraryFolders) {
    QTemporaryDir t;
    const QString v6 = t.path() + "/v6", v5 = t.path() + "/v5", lib = t.path() + "/lib";
    place(ZEVOR_NDI_STUB, v5 + "/libndi.so.5", 0755);
    place(ZEVOR_NDI_STUB, lib + "/libndi.so.5", 0755);
    place(ZEVOR_NDI_STUB, lib + "/libndi.so.6", 0755);
    place(ZEVOR_NDI_STUB, v6 + "/libndi.so.6", 0755);
    // The variable for version 6 comes before the one for version 5, and both before the folders.
    // Within a folder .6 comes before .5, and a folder that does not exist adds nothing.
    EXPECT_EQ(NdiRuntime::candidatePaths(v6, v5, {lib, t.path() + "/none"}),
              (QStringList{v6 + "/libndi.so.6", v5 + "/libndi.so.5", lib + "/libndi.so.6", lib + "/libndi.so.5"}));
    EXPECT_EQ(NdiRuntime::candidatePaths({}, {}, {t.path() + "/none"}), QStringList{});

    // Loading returns an object even when there is nothing to load, so callers ask isReady()
    // instead of testing for null.
    auto none = NdiRuntime::load({});
    EXPECT_FALSE(none->isReady());
    EXPECT_FALSE(none->libraryPath());
}

TEST(NdiRuntime, OnlyAFileOfRootOrThisUserWritableByNoOneElseIsLoaded) {
    QTemporaryDir t;
    const QString good = t.path() + "/good/libndi.so.5";
    place(ZEVOR_NDI_STUB, good, 0755);
    struct Case {
        const char* what;
        mode_t mode;
        NdiTrust trust;
    };
    // In 0775 the group may write and in 0757 everyone else may, and either bit is enough for a
    // refusal. 0444 has no write bit and is accepted, although the execute bit is missing too.
    for (const Case& c : {Case{"group-writable", 0775, NdiTrust::writableByOthers},
                          Case{"world-writable", 0757, NdiTrust::writableByOthers},
                          Case{"read-only", 0444, NdiTrust::trusted}}) {
        const QString bad = t.path() + "/bad/libndi.so.6";
        place(ZEVOR_NDI_STUB, bad, c.mode);
        EXPECT_EQ(NdiRuntime::trustOf(bad), c.trust) << c.what;
        // The good copy stands second: it is the one loaded when the first is refused, and it is
        // passed over when the first is accepted.
        auto rt = NdiRuntime::load({bad, good});
        EXPECT_TRUE(rt->isReady()) << c.what;
        EXPECT_EQ(rt->libraryPath(), c.trust == NdiTrust::trusted ? bad : good) << c.what;
    }
}

TEST(NdiRuntime, AFileOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    QTemporaryDir t;
    const QString foreign = t.path() + "/libndi.so.6";
    place(ZEVOR_NDI_STUB, foreign, 0755);
    // The test runs as root here, so the new owner is neither root nor the current user. The mode
    // stays 0755, which leaves the owner as the only ground for refusal.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_EQ(NdiRuntime::trustOf(foreign), NdiTrust::foreignOwner);
    auto rt = NdiRuntime::load({foreign});
    EXPECT_FALSE(rt->isReady());
    EXPECT_FALSE(rt->libraryPath());
    ASSERT_EQ(rt->refusals().size(), 1);
    EXPECT_TRUE(rt->refusals()[0].contains("appartiene a un altro utente"));
}

TEST(NdiRuntime, ALinkIsListedUnderItsOwnNameAndCheckedOnItsTarget) {
    QTemporaryDir t;
    const QString target = t.path() + "/real/libndi.so.6.0.1", link = t.path() + "/libndi.so.6";
    place(ZEVOR_NDI_STUB, target, 0755);
    ASSERT_TRUE(QFile::link(target, link));
    auto rt = NdiRuntime::load({link});
    EXPECT_TRUE(rt->isReady());
    // The path reported is the one asked for, not the file it leads to.
    EXPECT_EQ(rt->libraryPath(), link);
    rt.reset();
    ::chmod(QFile::encodeName(target).constData(), 0775);
    // The link itself has not changed. Its target can now be written by the group, and that alone
    // turns the answer around, so the check has to follow the link each time.
    EXPECT_EQ(NdiRuntime::trustOf(link), NdiTrust::writableByOthers);
    EXPECT_FALSE(NdiRuntime::load({link})->isReady());
}

TEST(NdiRuntime, NeitherAFolderNorAPipeIsLoadedAndAPipeDoesNotHoldTheCaller) {
    QTemporaryDir t;
    const QString dir = t.path() + "/d/libndi.so.6", fifo = t.path() + "/libndi.so.5";
    QDir().mkpath(dir);
    // Nobody writes to this pipe. An ordinary open for reading would block until a writer came, so
    // the kind of file must be found out without one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(NdiRuntime::trustOf(dir), NdiTrust::notRegular);
    EXPECT_EQ(NdiRuntime::trustOf(fifo), NdiTrust::notRegular);
    EXPECT_FALSE(NdiRuntime::load({dir, fifo})->isReady());
}

TEST(NdiRuntime, TheFirstRuntimeThatStartsEndsTheSearchEvenWithoutEveryCall) {
    QTemporaryDir t;
    const QString partial = t.path() + "/a/libndi.so.6", full = t.path() + "/b/libndi.so.5";
    place(ZEVOR_NDI_STUB_NOSEND, partial, 0755);
    place(ZEVOR_NDI_STUB, full, 0755);
    auto rt = NdiRuntime::load({partial, full});
    // A runtime that started but lacks a call is not ready, yet it still has a library path and
    // the calls that were found. The path alone therefore does not tell whether NDI can be used.
    EXPECT_FALSE(rt->isReady());
    EXPECT_EQ(rt->libraryPath(), partial);
    EXPECT_TRUE(rt->recvCapture);
    EXPECT_FALSE(rt->sendVideo);
}

TEST(NdiRuntime, ARuntimeThatRefusesToStartIsSkipped) {
    QTemporaryDir t;
    const QString a = t.path() + "/a/libndi.so.6";
    place(ZEVOR_NDI_STUB, a, 0755);
    Env fail("STUB_NDI_INIT_FAIL", "1");
    auto rt = NdiRuntime::load({a});
    EXPECT_FALSE(rt->isReady());
    // Unlike a runtime that lacks a call, one that fails to start leaves no path behind, only an
    // entry among the refusals.
    EXPECT_FALSE(rt->libraryPath());
    EXPECT_TRUE(rt->refusals().join(' ').contains("non si inizializza"));
}

namespace {

// The members are destroyed from the last to the first: the registry goes before the NDI sources
// it points to, and the folder with the library file goes last.
struct NdiRig {
    QTemporaryDir dir;
    std::shared_ptr<NdiRuntime> runtime;
    VirtualTime time;
    std::unique_ptr<NdiSources> ndi;
    std::unique_ptr<LiveInputs> inputs;

    NdiRig() {
        const QString lib = dir.path() + "/libndi.so.6";
        place(ZEVOR_NDI_STUB, lib, 0755);
        runtime = NdiRuntime::load({lib});
        ndi = std::make_unique<NdiSources>(runtime, 0.05);
        inputs = std::make_unique<LiveInputs>(time, LiveInputs::Sources{nullptr, nullptr, ndi.get(), nullptr});
    }
};

}  // namespace

TEST(NdiSources, TheFinderListsNamesSortedAndOnlyOnChange) {
    Env names("STUB_NDI_SOURCES", "ZETA (Uscita),ALFA (Cam 1)");
    NdiRig r;
    ASSERT_TRUE(r.runtime->isReady());
    int changes = 0;
    QObject::connect(r.inputs.get(), &LiveInputs::sourcesChanged, [&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return r.inputs->sources().size() == 2; }));
    // The variable names ZETA first, so this order can only come from sorting.
    EXPECT_EQ(r.inputs->sources()[0], ndiSource("ALFA (Cam 1)"));
    EXPECT_EQ(r.inputs->sources()[1], ndiSource("ZETA (Uscita)"));
    qputenv("STUB_NDI_SOURCES", "ALFA (Cam 1),ZETA (Uscita)");  // same names, other order
    const QStringList before = r.ndi->names();
    qputenv("STUB_NDI_SOURCES", "ALFA (Cam 1)");
    ASSERT_TRUE(waitFor([&] { return r.inputs->sources().size() == 1; }));
    EXPECT_EQ(before.size(), 2);
    // One notification for the two names appearing, one for ZETA leaving.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(r.inputs->problem(QString("ndi:ZETA (Uscita)")),
              "Sorgente non trovata (l'app o il computer che la manda è spento?)");
}

TEST(NdiSources, AReceivedFrameReachesEveryLayerOfTheSource) {
    Env names("STUB_NDI_SOURCES", "CAM");
    Env frame("STUB_NDI_FRAME", "64 36 300 BGRX");
    NdiRig r;
    ASSERT_TRUE(waitFor([&] { return !r.inputs->sources().empty(); }));
    auto a = render::Layer::create(), b = render::Layer::create();
    r.inputs->attach(a, "ndi:CAM");
    r.inputs->attach(b, "ndi:CAM");
    EXPECT_EQ(r.inputs->problem(QString("ndi:CAM")), "Nessun segnale");
    ASSERT_TRUE(waitFor([&] { return r.inputs->receiving().contains("ndi:CAM"); }));
    EXPECT_EQ(r.inputs->problem(QString("ndi:CAM")), std::nullopt);
    EXPECT_EQ(r.inputs->frameSize("ndi:CAM"), QSize(64, 36));
    ASSERT_EQ(a->contents().source, b->contents().source);
    auto f = a->contents().source->currentFrame();
    // This is the last pixel of the last row, where an error in the step from row to row would
    // have added up the most.
    EXPECT_EQ(f.image.pixel(63, 35), qRgb(0x20, 0x40, 0x80));

    // Stopped two seconds after the last layer left; its thread ends by itself.
    auto feed = std::dynamic_pointer_cast<NdiFeed>(r.inputs->feed("ndi:CAM"));
    // Fetched while the feed is still registered: once it has stopped, the registry returns null
    // for this id, and the end of the thread is read from here.
    auto counters = feed->receiver()->counters();
    r.inputs->detach(a, "ndi:CAM");
    r.inputs->detach(b, "ndi:CAM");
    r.time.advance(2.1);
    EXPECT_EQ(r.inputs->feed("ndi:CAM"), nullptr);
    // The virtual clock stops the feed, but its thread needs real time to finish.
    EXPECT_TRUE(waitFor([&] { return counters->ended.load(); }));
}

TEST(NdiSources, FramesOfAnotherFormatOrAboveTheSizeLimitAreDropped) {
    Env names("STUB_NDI_SOURCES", "CAM");
    // The two headers with 9000 break the size limit on one side each while the other side stays
    // small. A width of zero is refused as well.
    for (const char* header : {"64 36 0 UYVY", "9000 10 0 BGRA", "10 9000 0 BGRA", "64 36 100 BGRA", "0 36 0 BGRA"}) {
        Env frame("STUB_NDI_FRAME", header);
        NdiRig r;
        auto a = render::Layer::create();
        r.inputs->attach(a, "ndi:CAM");
        // The feed exists as soon as the layer is attached; the finder need not have listed CAM
        // yet.
        auto feed = std::dynamic_pointer_cast<NdiFeed>(r.inputs->feed("ndi:CAM"));
        auto counters = feed->receiver()->counters();
        // Waiting for several refusals proves that frames did arrive. Without it, zero accepted
        // frames could just mean that none had come yet.
        ASSERT_TRUE(waitFor([&] { return counters->refused >= 3; })) << header;
        QCoreApplication::processEvents();
        EXPECT_EQ(counters->accepted, 0u) << header;
        EXPECT_FALSE(r.inputs->receiving().contains("ndi:CAM")) << header;
        feed->stop();
        EXPECT_TRUE(waitFor([&] { return counters->ended.load(); })) << header;
    }
}

TEST(NdiSources, WithoutARuntimeNothingIsListedAndTheInstallTextShows) {
    VirtualTime time;
    // The runtime object exists here but is not ready. That must give the same install text as
    // having no runtime object at all.
    NdiSources ndi(NdiRuntime::load({}));
    LiveInputs inputs(time, LiveInputs::Sources{nullptr, nullptr, &ndi, nullptr});
    auto a = render::Layer::create();
    inputs.attach(a, "ndi:CAM");
    EXPECT_TRUE(inputs.sources().empty());
    EXPECT_EQ(inputs.problem(QString("ndi:CAM")), ndiInstallText());
    EXPECT_EQ(inputs.problem(QString("pipewire:x")),
              "Sorgente non trovata (l'app o il computer che la manda è spento?)");
}

TEST(NdiProbe, ListAndGrabFindTheStubSources) {
    QTemporaryDir t;
    place(ZEVOR_NDI_STUB, t.path() + "/libndi.so.6", 0755);
    Env dir("NDI_RUNTIME_DIR_V6", t.path().toUtf8().constData());
    Env names("STUB_NDI_SOURCES", "SALA (Cam 2),PALCO");
    auto list = zevor::test::runProbe({"live", "list", "--for", "1.5"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    // The probe can list other kinds of source too, so only the NDI lines are counted.
    QStringList ndiLines = lines.filter(R"("kind":"ndi")");
    ASSERT_EQ(ndiLines.size(), 2) << list.out.toStdString();
    EXPECT_TRUE(ndiLines[0].contains(R"("id":"ndi:PALCO")"));
    // The text holds a closing bracket followed by a quote, which would end a plain raw string
    // early; the extra x in the delimiter prevents that.
    EXPECT_TRUE(ndiLines[1].contains(R"x("name":"SALA (Cam 2) (NDI)")x"));
    EXPECT_TRUE(ndiLines[1].contains(R"("width":64)"));

    const QString png = t.path() + "/g.png";
    auto grab = zevor::test::runProbe({"live", "grab", "ndi:PALCO", png});
    ASSERT_EQ(grab.exitCode, 0) << grab.err.toStdString();
    EXPECT_EQ(QImage(png).pixelColor(5, 5), QColor(0x20, 0x40, 0x80));

    // Replaces the value set by dir above, so the next probe finds no library there.
    Env none("NDI_RUNTIME_DIR_V6", "/nonexistent");
    auto missing = zevor::test::runProbe({"live", "grab", "ndi:PALCO", png, "--timeout", "0.5"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("NDI non è installato")) << missing.err.toStdString();
}

namespace {

// Processor time of the child processes waited for so far, in seconds.
double childCpuSeconds() {
    // The system adds a child's time only once it has ended and been waited for. A difference
    // taken around a finished probe run therefore covers the whole of that run.
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// Watching for sources blocks in the event loop: six seconds more of watching
// cost next to no processor time (spinning took a core for all of them).
TEST(NdiProbe, ListingLeavesTheProcessorIdleWhileItWatches) {
    QTemporaryDir t;
    place(ZEVOR_NDI_STUB, t.path() + "/libndi.so.6", 0755);
    Env dir("NDI_RUNTIME_DIR_V6", t.path().toUtf8().constData());
    Env names("STUB_NDI_SOURCES", "PALCO");
    auto cpuOf = [](const char* seconds) {
        const double before = childCpuSeconds();
        auto list = zevor::test::runProbe({"live", "list", "--for", seconds});
        // The lambda returns a number, and the ASSERT macros work only in functions returning
        // void, hence EXPECT.
        EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
        EXPECT_TRUE(list.out.contains(R"("id":"ndi:PALCO")")) << list.out.toStdString();
        return childCpuSeconds() - before;
    };
    // Both runs pay the same cost for starting up, and the subtraction removes it. If they took
    // 0.3 s and 0.35 s, the difference would be 0.05 s; a loop that spins would add about 6 s.
    const double brief = cpuOf("1");
    const double longer = cpuOf("7");
    EXPECT_LT(longer - brief, 0.5) << "seconds of processor time over 6 s more of watching (" << brief << " s for 1 s)";
}

namespace {

// Red rows over blue rows, to see which way up a picture arrives.
QImage redOverBlue(int w, int h) {
    // The colours are opaque, so the premultiplied values equal the plain ones and can be compared
    // exactly after the trip.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

}  // namespace

TEST(NdiShare, TheProgramReachesAReceiverTopFirstAndTheReceiverIsCounted) {
    NdiRig r;
    auto sender = NdiShareSender::make(r.runtime, "Regia A");
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->receivers(), 0);
    {
        // The stub reports this number as long as the variable is set. The block removes it again,
        // so that the counts further down are those of real receivers.
        Env others("STUB_NDI_CONNECTIONS", "2");
        EXPECT_EQ(sender->receivers(), 2);
    }
    // Our own sender is found like any source on the network.
    const QString id = "ndi:Regia A";
    ASSERT_TRUE(waitFor([&] { return r.inputs->isAvailable(id); }));
    auto layer = render::Layer::create();
    r.inputs->attach(layer, id);
    // The receiver has to be connected before the first picture is sent.
    ASSERT_TRUE(waitFor([&] { return sender->receivers() == 1; }));
    const QImage frame = redOverBlue(64, 36);
    ASSERT_TRUE(waitFor([&] {
        // Sent anew at each look, since a single frame may be dropped or come too early for the
        // receiver.
        sender->send(frame);
        return r.inputs->receiving().contains(id);
    }));
    auto src = layer->contents().source;
    ASSERT_TRUE(src);
    const QImage shown = src->currentFrame().image;
    ASSERT_EQ(shown.size(), QSize(64, 36));
    // Rows 0 to 17 are red and rows 18 to 35 blue. Row 2 and row 33 lie well inside their halves,
    // and a picture turned upside down would swap them.
    EXPECT_EQ(shown.pixelColor(10, 2), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(10, 33), QColor(0, 0, 255));
    // The layer leaves: the feed stops and its receiver thread ends before the test does.
    r.inputs->detach(layer, id);
    r.time.advance(LiveInputs::kIdleStop + 0.1);
    EXPECT_TRUE(waitFor([&] { return sender->receivers() == 0; }));
}

TEST(NdiShare, AFrameWhileTheLastIsStillSendingIsDroppedAndTheSenderGoesWithoutWaiting) {
    NdiRig r;
    Env slow("STUB_NDI_SEND_DELAY_MS", "300");
    auto sender = NdiShareSender::make(r.runtime, "Lento");
    ASSERT_TRUE(sender);
    const QImage frame = redOverBlue(32, 16);
    EXPECT_TRUE(sender->send(frame));
    // The first send returned while the stub was still busy with its frame. The second is turned
    // away at once instead of waiting in a queue.
    EXPECT_FALSE(sender->send(frame)) << "one frame in flight";
    QElapsedTimer t;
    t.start();
    sender.reset();  // while the stub is still inside its send
    // The stub holds a frame for 300 ms, so a destructor that waited for it would take nearly that
    // long and miss the limit of 250 ms.
    EXPECT_LT(t.elapsed(), 250) << "destroying the sender waited for the network";
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(255, 0, 0)) << "the sent picture is left as it was";
}

TEST(NdiShare, NoSenderWithoutARuntimeOrItsCreateCall) {
    EXPECT_EQ(NdiShareSender::make(NdiRuntime::load({}), "X"), nullptr);
    EXPECT_EQ(NdiShareSender::make(nullptr, "X"), nullptr);
    // A runtime without the send call is not ready, though its create call exists.
    QTemporaryDir t;
    place(ZEVOR_NDI_STUB_NOSEND, t.path() + "/libndi.so.6", 0755);
    auto rt = NdiRuntime::load({t.path() + "/libndi.so.6"});
    // The create call is there, so make() must look at whether the whole runtime is ready;
    // otherwise it would return a sender that has no call to send with.
    ASSERT_TRUE(rt->sendCreate);
    EXPECT_EQ(NdiShareSender::make(rt, "Muto"), nullptr);
}
