/*
 * Holds the prize board to its stored form, its derived answers and its shuffle. Boards go out
 * through toJson and come back through json::decode, where missing keys take defaults and wrong
 * types or unknown names throw DecodeError. The derived queries read prizes, history and boxes
 * together: history says which prizes are gone, boxes says which prize sits where. Shuffling can
 * take its random source as an argument, so one test scripts the exact draws and another counts
 * orders with a fixed seed.
 */
#include "model/Board.h"
#include "model/Cue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

using namespace zevor;

namespace {

// Hands out the given values in order, then zeros.
class ScriptedRandom : public SecureRandom {
public:
    explicit ScriptedRandom(std::deque<uint64_t> v) : values(std::move(v)) {}
    uint64_t next() override {
        ++draws;
        // Zero is itself rejected for some bounds, such as 3, so a script for these has to hold an
        // accepted value or the drawing would go on without end.
        if (values.empty()) return 0;
        uint64_t v = values.front();
        values.pop_front();
        return v;
    }
    std::deque<uint64_t> values;
    int draws = 0;
};

// A fixed-seed generator, so the statistics below are reproducible.
class SplitMix : public SecureRandom {
public:
    uint64_t next() override {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    uint64_t state = 42;
};

BoardSpec boardOf(int n) {
    BoardSpec b;
    // A new BoardSpec already holds sixteen sample prizes, which have to go first. The new ones
    // are labelled from "0" and get random ids, so tests take ids from the prizes instead of
    // writing them out.
    b.prizes.clear();
    for (int i = 0; i < n; ++i) b.prizes.push_back({QUuid::createUuid(), QString::number(i), {}, {}});
    return b;
}

}  // namespace

TEST(BoardJson, EmptyObjectIsTheDefaultBoard) {
    const BoardSpec b = json::decode<BoardSpec>(Json::object(), "board");
    EXPECT_EQ(b, BoardSpec{});
    const char* labels[] = {"1 €",     "5 €",     "10 €",     "20 €",     "50 €",     "100 €",
                            "250 €",   "500 €",   "1.000 €",  "2.500 €",  "5.000 €",  "10.000 €",
                            "20.000 €", "50.000 €", "100.000 €", "250.000 €"};
    ASSERT_EQ(b.prizes.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(b.prizes[i].label, QString::fromUtf8(labels[i]));
        EXPECT_FALSE(b.prizes[i].color || b.prizes[i].soundPath);
    }
    // Sample prizes share their ids within a run.
    EXPECT_EQ(BoardSpec{}.prizes, BoardSpec{}.prizes);
    // A stored empty list differs from a missing key: the board stays without prizes and doesn't
    // fall back to the sample ones.
    EXPECT_TRUE(json::decode<BoardSpec>(Json{{"prizes", Json::array()}}, "b").prizes.empty());

    Json j = b.toJson();
    EXPECT_FALSE(j.contains("highlighted"));
    EXPECT_FALSE(j.contains("revealing"));
    EXPECT_EQ(j.size(), 22u);
    EXPECT_EQ(j["offerState"], "hidden");
    EXPECT_EQ(j["layoutStyle"], "edges");
    EXPECT_EQ(j["eliminatedStyle"], "slide");
    EXPECT_TRUE(j["boxes"].is_array() && j["history"].is_array());
}

TEST(BoardJson, RoundTripKeepsStoredIdsEmptyBoxesAndUncheckedValues) {
    BoardSpec b = boardOf(3);
    b.title = QStringLiteral("Finale");
    b.prizes[1].color = QStringLiteral("#FF0000");
    b.prizes[2].soundPath = QStringLiteral("/suoni/gong.wav");
    // Zero columns and an opacity of 7 come back as they are. Decoding doesn't clamp them, so code
    // that uses a decoded board can't rely on either being in a usable range.
    b.columns = 0;
    b.plateOpacity = 7;
    b.layoutStyle = BoardLayoutStyle::plates;
    b.eliminatedStyle = BoardEliminatedStyle::strike;
    b.history = {{b.prizes[0].id, 2}, {b.prizes[1].id, std::nullopt}};
    b.highlighted = QUuid::createUuid();  // matches no prize: kept anyway
    b.boxes = {b.prizes[2].id, std::nullopt, b.prizes[0].id};
    b.revealing = 3;
    b.offerText = QStringLiteral("30.000 €");
    b.offerState = BoardOfferState::refused;
    const Json j = b.toJson();
    EXPECT_TRUE(j["boxes"][1].is_null());  // the one place null is written
    EXPECT_FALSE(j["history"][1].contains("box"));
    EXPECT_FALSE(j["prizes"][0].contains("color"));
    const BoardSpec back = json::decode<BoardSpec>(json::parse(json::dumpCompact(j)), "board");
    EXPECT_EQ(back, b);
    EXPECT_EQ(back.columns, 0);
    EXPECT_EQ(back.plateOpacity, 7);
}

TEST(BoardJson, OfferTextIsCutOnReading) {
    const QString pair = QString::fromUtf8("\xF0\x9F\x92\xB0");  // one character, two UTF-16 units
    struct Row {
        QString stored;
        QString read;
    };
    const QString keep(BoardSpec::kMaxOfferText, QLatin1Char('x'));
    // The limit counts UTF-16 units. In the last row limit − 1 letters plus a pair make limit + 1
    // units; a plain cut at the limit would keep half the pair, so the text ends one unit short of
    // it.
    const Row rows[] = {
        {keep, keep},
        {keep + QStringLiteral("yyy"), keep},
        {QString(100000, QLatin1Char('z')), QString(BoardSpec::kMaxOfferText, QLatin1Char('z'))},
        // A pair straddling the limit goes whole.
        {keep.left(BoardSpec::kMaxOfferText - 1) + pair, keep.left(BoardSpec::kMaxOfferText - 1)},
    };
    for (const auto& row : rows) {
        const Json j = {{"offerText", row.stored.toStdString()}};
        const auto b = json::decode<BoardSpec>(json::parse(json::dumpCompact(j)), "board");
        EXPECT_EQ(b.offerText, row.read) << row.stored.size();
    }
}

TEST(BoardJson, DecodingErrors) {
    // One fault per entry: unknown enum names, a string or fraction where an integer belongs,
    // prizes without an id or a label, a history entry without its prize, and a box that holds no
    // UUID.
    const Json bad[] = {
        {{"offerState", "maybe"}},
        {{"layoutStyle", "grid"}},
        {{"eliminatedStyle", "fade"}},
        {{"columns", "2"}},
        {{"prizes", Json::array({Json{{"label", "1 €"}}})}},
        {{"prizes", Json::array({Json{{"id", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"}}})}},
        {{"history", Json::array({Json{{"box", 1}}})}},
        {{"boxes", Json::array({"not-a-uuid"})}},
        {{"revealing", 1.5}},
    };
    for (const auto& j : bad) {
        EXPECT_THROW(json::decode<BoardSpec>(j, "board"), DecodeError) << j;
        EXPECT_THROW(json::decode<Cue>(Json{{"kind", "board"}, {"board", j}}, "c"), DecodeError) << j;
    }
    EXPECT_EQ(json::decode<BoardSpec>(Json{{"unknown", 1}}, "b").offerState, BoardOfferState::hidden);
}

TEST(BoardDerived, EliminatedRemainingAndBoxes) {
    BoardSpec b = boardOf(4);
    const auto& p = b.prizes;
    // The first entry opened box 3; the second has no box, so it adds a prize to eliminated() but
    // nothing to openedBoxes().
    b.history = {{p[2].id, 3}, {p[0].id, std::nullopt}};
    EXPECT_EQ(b.eliminated(), (std::set<QUuid>{p[2].id, p[0].id}));
    EXPECT_EQ(b.openedBoxes(), std::set<int>{3});
    const auto rest = b.remaining();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].id, p[1].id);
    EXPECT_EQ(rest[1].id, p[3].id);

    EXPECT_FALSE(b.isAssigned());  // no boxes for four prizes
    b.boxes = {p[3].id, p[2].id, p[1].id, p[0].id};
    EXPECT_TRUE(b.isAssigned());
    // Boxes count from 1, so box 1 reads boxes[0] and box 4 reads boxes[3]; numbers outside 1 to 4
    // give an empty result.
    for (int box : {0, -1, 5, 100}) EXPECT_FALSE(b.prizeInBox(box)) << box;
    EXPECT_EQ(b.prizeInBox(1)->id, p[3].id);
    EXPECT_EQ(b.prizeInBox(4)->id, p[0].id);
    b.boxes[1].reset();
    EXPECT_FALSE(b.isAssigned());
    EXPECT_FALSE(b.prizeInBox(2));
    b.boxes = {p[0].id, p[1].id, p[2].id};
    EXPECT_FALSE(b.isAssigned());  // one entry short
    b.boxes.push_back(p[3].id);
    b.boxes.push_back(p[3].id);
    EXPECT_FALSE(b.isAssigned());  // one entry more

    EXPECT_FALSE(b.prize(std::nullopt));
    EXPECT_FALSE(b.prize(QUuid::createUuid()));
    EXPECT_EQ(b.prize(p[1].id)->label, p[1].label);

    const BoardSpec empty = boardOf(0);
    EXPECT_TRUE(empty.remaining().empty());
    EXPECT_TRUE(empty.isAssigned());  // zero boxes for zero prizes
}

TEST(BoardShuffle, FisherYatesWithRejectedDraws) {
    // Bound 3: 2^64 mod 3 is 1, so a draw of 0 would favour one result and
    // must be drawn again.
    ScriptedRandom r({0, 5});
    // The 0 is thrown away and 5 mod 3 gives 2, which takes two draws.
    EXPECT_EQ(uniformBelow(r, 3), 2u);
    EXPECT_EQ(r.draws, 2);
    ScriptedRandom big({~0ULL});
    // 2^63 divides 2^64 evenly, so no draw is rejected and the largest one leaves 2^63 − 1.
    EXPECT_EQ(uniformBelow(big, 1ULL << 63), (1ULL << 63) - 1);

    BoardSpec b = boardOf(4);
    const auto p = b.prizes;
    b.history = {{p[0].id, 1}};
    b.highlighted = p[1].id;
    b.revealing = 2;
    b.offerState = BoardOfferState::pending;
    const BoardSpec before = b;
    // Draws 3 (of 4), 3 (of 3, i.e. 0) and 1 (of 2): swap 0↔3, keep 1, swap 2↔3.
    ScriptedRandom script({3, 3, 1});
    // Starting from p0 p1 p2 p3 the order becomes p3 p1 p2 p0, stays so, and ends as p3 p1 p0 p2.
    // The last place has no choice left, hence three draws for four prizes.
    b.shuffleBoxes(script);
    EXPECT_EQ(script.draws, 3);
    EXPECT_EQ(b.boxes, (std::vector<std::optional<QUuid>>{p[3].id, p[1].id, p[0].id, p[2].id}));
    EXPECT_TRUE(b.isAssigned());
    BoardSpec untouched = b;
    untouched.boxes = before.boxes;
    EXPECT_EQ(untouched, before);  // history, highlight, reveal and offer stay

    BoardSpec none = boardOf(0);
    none.shuffleBoxes(script);
    EXPECT_TRUE(none.boxes.empty());
    BoardSpec one = boardOf(1);
    one.shuffleBoxes();
    EXPECT_EQ(one.boxes, (std::vector<std::optional<QUuid>>{one.prizes[0].id}));
}

TEST(BoardShuffle, EveryOrderEquallyLikely) {
    // A biased shuffle (such as swapping with any position) is off by more
    // than 10 % for three prizes; a fair one stays within 3 %.
    const BoardSpec base = boardOf(3);
    // Lives outside the loop so each round continues the sequence; made anew inside, it would deal
    // the same order every time.
    SplitMix random;
    std::map<std::vector<std::optional<QUuid>>, int> seen;
    const int rounds = 60000;
    for (int i = 0; i < rounds; ++i) {
        BoardSpec b = base;
        b.shuffleBoxes(random);
        ++seen[b.boxes];
    }
    ASSERT_EQ(seen.size(), 6u);
    // Fair counts are 10000 each, give or take 300. Swapping each place with any of the three has
    // 27 equal paths, so an order would come up 4 or 5 times in 27: about 8889 or 11111.
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, rounds / 6, rounds / 6 * 0.03);
}

TEST(BoardShuffle, SystemSourceDealsAPermutation) {
    BoardSpec b;
    b.shuffleBoxes();
    ASSERT_TRUE(b.isAssigned());
    std::vector<QUuid> dealt, ids;
    for (const auto& box : b.boxes) dealt.push_back(*box);
    for (const auto& p : b.prizes) ids.push_back(p.id);
    // Sorting both sides removes the order, so equality means the same ids, each as often: nothing
    // lost, nothing dealt twice.
    std::sort(dealt.begin(), dealt.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(dealt, ids);
}
