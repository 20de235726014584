/*
 * Holds the logic of a prize board: its JSON form, the questions asked about its progress, and the
 * random dealing of prizes to boxes. Progress is not stored as flags; it is derived on each call
 * from the history, whose steps name a prize and perhaps the box it was in. Boxes hold prize ids
 * by position, so the ids link prizes, history and boxes together. Dealing draws from a
 * SecureRandom passed in, or from the system's by default.
 */
#include "model/Board.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zevor {

// These use the same text tables as the JSON reader and writer, so a value's raw text matches its
// saved form.
QString rawValue(BoardOfferState s) { return QString::fromLatin1(json::enumText(kBoardOfferStateTexts, s)); }
QString rawValue(BoardLayoutStyle s) { return QString::fromLatin1(json::enumText(kBoardLayoutStyleTexts, s)); }
QString rawValue(BoardEliminatedStyle s) {
    return QString::fromLatin1(json::enumText(kBoardEliminatedStyleTexts, s));
}

namespace {

class SystemRandom final : public SecureRandom {
public:
    // Fills the eight bytes of v, however many calls that takes. If one call delivers 5 bytes, the
    // next asks for 3 more at offset 5; a call interrupted by a signal is simply repeated.
    uint64_t next() override {
        uint64_t v = 0;
        auto* p = reinterpret_cast<unsigned char*>(&v);
        size_t got = 0;
        while (got < sizeof v) {
            ssize_t n = getrandom(p + got, sizeof v - got, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Without a secure source there is no fair deal; never fall
                // back to a predictable one.
                throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
            }
            got += size_t(n);
        }
        return v;
    }
};

}  // namespace

// One shared instance, created on the first call. It has no state of its own, as each number comes
// fresh from the kernel.
SecureRandom& systemSecureRandom() {
    static SystemRandom r;
    return r;
}

// Returns an evenly spread number from 0 to bound - 1, and 0 without drawing when bound is 0 or 1.
// The unsigned wrap in the threshold yields 2^64 mod bound. For bound 6 that is 4: draws 0 to 3
// are rejected, and the 2^64 - 4 values left divide evenly among the six results.
uint64_t uniformBelow(SecureRandom& random, uint64_t bound) {
    if (bound <= 1) return 0;
    // Values below `threshold` would make some results more likely; draw again.
    const uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const uint64_t r = random.next();
        if (r >= threshold) return r % bound;
    }
}

BoardPrize BoardPrize::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    BoardPrize p;
    p.id = r.required<QUuid>("id");
    p.label = r.required<QString>("label");
    p.color = r.maybe<QString>("color");
    p.soundPath = r.maybe<QString>("soundPath");
    return p;
}

Json BoardPrize::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("label", label)
        .putIf("color", color)
        .putIf("soundPath", soundPath)
        .take();
}

BoardStep BoardStep::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    // A braced list is evaluated left to right, so prize is read before box.
    return {r.required<QUuid>("prize"), r.maybe<int>("box")};
}

Json BoardStep::toJson() const { return json::ObjectWriter().put("prize", prize).putIf("box", box).take(); }

// Built once per run, so the ids stay the same between calls but differ from one run to the next.
const std::vector<BoardPrize>& BoardSpec::samplePrizes() {
    static const std::vector<BoardPrize> prizes = [] {
        const char* labels[] = {"1 €",     "5 €",     "10 €",     "20 €",     "50 €",     "100 €",
                                "250 €",   "500 €",   "1.000 €",  "2.500 €",  "5.000 €",  "10.000 €",
                                "20.000 €", "50.000 €", "100.000 €", "250.000 €"};
        std::vector<BoardPrize> v;
        for (const char* l : labels) v.push_back({QUuid::createUuid(), QString::fromUtf8(l), {}, {}});
        return v;
    }();
    return prizes;
}

// The limit counts UTF-16 units. If the last unit kept would be the first half of a pair, it is
// dropped too, and the result is one unit below the limit.
QString BoardSpec::cappedOfferText(const QString& text) {
    if (text.size() <= kMaxOfferText) return text;
    qsizetype n = kMaxOfferText;
    // Never half a surrogate pair.
    if (text[n - 1].isHighSurrogate()) --n;
    return text.left(n);
}

// Most fallbacks are the members' own initial values, so defaults live in one place. Prizes fall
// back to the sample set, and the offer text is capped here whatever length was saved.
BoardSpec BoardSpec::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    BoardSpec b;
    b.title = r.optional<QString>("title", b.title);
    b.prizes = r.optional<std::vector<BoardPrize>>("prizes", samplePrizes());
    b.columns = r.optional<int>("columns", b.columns);
    b.fontName = r.optional<QString>("fontName", b.fontName);
    b.textColor = r.optional<QString>("textColor", b.textColor);
    b.plateColor = r.optional<QString>("plateColor", b.plateColor);
    b.plateOpacity = r.optional<double>("plateOpacity", b.plateOpacity);
    b.accentColor = r.optional<QString>("accentColor", b.accentColor);
    b.plateWidth = r.optional<double>("plateWidth", b.plateWidth);
    b.layoutStyle = r.optionalEnum("layoutStyle", kBoardLayoutStyleTexts, b.layoutStyle);
    b.compact = r.optional<bool>("compact", b.compact);
    b.offerAtBottom = r.optional<bool>("offerAtBottom", b.offerAtBottom);
    b.exitSound = r.optional<bool>("exitSound", b.exitSound);
    b.soundVolume = r.optional<double>("soundVolume", b.soundVolume);
    b.eliminatedStyle = r.optionalEnum("eliminatedStyle", kBoardEliminatedStyleTexts, b.eliminatedStyle);
    b.offerPendingColor = r.optional<QString>("offerPendingColor", b.offerPendingColor);
    b.offerAcceptedColor = r.optional<QString>("offerAcceptedColor", b.offerAcceptedColor);
    b.reveal = r.optional<bool>("reveal", b.reveal);
    b.history = r.optional<std::vector<BoardStep>>("history", {});
    b.highlighted = r.maybe<QUuid>("highlighted");
    b.boxes = r.optional<std::vector<std::optional<QUuid>>>("boxes", {});
    b.revealing = r.maybe<int>("revealing");
    b.offerText = cappedOfferText(r.optional<QString>("offerText", b.offerText));
    b.offerState = r.optionalEnum("offerState", kBoardOfferStateTexts, b.offerState);
    return b;
}

Json BoardSpec::toJson() const {
    return json::ObjectWriter()
        .put("title", title)
        .put("prizes", prizes)
        .put("columns", columns)
        .put("fontName", fontName)
        .put("textColor", textColor)
        .put("plateColor", plateColor)
        .put("plateOpacity", plateOpacity)
        .put("accentColor", accentColor)
        .put("plateWidth", plateWidth)
        .putEnum("layoutStyle", kBoardLayoutStyleTexts, layoutStyle)
        .put("compact", compact)
        .put("offerAtBottom", offerAtBottom)
        .put("exitSound", exitSound)
        .put("soundVolume", soundVolume)
        .putEnum("eliminatedStyle", kBoardEliminatedStyleTexts, eliminatedStyle)
        .put("offerPendingColor", offerPendingColor)
        .put("offerAcceptedColor", offerAcceptedColor)
        .put("reveal", reveal)
        .put("history", history)
        .putIf("highlighted", highlighted)
        .put("boxes", boxes)
        .putIf("revealing", revealing)
        .put("offerText", offerText)
        .putEnum("offerState", kBoardOfferStateTexts, offerState)
        .take();
}

// A set, so a prize named by several steps counts once.
std::set<QUuid> BoardSpec::eliminated() const {
    std::set<QUuid> s;
    for (const auto& step : history) s.insert(step.prize);
    return s;
}

// Keeps the order of prizes, not the order in which others left.
std::vector<BoardPrize> BoardSpec::remaining() const {
    const auto gone = eliminated();
    std::vector<BoardPrize> out;
    for (const auto& p : prizes)
        if (!gone.count(p.id)) out.push_back(p);
    return out;
}

// Steps without a box number are left out, so this can be smaller than the set of eliminated
// prizes.
std::set<int> BoardSpec::openedBoxes() const {
    std::set<int> s;
    for (const auto& step : history)
        if (step.box) s.insert(*step.box);
    return s;
}

// True when there are as many boxes as prizes and none is empty; a board with neither also passes.
bool BoardSpec::isAssigned() const {
    if (boxes.size() != prizes.size()) return false;
    for (const auto& b : boxes)
        if (!b) return false;
    return true;
}

// Gives a copy of the first prize with this id, or nothing when the id is absent or unknown.
std::optional<BoardPrize> BoardSpec::prize(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& p : prizes)
        if (p.id == *id) return p;
    return std::nullopt;
}

// Box numbers start at 1, so box 3 reads index 2. The lower bound also keeps 0 from wrapping
// around to a huge index.
std::optional<BoardPrize> BoardSpec::prizeInBox(int box) const {
    if (box < 1 || size_t(box) > boxes.size()) return std::nullopt;
    return prize(boxes[size_t(box) - 1]);
}

void BoardSpec::shuffleBoxes() { shuffleBoxes(systemSecureRandom()); }

// Deals every prize to a box by a Fisher-Yates shuffle of the ids, replacing any earlier deal and
// leaving the history alone.
void BoardSpec::shuffleBoxes(SecureRandom& random) {
    std::vector<QUuid> ids;
    ids.reserve(prizes.size());
    for (const auto& p : prizes) ids.push_back(p.id);
    const size_t n = ids.size();
    // Each place swaps with itself or a later one. With 4 prizes, place 0 picks from 0 to 3, place
    // 1 from 1 to 3 and place 2 from 2 to 3; the last has no choice left. Writing k + 1 < n avoids
    // the wrap that n - 1 would give for an empty board.
    for (size_t k = 0; k + 1 < n; ++k) {
        const size_t j = k + size_t(uniformBelow(random, n - k));
        std::swap(ids[k], ids[j]);
    }
    // Assigned only after all draws, so if the random source throws, the previous deal is still
    // intact.
    boxes.assign(ids.begin(), ids.end());
}

}  // namespace zevor
