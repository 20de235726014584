// Call feeds and their slot numbers, and `zevor-probe calls decode` over real files.
#include "Fixtures.h"

#include "calls/CallFeed.h"
#include "calls/H264Decoder.h"
#include "support/Probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;
using zevor::test::ProbeResult;
using zevor::test::runProbe;

namespace {

// Keeps the feeds in the order they registered and shares their ownership, so they outlive the
// loop that makes them.
struct Registry final : CallFeedRegistry {
    std::vector<std::pair<std::shared_ptr<CallFeed>, int>> feeds;
    void registerFeed(const std::shared_ptr<CallFeed>& feed, int slot) override { feeds.emplace_back(feed, slot); }
};

// A failed ASSERT leaves only this function, and the calling test runs on. The file is closed on
// return, so the probe reads it complete.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(CallFeed, OnlyASlotNumberRegistersAndStopKeepsTheLayersPicture) {
    struct Case {
        const char* id;
        std::optional<int> slot;
    };
    // Only plain digits after "call:" are a slot: a sign, a space, a hex prefix or trailing
    // letters each leave it empty, and so does another prefix with a good number.
    const Case cases[] = {{"call:2", 2}, {"call:4", 4}, {"call:", {}},   {"call:x", {}}, {"call:+2", {}},
                          {"call: 2", {}}, {"call:2a", {}}, {"ndi:2", {}}, {"call:0x2", {}}};
    Registry registry;
    for (const Case& c : cases) {
        // A feed is made even for a bad id; it just has no slot and is not registered.
        auto feed = CallFeed::make(QString::fromLatin1(c.id), &registry);
        EXPECT_EQ(feed->slot(), c.slot) << c.id;
    }
    ASSERT_EQ(registry.feeds.size(), 2u);
    EXPECT_EQ(registry.feeds[0].second, 2);
    EXPECT_EQ(registry.feeds[1].second, 4);

    auto feed = registry.feeds[0].first;
    QImage picture(64, 36, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    feed->present(picture);
    EXPECT_TRUE(feed->hasLatest());
    EXPECT_EQ(feed->frameSize(), QSize(64, 36));
    feed->stop();
    // Stopping drops the feed's own latest picture, unlike the frame its layers show.
    EXPECT_FALSE(feed->hasLatest());
    EXPECT_TRUE(feed->hasFrame());  // attached layers keep their last contents
}

TEST(CallsDecodeProbe, PrintsEachMessageAndEveryRebuildAndRequest) {
    QTemporaryDir dir;
    const QByteArray stream = h264Stream(dir.path(), QColor(0x33, 0x66, 0xcc), 320, 240, 3, 10);
    const QByteArray picture = jpeg(dir.path(), QColor(0xe0, 0x80, 0x20), 64, 48);
    ASSERT_FALSE(stream.isEmpty() || picture.isEmpty());
    auto messages = accessUnits(stream);
    ASSERT_EQ(messages.size(), 3u);
    // Delta frames first: two failures 0.6 s apart ask once; then the whole stream, a JPEG, a cut JPEG.
    write(dir.path() + "/delta.h264", messages[1] + messages[2]);
    write(dir.path() + "/all.h264", stream);
    write(dir.path() + "/a.jpg", picture);
    write(dir.path() + "/cut.jpg", picture.left(picture.size() / 2));
    // Message numbers run on across the files: 1 and 2 are the delta frames, 3 to 5 the stream, 6
    // and 7 the JPEGs. The cut JPEG fails well over a second after the only request, yet must not
    // cause another.
    const ProbeResult r = runProbe({"calls", "decode", "--interval", "600", dir.path() + "/delta.h264",
                                    dir.path() + "/all.h264", dir.path() + "/a.jpg", dir.path() + "/cut.jpg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // The colours come from a lossy encoder: compare them loosely, the rest exactly.
    QStringList colours;
    for (QString& line : lines) {
        if (line.contains(" ok ")) {
            // An ok line ends in a colour such as #3366cc, seven characters; the chop takes the
            // space before it too.
            colours << line.right(7);
            line.chop(8);
        }
    }
    EXPECT_EQ(lines, QStringList({"messaggio 1: fallito", "richiesta di fotogramma chiave", "messaggio 2: fallito",
                                  "decoder creato", "messaggio 3: ok 320x240", "messaggio 4: ok 320x240",
                                  "messaggio 5: ok 320x240", "messaggio 6: ok 64x48", "messaggio 7: fallito"}));
    // Messages 3 to 6 gave pictures, so index 0 is the stream's first and index 3 the JPEG.
    ASSERT_EQ(colours.size(), 4);
    EXPECT_TRUE(near(QColor(colours[0]), QColor(0x33, 0x66, 0xcc))) << colours[0].toStdString();
    EXPECT_TRUE(near(QColor(colours[3]), QColor(0xe0, 0x80, 0x20))) << colours[3].toStdString();

    // Bad arguments end with 2, whereas the run above ends with 0 although three of its messages
    // failed.
    EXPECT_EQ(runProbe({"calls", "decode", dir.path() + "/x.png"}).exitCode, 2);
    EXPECT_EQ(runProbe({"calls", "decode", "--interval", "abc", dir.path() + "/a.jpg"}).exitCode, 2);
}
