// The slot decoders against real streams: NAL splitting, the decoding context
// made only on new parameter sets, failures and key-frame requests, the size
// limit, damaged messages, JPEG pictures and the slot's thread and reset order.
#include "Fixtures.h"

#include "calls/DecodingSlotMedia.h"
#include "calls/H264Decoder.h"

#include "platform/FakeTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;

namespace {

const QColor kBlue(0x33, 0x66, 0xcc);
const QColor kOrange(0xe0, 0x80, 0x20);

// What a picture showed; the pictures themselves go back to the pool.
struct Seen {
    QSize size;
    QColor centre;
};

struct Decoded {
    H264Decoder decoder;
    std::vector<Seen> pictures;
    Decoded() {
        decoder.onFrame = [this](QImage p) { pictures.push_back({p.size(), test::centre(p)}); };
    }
};

class Streams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        blue = h264Stream(dir->path(), kBlue, 320, 240, 12, 4);
        orange = h264Stream(dir->path(), kOrange, 176, 144, 3, 10);
        huge = h264Stream(dir->path(), kBlue, 4096, 2304, 1, 10);
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override { ASSERT_FALSE(blue.isEmpty() || orange.isEmpty() || huge.isEmpty()) << "serve ffmpeg con libx264"; }

    static inline QTemporaryDir* dir = nullptr;
    static inline QByteArray blue, orange, huge;
};

}  // namespace

TEST(H264Split, StartCodesAndUnits) {
    struct Case {
        QByteArray bytes;
        std::vector<QByteArray> units;
    };
    using B = QByteArray;
    const Case cases[] = {
        {B(), {}},
        {B("\0\0", 2), {}},
        {B("\0\0\1", 3), {}},
        {B("\0\0\0\1\x67\x42\0\0\1\x68", 10), {B("\x67\x42", 2), B("\x68")}},
        // garbage before the first start code, two start codes in a row
        {B("\x12\x34\0\0\1\0\0\1\x65\xaa", 10), {B("\x65\xaa", 2)}},
        // emulation prevention kept, a trailing two-zero tail stays in the unit
        {B("\0\0\1\x41\0\0\3\1\0\0", 10), {B("\x41\0\0\3\1\0\0", 7)}},
        // 0 0 0 0 1: the scan moves on by one and finds the 4-byte code
        {B("\0\0\0\0\1\x09", 6), {B("\x09")}},
        {B("\x65\0\0\2", 4), {}},
    };
    for (const Case& c : cases) {
        std::vector<QByteArray> got;
        for (QByteArrayView unit : H264Decoder::split(c.bytes)) got.push_back(unit.toByteArray());
        EXPECT_EQ(got, c.units) << c.bytes.toHex().constData();
    }
}

TEST_F(Streams, AStreamDecodesAndTheContextIsMadeOncePerParameterSets) {
    Decoded d;
    auto messages = accessUnits(blue);
    ASSERT_EQ(messages.size(), 12u);
    int contexts = 0;
    d.decoder.onContextMade = [&] { ++contexts; };
    // Garbage before the first start code is ignored.
    messages[0].prepend(QByteArray("\x55\xaa\x01\x02", 4));
    for (const QByteArray& m : messages) EXPECT_TRUE(d.decoder.decode(m));
    ASSERT_EQ(d.pictures.size(), 12u);
    EXPECT_EQ(contexts, 1);  // key frames every 4th repeat the same SPS and PPS
    for (const Seen& p : d.pictures) {
        EXPECT_EQ(p.size, QSize(320, 240));
        EXPECT_TRUE(near(p.centre, kBlue)) << p.centre.name().toStdString();
    }

    // A new resolution: the context is made again before the same message's slice.
    for (const QByteArray& m : accessUnits(orange)) EXPECT_TRUE(d.decoder.decode(m));
    EXPECT_EQ(contexts, 2);
    ASSERT_EQ(d.pictures.size(), 15u);
    EXPECT_EQ(d.pictures.back().size, QSize(176, 144));
    EXPECT_TRUE(near(d.pictures.back().centre, kOrange));
}

// Browsers encode their HD canvas in BT.709, full range, and say so in the stream; the
// colour comes back only through the matrix and range the stream names. One decoder for
// all of them: a new description in the next stream is followed, not the first one kept.
TEST_F(Streams, PicturesKeepTheirColourInTheMatrixAndRangeTheStreamNames) {
    const QColor red(0xe0, 0x18, 0x18);  // the guest page tests' camera
    struct Case {
        const char* matrix;
        bool fullRange;
    };
    Decoded d;
    for (const Case& c : {Case{"bt709", true}, Case{"bt709", false}, Case{"bt470bg", true}, Case{"bt470bg", false}}) {
        SCOPED_TRACE(std::string(c.matrix) + (c.fullRange ? " full" : " limited"));
        const QByteArray stream = h264Tagged(dir->path(), red, 320, 240, c.matrix, c.fullRange);
        ASSERT_FALSE(stream.isEmpty()) << "serve ffmpeg con libx264";
        const size_t before = d.pictures.size();
        for (const QByteArray& m : accessUnits(stream)) EXPECT_TRUE(d.decoder.decode(m));
        ASSERT_EQ(d.pictures.size(), before + 2);
        EXPECT_TRUE(near(d.pictures.back().centre, red, 8)) << d.pictures.back().centre.name().toStdString();
    }
}

TEST_F(Streams, SlicesWithoutParameterSetsFailAndParameterSetsAloneSucceed) {
    Decoded d;
    auto messages = accessUnits(blue);
    for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(d.decoder.decode(messages[i]));
    EXPECT_FALSE(d.decoder.hasContext());

    // Only the parameter sets of the first message: success, no picture.
    QByteArray params;
    for (QByteArrayView unit : H264Decoder::split(messages[0])) {
        int type = uint8_t(unit[0]) & 0x1f;
        if (type == 7 || type == 8) params += QByteArray("\0\0\0\1", 4) + unit.toByteArray();
    }
    EXPECT_TRUE(d.decoder.decode(params));
    EXPECT_TRUE(d.decoder.hasContext());
    EXPECT_TRUE(d.pictures.empty());

    d.decoder.reset();
    EXPECT_FALSE(d.decoder.hasContext());
    EXPECT_FALSE(d.decoder.decode(messages[1]));
}

TEST_F(Streams, ATooLargeStreamAndDamagedMessagesGiveNoPicture) {
    {
        Decoded d;
        for (const QByteArray& m : accessUnits(huge)) EXPECT_FALSE(d.decoder.decode(m));
        EXPECT_TRUE(d.pictures.empty());
    }
    // Every cut of a key frame and of a delta frame: never a crash or a read past the end
    // (the sanitizer build checks the latter); afterwards whole messages decode again.
    Decoded d;
    auto messages = accessUnits(blue);
    ASSERT_TRUE(d.decoder.decode(messages[0]));
    for (int m : {1, 4}) {
        for (qsizetype cut = 1; cut < messages[m].size(); cut += 7) d.decoder.decode(messages[m].left(cut));
    }
    QByteArray junk(4000, '\0');
    for (int i = 0; i < junk.size(); ++i) junk[i] = char((i * 131 + 7) & 0xff);
    d.decoder.decode(QByteArray("\0\0\1\x65", 4) + junk);
    d.decoder.decode(QByteArray("\0\0\1\x67", 4) + junk);
    const size_t before = d.pictures.size();
    for (const QByteArray& m : accessUnits(blue)) d.decoder.decode(m);
    EXPECT_GE(d.pictures.size(), before + 8);
    EXPECT_TRUE(near(d.pictures.back().centre, kBlue));
}

TEST(JpegPictures, SizesLimitsAndDamage) {
    QTemporaryDir dir;
    const QByteArray big = jpeg(dir.path(), kBlue, 1280, 720);
    const QByteArray small = jpeg(dir.path(), kOrange, 640, 480);
    ASSERT_FALSE(big.isEmpty() || small.isEmpty()) << "serve imagemagick";
    PicturePool pool;
    QImage a = decodeJpegPicture(big, pool);
    QImage b = decodeJpegPicture(small, pool);
    EXPECT_EQ(a.size(), QSize(1280, 720));
    EXPECT_TRUE(near(centre(a), kBlue));
    EXPECT_EQ(b.size(), QSize(640, 480));
    EXPECT_TRUE(near(centre(b), kOrange));
    EXPECT_EQ(pool.remakes(), 2);

    const QByteArray refused[] = {
        big.left(big.size() / 2),
        big.left(3),
        QByteArray(),
        QByteArray("\xff\xd8\xff\xd9", 4),
        announcing(small, 20000, 20000),
        announcing(small, 3841, 2160),
        QByteArray("not a jpeg at all"),
    };
    for (const QByteArray& bytes : refused) EXPECT_TRUE(decodeJpegPicture(bytes, pool).isNull()) << bytes.size();
    EXPECT_FALSE(decodeJpegPicture(announcing(small, 640, 480), pool).isNull());
}

TEST_F(Streams, TheSlotDecodesOnItsThreadAsksForKeyFramesOnceASecondAndResetsInOrder) {
    VirtualTime time(0.0);
    std::mutex lock;
    std::vector<QImage> pictures;
    std::vector<double> requests;
    std::vector<std::string> threads;
    DecodingSlotMedia::Outlets outlets;
    outlets.frame = [&](int slot, QImage p) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard g(lock);
        EXPECT_EQ(slot, 2);
        threads.push_back(name);
        pictures.push_back(p);
    };
    outlets.keyRequest = [&](int slot) {
        std::lock_guard g(lock);
        requests.push_back(time.now());
    };
    DecodingSlotMedia media(2, time, outlets);
    auto messages = accessUnits(blue);

    // Delta frames before any parameter set: every one fails, one request a second.
    for (double t : {0.0, 0.5, 1.0, 1.01, 1.5, 2.2}) {
        time.advance(t - time.now());
        media.decodeH264(messages[1], false);
        media.drain();
    }
    EXPECT_EQ(requests, (std::vector<double>{0.0, 1.01, 2.2}));

    // A rejoin: the old stream's queued pictures decode first, then the reset,
    // after which the old delta frames fail until new parameter sets come.
    time.advance(5);
    for (int i = 0; i < 4; ++i) media.decodeH264(messages[i], i == 0);
    media.reset();
    media.decodeH264(messages[5], false);
    media.decodeJPEG(jpeg(dir->path(), kOrange, 64, 48));
    media.drain();
    std::lock_guard g(lock);
    ASSERT_EQ(pictures.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pictures[i].size(), QSize(320, 240));
    EXPECT_EQ(pictures[4].size(), QSize(64, 48));
    EXPECT_EQ(requests.size(), 4u);
    for (const std::string& t : threads) EXPECT_EQ(t, "dorbel.call.2");
}
