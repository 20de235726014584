// The store's caps and revisions, the saved file's form and the OBJ text.
#include "ScanRig.h"
#include "devicelink/Frames.h"
#include "scan/SavedScan.h"
#include "scan/ScanStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace zevor;
using namespace zevor::scan;
using zevor::test::piece;
using zevor::test::uuid;

// A tablet piece is judged by the total it would leave: its triangles minus those of the piece it
// replaces. With 11,999,000 held, 1,001 more would make 12,000,001 and the piece is refused whole;
// 1,000 more lands exactly on the cap and is taken.
TEST(ScanStore, TabletTrianglesAreCappedCountingOnlyTheChangeOfAResentPiece) {
    ScanStore store;
    // 11,999,000 triangles in three pieces (a packet holds at most 12,000,000 indices).
    ASSERT_TRUE(store.putFromTablet(piece(uuid(1), 3, 3 * 4000000)));
    ASSERT_TRUE(store.putFromTablet(piece(uuid(2), 3, 3 * 4000000)));
    ASSERT_TRUE(store.putFromTablet(piece(uuid(3), 3, 3 * 3999000)));
    EXPECT_EQ(store.triangleCount(), 11999000);
    EXPECT_FALSE(store.putFromTablet(piece(uuid(4), 3, 3 * 1001)));
    EXPECT_EQ(store.size(), 3u);
    EXPECT_TRUE(store.putFromTablet(piece(uuid(4), 3, 3 * 1000)));
    EXPECT_EQ(store.triangleCount(), 12000000);
    // Resending a piece with fewer triangles is fine, and one more than it had is not.
    EXPECT_TRUE(store.putFromTablet(piece(uuid(4), 3, 3 * 999)));
    EXPECT_FALSE(store.putFromTablet(piece(uuid(4), 3, 3 * 1001)));
    EXPECT_EQ(store.meshes().at(uuid(4)).revision, 2);
    EXPECT_EQ(store.triangleCount(), 11999999);
    // Loaded and imported pieces are not capped.
    store.putLoaded(piece(uuid(5), 3, 3 * 10));
    EXPECT_EQ(store.triangleCount(), 12000009);
}

// The vertex cap works the same way: 11,999,999 held plus 2 is refused, plus 1 reaches 12,000,000
// and fits. It is what bounds pieces with no indices, since they add nothing to the triangle
// count.
TEST(ScanStore, PiecesWithoutIndicesAreCappedByVerticesAndCount) {
    {
        ScanStore store;
        ASSERT_TRUE(store.putFromTablet(piece(uuid(1), 4000000, 0)));
        ASSERT_TRUE(store.putFromTablet(piece(uuid(2), 4000000, 0)));
        ASSERT_TRUE(store.putFromTablet(piece(uuid(3), 3999999, 0)));
        EXPECT_FALSE(store.putFromTablet(piece(uuid(4), 2, 0)));
        EXPECT_TRUE(store.putFromTablet(piece(uuid(4), 1, 0)));
        EXPECT_EQ(store.vertexCount(), 12000000);
        EXPECT_TRUE(store.putFromTablet(piece(uuid(3), 3, 0)));  // fewer than before
        EXPECT_TRUE(store.remove(uuid(1)));
        // 12,000,000 less the 3,999,996 vertices that piece 3 gave up, less the 4,000,000 of the
        // removed piece 1.
        EXPECT_EQ(store.vertexCount(), 4000004);
    }
    ScanStore store;
    // Ids 0 to kMaxPieces - 1 fill the store, so uuid(-1) is new to it and uuid(7) is not.
    for (int i = 0; i < int(ScanStore::kMaxPieces); ++i) ASSERT_TRUE(store.putFromTablet(piece(uuid(i), 1, 0)));
    EXPECT_FALSE(store.putFromTablet(piece(uuid(-1), 1, 0)));
    EXPECT_TRUE(store.putFromTablet(piece(uuid(7), 1, 0)));  // a known piece may still change
    EXPECT_EQ(store.meshes().at(uuid(7)).revision, 2);
    EXPECT_FALSE(store.remove(uuid(-1)));
}

TEST(ScanStore, SnapshotSharesThePacketsItDoesNotCopyThem) {
    ScanStore store;
    auto p = piece(uuid(1), 10, 9);
    store.putFromTablet(p);
    const auto snap = store.snapshot();
    ASSERT_EQ(snap.size(), 1u);
    EXPECT_EQ(snap[0].get(), p.get());
    store.clear();
    EXPECT_EQ(snap[0]->vertices.size(), 10u);  // the snapshot outlives the store's reference
}

namespace {
// Writes the high byte first, as in a frame's length prefix: 258 becomes 0, 0, 1, 2. The size is
// given to QByteArray because a zero byte would otherwise end the text.
QByteArray lengthField(uint32_t n) {
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(b, 4);
}
}  // namespace

TEST(SavedScanFile, IsARunOfMeshFramesAndReadsBack) {
    const auto a = piece(uuid(1), 5, 6);
    const auto b = piece(uuid(2), 3, 0);
    const QByteArray bytes = savedScanBytes({a, b});
    EXPECT_EQ(bytes, devicelink::frame(2, a->encoded()) + devicelink::frame(2, b->encoded()));
    const auto back = readSavedScan(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(*back[0], *a);
    EXPECT_EQ(*back[1], *b);
}

TEST(SavedScanFile, DamagedFilesLoadTheirSoundFramesBeforeTheDamage) {
    const auto a = piece(uuid(1), 5, 6);
    const auto b = piece(uuid(2), 3, 3);
    const auto a2 = piece(uuid(1), 4, 0);
    const QByteArray fa = devicelink::frame(2, a->encoded()), fb = devicelink::frame(2, b->encoded());
    // The payload is shortened before it is framed, so the frame's length is right and only the
    // decoding of the piece fails.
    QByteArray badPayload = a->encoded();
    badPayload.chop(1);  // counts no longer match
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<QUuid> ids;
    };
    // Damage to the framing ends the reading, because the start of the next frame is lost: after a
    // bad length even the sound fb is not read. Damage inside a well-framed payload costs that
    // piece alone. The ids are listed in the order expected back.
    const std::vector<Case> cases = {
        {"cut in the middle of the second frame", fa + fb.left(fb.size() / 2), {uuid(1)}},
        {"first length is zero", lengthField(0) + fa, {}},
        {"length above the limit after a piece", fa + lengthField(devicelink::kScanFrameLimit + 1) + fb, {uuid(1)}},
        {"a damaged piece is skipped", devicelink::frame(2, badPayload) + fb, {uuid(2)}},
        {"other kinds and unknown kinds are skipped", devicelink::frame(4, QByteArray(64, 0)) + devicelink::frame(99, "x") + fb, {uuid(2)}},
        {"a later piece with the same id replaces the earlier in its place", fa + fb + devicelink::frame(2, a2->encoded()),
         {uuid(1), uuid(2)}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        const auto back = readSavedScan(c.bytes);
        std::vector<QUuid> ids;
        for (const auto& p : back) ids.push_back(p->id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    // The ids cannot tell which packet was kept: a has 5 vertices and a2, the later one, has 4.
    const auto replaced = readSavedScan(fa + fb + devicelink::frame(2, a2->encoded()));
    EXPECT_EQ(replaced[0]->vertices.size(), 4u);
}

TEST(ObjText, PlacesVerticesByTheTransformAndOffsetsFacesPerPiece) {
    auto a = std::make_shared<devicelink::ScanMeshPacket>(*piece(uuid(1), 3, 5));  // one face, two left over
    // Stored by columns, with the move in elements 12 to 14: (1, 2, 3) becomes (2 * 1 + 0.5, 2, 3
    // - 2), written as 2.5 2.0 1.0.
    a->transform = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, -2, 1};  // x doubled, then moved
    a->vertices = {{1, 2, 3}, {0, 0, 0}, {-0.25f, 1e-05f, 100000}};
    // Faces are full triples counted from 1 across the whole file: 0 1 2 gives f 1 2 3, the
    // leftover 2 1 gives none, and the next piece starts at 4 after these three vertices.
    a->indices = {0, 1, 2, 2, 1};
    auto b = piece(uuid(2), 3, 3);
    auto c = piece(uuid(3), 1, 0);  // no indices: no face line
    const QByteArray text = objText({a, b, c});
    EXPECT_EQ(text.toStdString(),
              "# Scansione palco — KIVO Zevor\n"
              "o pezzo_1\n"
              "v 2.5 2.0 1.0\n"
              "v 0.5 0.0 -2.0\n"
              "v 0.0 1e-05 99998.0\n"
              "f 1 2 3\n"
              "o pezzo_2\n"
              "v 0.0 0.5 -1.0\n"
              "v 1.0 0.5 -1.0\n"
              "v 2.0 0.5 -1.0\n"
              "f 4 5 6\n"
              "o pezzo_3\n"
              "v 0.0 0.5 -1.0\n");
    EXPECT_EQ(objText({}).toStdString(), "# Scansione palco — KIVO Zevor\n");
}

TEST(ObjText, CoordinatesAreTheShortestTextThatReadsBackToTheSameFloat) {
    const std::vector<std::pair<float, std::string>> cases = {
        {2.0f, "2.0"}, {-3.5f, "-3.5"}, {0.1f, "0.1"}, {1e-05f, "1e-05"}, {0.0f, "0.0"},
        {1000.0f, "1000.0"}, {1.0f / 3.0f, "0.33333334"}, {3e+20f, "3e+20"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(objCoordinate(value), text) << value;
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t raw = bits(random);
        float f;
        std::memcpy(&f, &raw, 4);
        // NaN never equals itself, so the check below could not hold for it.
        if (!std::isfinite(f)) continue;
        const std::string s = objCoordinate(f);
        EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
        // A point or an exponent marks the number as real: 1000 must come out as 1000.0.
        EXPECT_NE(s.find_first_of(".e"), std::string::npos) << s;
    }
}
