/*
 * Pins how a cue is read from JSON, written back and asked for derived facts such as its name,
 * length or missing media. readCue parses text and decodes it under the path cues[0], readError
 * turns a failed read into its message, and fullCue supplies a cue with the optional fields set
 * for the round-trip and equality tests. Reading is where odd input is settled: missing keys and
 * null take defaults, large page numbers are held to the int range and a missing layer is worked
 * out. Writing leaves out unset optionals, and the derived answers depend on the cue's kind.
 */
#include "model/Cue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <set>

using namespace zevor;

namespace {

Cue readCue(const char* text) { return json::decode<Cue>(Json::parse(text), "cues[0]"); }

// Only DecodeError is caught; malformed JSON or another exception escapes and fails the test. The
// text returned after a good read holds no path, so a search for one fails.
std::string readError(const char* text) {
    try {
        readCue(text);
    } catch (const DecodeError& e) {
        return e.description().toStdString();
    }
    return "(read without error)";
}

const char* kTextStyle = R"({"content":"Ciao","fontName":"Helvetica Neue","size":8,"bold":true,"italic":false,
  "color":"#FFFFFF","align":"center","vertical":0.5,"shadow":true,"background":false,
  "backgroundColor":"#000000","backgroundOpacity":0.6})";

// A cue with every optional field set and something in every list.
Cue fullCue() {
    // A new field has to be set here to something other than its default: a default value would
    // survive the round trip even if toJson or the reader forgot the field.
    Cue c;
    c.number = QStringLiteral("12.5");
    c.name = QStringLiteral("Apertura");
    c.kind = CueKind::composition;
    c.filePath = QStringLiteral("/media/a.mov");
    c.layer = CueLayer::windows;
    c.gridColumn = 3;
    c.transition = TransitionKind::fadeThroughBlack;
    c.transitionDuration = 2.5;
    c.layerOnTop = true;
    c.preWait = 0.5;
    c.continueMode = ContinueMode::autoFollow;
    c.followCueID = QUuid::createUuid();
    c.fit = FitMode::stretch;
    c.volume = 0.7;
    c.muted = true;
    c.inPoint = 1;
    c.outPoint = 9;
    c.endAction = EndAction::clear;
    c.endFadeDuration = 3;
    c.mediaDuration = 12.25;
    c.audioDeviceUID = QStringLiteral("alsa:hw:1");
    c.frame = {0.1, 0.2, 0.5, 0.4};
    c.crop = {0, 0, 0.5, 1};
    c.liveSourceID = QStringLiteral("cam-1");
    c.liveAudioSourceID = QStringLiteral("mic-1");
    c.audioAlwaysOn = true;
    c.text = TextStyle{};
    c.generator = GeneratorSpec::forStyle(GeneratorStyle::gradient);
    c.board = BoardSpec{};
    c.board->highlighted = c.board->prizes[0].id;
    c.page = 4;
    c.pageAdvance = false;
    c.speed = 0.5;
    c.fps = 30;
    c.timeline = {TimelineEvent{QUuid::createUuid(), 2, QUuid::createUuid(), TimelineAction::go,
                                TransitionKind::cut}};
    c.timecodeStart = QStringLiteral("01:00:00:00");
    c.modulations = {Modulation{}};
    c.effects = {VideoEffect(VideoEffectKind::twirl)};
    Cue element;
    element.kind = CueKind::video;
    element.filePath = QStringLiteral("/media/b.mov");
    // Two levels of elements, so that reading, writing and comparing have to recurse past the
    // first one.
    element.elements = {Cue{}};
    c.elements = {element};
    c.surfaceID = QUuid::createUuid();
    c.screenIDs = {QUuid::createUuid(), QUuid::createUuid()};
    c.notes = QStringLiteral("riga 1\nriga 2");
    return c;
}

// These twelve are the keys a cue leaves out when they are unset; a new optional field belongs
// here, otherwise the comparison with the empty cue fails.
const std::set<std::string> kOptionalKeys = {"filePath",     "gridColumn",        "followCueID", "mediaDuration",
                                             "audioDeviceUID", "liveSourceID",    "liveAudioSourceID", "text",
                                             "generator",    "board",             "timecodeStart", "surfaceID"};

std::set<std::string> keysOf(const Json& j) {
    std::set<std::string> s;
    for (auto it = j.begin(); it != j.end(); ++it) s.insert(it.key());
    return s;
}

}  // namespace

TEST(CueJson, EmptyObjectReadsAsANewVideoCue) {
    const Cue a = readCue("{}");
    const Cue b = readCue("{}");
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);  // a missing id gets a fresh one each time
    Cue expected;
    expected.id = a.id;
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a.kind, CueKind::video);
    EXPECT_EQ(a.layer, CueLayer::main);
    EXPECT_EQ(a.transition, TransitionKind::crossfade);
    EXPECT_EQ(a.transitionDuration, 1);
    EXPECT_EQ(a.volume, 1);
    EXPECT_EQ(a.speed, 1);
    EXPECT_EQ(a.fps, 25);
    EXPECT_EQ(a.page, 1);
    EXPECT_TRUE(a.pageAdvance);
    EXPECT_EQ(a.frame, NormRect::full());
    EXPECT_EQ(a.crop, NormRect::full());
    EXPECT_FALSE(a.filePath);
    EXPECT_TRUE(a.number.isEmpty() && a.name.isEmpty() && a.notes.isEmpty());
}

TEST(CueJson, NullReadsLikeAMissingKey) {
    // Optional fields end up unset, the others at their defaults, and the null id is replaced by a
    // new one instead of a null UUID.
    const Cue c = readCue(R"({"filePath":null,"volume":null,"layer":null,"text":null,"elements":null,"id":null})");
    EXPECT_FALSE(c.filePath);
    EXPECT_EQ(c.volume, 1);
    EXPECT_EQ(c.layer, CueLayer::main);
    EXPECT_FALSE(c.text);
    EXPECT_TRUE(c.elements.empty());
    EXPECT_FALSE(c.id.isNull());
}

TEST(CueJson, PageBelowOneBecomesOne) {
    const struct {
        const char* json;
        int page;
    } cases[] = {{R"({"page":0})", 1}, {R"({"page":-5})", 1}, {R"({"page":3})", 3}, {R"({"page":1})", 1}};
    for (const auto& c : cases) EXPECT_EQ(readCue(c.json).page, c.page) << c.json;
}

TEST(CueJson, PagesAndColumnsBeyondThirtyTwoBitsAreHeldToTheLargest) {
    // 4294967296 is 2^32, and cutting it to 32 bits would leave 0; it must become the largest int
    // instead. Page is then raised to at least 1, so −4294967296 reads as 1, while gridColumn has
    // no such floor and keeps the least int.
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    const struct {
        const char* json;
        int page;
        std::optional<int> column;
    } cases[] = {
        {R"({"page":4294967296,"gridColumn":4294967296})", most, most},
        {R"({"page":2147483647,"gridColumn":2147483647})", most, most},
        {R"({"page":-4294967296,"gridColumn":-4294967296})", 1, least},
        // Beyond 64 bits, and a whole number written as a real.
        {R"({"page":100000000000000000000000,"gridColumn":18446744073709551616})", most, most},
        {R"({"page":1e300,"gridColumn":-1e300})", most, least},
        {R"({"page":7.0,"gridColumn":-3})", 7, -3},
    };
    // The values past 64 bits arrive as floating point, where a plain cast to int would be
    // undefined, so they too have to be bounded before the conversion.
    for (const auto& c : cases) {
        const Cue q = readCue(c.json);
        EXPECT_EQ(q.page, c.page) << c.json;
        EXPECT_EQ(q.gridColumn, c.column) << c.json;
    }
    // 7.0 passes as a whole number; a fraction is an error and isn't rounded.
    EXPECT_NE(readError(R"({"page":2.5})").find("«cues[0].page»: atteso un numero intero"), std::string::npos);
}

TEST(CueJson, MissingLayerIsWorkedOutFromLayerOnTop) {
    // Only a missing layer is worked out: text and board with layerOnTop go to the overlay, the
    // other cases shown to the main layer. A stored layer wins, so layer 1 with layerOnTop stays
    // in the background.
    const struct {
        const char* json;
        CueLayer layer;
    } cases[] = {
        {R"({"kind":"text","layerOnTop":true})", CueLayer::overlay},
        {R"({"kind":"board","layerOnTop":true})", CueLayer::overlay},
        {R"({"kind":"video","layerOnTop":true})", CueLayer::main},
        {R"({"kind":"text"})", CueLayer::main},
        {R"({"kind":"text","layerOnTop":false})", CueLayer::main},
        {R"({"kind":"text","layerOnTop":true,"layer":3})", CueLayer::windows},
        {R"({"layer":4})", CueLayer::overlay},
        {R"({"layer":1,"layerOnTop":true})", CueLayer::background},
    };
    for (const auto& c : cases) EXPECT_EQ(readCue(c.json).layer, c.layer) << c.json;
    EXPECT_TRUE(readCue(R"({"kind":"text","layerOnTop":true})").layerOnTop);  // kept as read
}

TEST(CueJson, UnreadableValuesNameTheirPath) {
    // Paths grow by .key for a field and [n] for a list entry, counted from 0. The closing » is
    // part of the search, so the path has to end at the faulty value and not at something above or
    // below it.
    const struct {
        std::string json;
        const char* path;
    } cases[] = {
        {R"({"layer":0})", "«cues[0].layer»"},
        {R"({"layer":5})", "«cues[0].layer»"},
        {R"({"layer":"2"})", "«cues[0].layer»"},
        {R"({"layer":2.5})", "«cues[0].layer»"},
        {R"({"kind":"movie"})", "«cues[0].kind»"},
        {R"({"transition":"wipe"})", "«cues[0].transition»"},
        {R"({"endAction":"bounce"})", "«cues[0].endAction»"},
        {R"({"volume":"1"})", "«cues[0].volume»"},
        {R"({"gridColumn":1.5})", "«cues[0].gridColumn»"},
        {R"({"muted":1})", "«cues[0].muted»"},
        {R"({"id":"nope"})", "«cues[0].id»"},
        {R"({"screenIDs":["x"]})", "«cues[0].screenIDs[0]»"},
        {R"({"frame":{"x":0,"y":0,"width":1}})", "«cues[0].frame.height»"},
        {R"({"elements":[{},{"layer":9}]})", "«cues[0].elements[1].layer»"},
        {R"({"elements":[{"elements":[{"fit":"zoom"}]}]})", "«cues[0].elements[0].elements[0].fit»"},
        {R"({"timeline":[{"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","time":1,
             "cueID":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","action":"pause"}]})",
         "«cues[0].timeline[0].action»"},
        {R"({"board":{"offerState":"maybe"}})", "«cues[0].board.offerState»"},
        {R"({"generator":{"style":"solid","color1":"#FFFFFF","color2":"#000000","vertical":false}})",
         "«cues[0].generator.divisions»"},
        {R"({"modulations":[{"amount":"much"}]})", "«cues[0].modulations[0].amount»"},
        {R"([])", "«cues[0]»"},
    };
    for (const auto& c : cases) EXPECT_NE(readError(c.json.c_str()).find(c.path), std::string::npos) << c.json;
}

TEST(CueJson, TextStyleMissingAnyKeyMakesTheCueUnreadable) {
    const Json good = Json::parse(kTextStyle);
    EXPECT_EQ(TextStyle::fromJson(good, "t", 0).content, QStringLiteral("Ciao"));
    ASSERT_EQ(good.size(), 12u);
    for (auto it = good.begin(); it != good.end(); ++it) {
        // Keys are removed from a copy inside cue, since erasing from good would invalidate the
        // iterator that walks it.
        Json cue = {{"kind", "text"}, {"text", good}};
        cue["text"].erase(it.key());
        EXPECT_THROW(json::decode<Cue>(cue, "c"), DecodeError) << it.key();
    }
    Json badAlign = good;
    badAlign["align"] = "justify";
    EXPECT_THROW(TextStyle::fromJson(badAlign, "t", 0), DecodeError);

    // The generator is held to the same rule: each of its five keys is required, with no default
    // filled in for a missing one.
    const Json gen = GeneratorSpec{}.toJson();
    ASSERT_EQ(gen.size(), 5u);
    for (auto it = gen.begin(); it != gen.end(); ++it) {
        Json g = gen;
        g.erase(it.key());
        EXPECT_THROW(GeneratorSpec::fromJson(g, "g", 0), DecodeError) << it.key();
    }
    Json badStyle = gen;
    badStyle["style"] = "noise";
    EXPECT_THROW(GeneratorSpec::fromJson(badStyle, "g", 0), DecodeError);
}

TEST(CueJson, PayloadsRoundTripAndCompareEveryField) {
    TextStyle t;
    t.content = QStringLiteral("Due\nrighe");
    t.align = TextAlign::right;
    t.backgroundOpacity = 0.25;
    EXPECT_EQ(TextStyle::fromJson(t.toJson(), "t", 0), t);
    TextStyle u = t;
    // A difference of 0.01 in one field has to show both in the comparison and in the hash.
    // Unequal values may share a hash in general, so the second check holds for this fixed pair,
    // not as a rule.
    u.backgroundOpacity = 0.26;
    EXPECT_NE(u, t);
    EXPECT_NE(std::hash<TextStyle>{}(u), std::hash<TextStyle>{}(t));

    GeneratorSpec g = GeneratorSpec::forStyle(GeneratorStyle::checker);
    g.divisions = 7;
    g.vertical = true;
    EXPECT_EQ(GeneratorSpec::fromJson(g.toJson(), "g", 0), g);
    EXPECT_EQ(GeneratorSpec::forStyle(GeneratorStyle::gradient).color1, QStringLiteral("#1E3A8A"));
    EXPECT_EQ(GeneratorSpec::forStyle(GeneratorStyle::grid).color1, QStringLiteral("#FFFFFF"));
}

TEST(CueJson, WritesEveryKeyAndLeavesOutOnlyEmptyOptionals) {
    const Json empty = Cue{}.toJson();
    const Json full = fullCue().toJson();
    // A new field raises this count. Without the twelve optional keys thirty remain, which is what
    // a plain cue has to write.
    EXPECT_EQ(keysOf(full).size(), 42u);
    std::set<std::string> expected = keysOf(full);
    for (const auto& k : kOptionalKeys) expected.erase(k);
    EXPECT_EQ(keysOf(empty), expected);
    // Empty lists are written as [] where unset optionals are left out, so these keys are there
    // whether or not the list holds anything.
    for (const char* list : {"timeline", "modulations", "effects", "elements", "screenIDs"})
        EXPECT_TRUE(empty[list].is_array() && empty[list].empty()) << list;
    EXPECT_EQ(empty["layer"], Json(2));
    // No null anywhere in a cue (the board's box entries are the exception).
    std::function<void(const Json&)> noNull = [&](const Json& j) {
        EXPECT_FALSE(j.is_null());
        // Only objects and arrays are walked. Looping over a plain number or string in this JSON
        // library visits the value itself, and the recursion would never end.
        if (j.is_structured())
            for (const auto& v : j) noNull(v);
    };
    noNull(empty);
}

TEST(CueJson, RoundTripKeepsEveryFieldAndWritesUpperCaseIds) {
    const Cue c = fullCue();
    const Json j = c.toJson();
    EXPECT_EQ(json::decode<Cue>(j, ""), c);
    EXPECT_EQ(j["id"].get<std::string>(), json::uuidText(c.id).toStdString());
    EXPECT_EQ(QString::fromStdString(j["id"].get<std::string>()), QString::fromStdString(j["id"].get<std::string>()).toUpper());

    // Ids are read in either case.
    Json lower = j;
    lower["id"] = QString::fromStdString(j["id"].get<std::string>()).toLower().toStdString();
    EXPECT_EQ(json::decode<Cue>(lower, "").id, c.id);

    // Text form survives too: what is written parses back to the same cue.
    EXPECT_EQ(json::decode<Cue>(json::parse(json::dumpPretty(j)), ""), c);
}

TEST(CueJson, NonFiniteNumbersAreNeverWritten) {
    Cue c;
    // JSON has no NaN or infinity, and the library would print them as null. The test demands that
    // no null appears and that the text reads back; it doesn't fix what is written instead.
    c.volume = std::numeric_limits<double>::quiet_NaN();
    c.speed = std::numeric_limits<double>::infinity();
    c.mediaDuration = -std::numeric_limits<double>::infinity();
    const std::string text = json::dumpCompact(c.toJson());
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_NO_THROW(json::decode<Cue>(json::parse(text), ""));
}

TEST(CueJson, DeepNestingEndsInAnErrorNotAStackOverflow) {
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += R"({"kind":"composition","elements":[)";
        s += "{}";
        for (int i = 0; i < levels; ++i) s += "]}";
        return s;
    };
    const Cue ok = readCue(nested(20).c_str());
    EXPECT_EQ(ok.elements.size(), 1u);
    // readError catches DecodeError alone, so this passes only if the reader gives up at some
    // depth between 20 and 5000 in an orderly way; running out of stack would end the whole test
    // program.
    const std::string err = readError(nested(5000).c_str());
    EXPECT_NE(err.find("annidamento troppo profondo"), std::string::npos) << err.substr(0, 200);
}

TEST(CueDerived, DisplayName) {
    auto make = [](CueKind kind, std::function<void(Cue&)> edit = {}) {
        Cue c;
        c.kind = kind;
        // edit is empty when a case needs only its kind, and calling an empty std::function
        // throws.
        if (edit) edit(c);
        return c;
    };
    TextStyle twoBlankLines;
    twoBlankLines.content = QStringLiteral("\n\nCiao\nmondo");
    TextStyle blankOnly;
    blankOnly.content = QStringLiteral("\n\n");
    GeneratorSpec bars = GeneratorSpec::forStyle(GeneratorStyle::bars);
    // A cue's own name wins over its file. From a file only the last suffix goes, so
    // clip.final.mov gives clip.final, while a sequence is a folder and keeps frames.v2 whole,
    // without the trailing slash. Text uses its first line that isn't empty, and kinds without
    // anything to name them fall back to a fixed label.
    const struct {
        Cue cue;
        const char* name;
    } cases[] = {
        {make(CueKind::video, [](Cue& c) { c.name = "Mio"; c.filePath = "/x/y.mov"; }), "Mio"},
        {make(CueKind::video, [](Cue& c) { c.filePath = "/media/clip.final.mov"; }), "clip.final"},
        {make(CueKind::image, [](Cue& c) { c.filePath = "/media/foto"; }), "foto"},
        {make(CueKind::video), "Riquadro vuoto"},
        {make(CueKind::image), "Riquadro vuoto"},
        {make(CueKind::live), "Ingresso live"},
        {make(CueKind::text, [&](Cue& c) { c.text = twoBlankLines; }), "Ciao"},
        {make(CueKind::text, [&](Cue& c) { c.text = blankOnly; }), "Testo"},
        {make(CueKind::text), "Testo"},
        {make(CueKind::composition, [](Cue& c) { c.elements.resize(3); }), "Composizione (3)"},
        {make(CueKind::blackout), "Nero"},
        {make(CueKind::generator, [&](Cue& c) { c.generator = bars; }), "Barre colore"},
        {make(CueKind::generator), "Colore pieno"},
        {make(CueKind::sequence, [](Cue& c) { c.filePath = "/media/frames.v2/"; }), "frames.v2"},
        {make(CueKind::sequence), "Sequenza di immagini"},
        {make(CueKind::timeline, [](Cue& c) { c.timeline.resize(2); }), "Timeline (2 eventi)"},
        {make(CueKind::board), "Tabellone premi"},
        {make(CueKind::board, [](Cue& c) { c.board = BoardSpec{}; }), "Tabellone premi"},
        {make(CueKind::board, [](Cue& c) { c.board = BoardSpec{}; c.board->title = "Finale"; }), "Finale"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cue.displayName(), QString::fromUtf8(c.name)) << c.name;
}

TEST(CueDerived, PlayDuration) {
    auto video = [](double in, double out, std::optional<double> media) {
        Cue c;
        c.inPoint = in;
        c.outPoint = out;
        c.mediaDuration = media;
        return c;
    };
    // With an out point of 0 the media's end counts: 10 − 2 is 8, and starting at 12 in media that
    // is 10 long gives 0, not −2. A set out point needs no media length: 6 − 1 is 5.
    EXPECT_EQ(video(2, 0, 10).playDuration(), 8);
    EXPECT_EQ(video(12, 0, 10).playDuration(), 0);
    EXPECT_EQ(video(0, 0, std::nullopt).playDuration(), std::nullopt);
    EXPECT_EQ(video(1, 6, 10).playDuration(), 5);
    EXPECT_EQ(video(1, 6, std::nullopt).playDuration(), 5);

    Cue image;
    image.kind = CueKind::image;
    image.outPoint = 5;
    Cue comp;
    comp.kind = CueKind::composition;
    comp.outPoint = 30;  // the composition's own points do not count
    // Only the video of known length counts here and gives 8. The image is passed over although it
    // has an out point of 5, which is why two images alone give no duration.
    comp.elements = {image, video(0, 0, 8), video(0, 0, std::nullopt)};
    EXPECT_EQ(comp.playDuration(), 8);
    comp.elements = {image, image};
    EXPECT_EQ(comp.playDuration(), std::nullopt);

    Cue seq;
    seq.kind = CueKind::sequence;
    // A sequence ignores its out point, with or without a media length: the later result is 3.2
    // although outPoint is still 4.
    seq.outPoint = 4;
    EXPECT_EQ(seq.playDuration(), std::nullopt);
    seq.mediaDuration = 3.2;
    EXPECT_EQ(seq.playDuration(), 3.2);

    // These kinds go the other way: the media length is ignored and the out point alone brings a
    // duration.
    for (CueKind k : {CueKind::image, CueKind::text, CueKind::generator, CueKind::timeline}) {
        Cue c;
        c.kind = k;
        c.mediaDuration = 9;
        EXPECT_EQ(c.playDuration(), std::nullopt);
        c.outPoint = 7;
        EXPECT_EQ(c.playDuration(), 7);
    }
    for (CueKind k : {CueKind::live, CueKind::blackout, CueKind::board}) {
        Cue c;
        c.kind = k;
        c.outPoint = 7;
        c.mediaDuration = 9;
        EXPECT_EQ(c.playDuration(), std::nullopt);
    }
}

TEST(CueDerived, MediaTestsLookAtTheFileSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("clip.mov"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file stays empty: being there is enough to count as present media.
    f.close();
    const QString folder = dir.filePath(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gone = dir.filePath(QStringLiteral("gone.mov"));

    auto cue = [](CueKind k, std::optional<QString> path) {
        Cue c;
        c.kind = k;
        c.filePath = path;
        return c;
    };
    EXPECT_FALSE(cue(CueKind::video, file).isMissingMedia());
    EXPECT_TRUE(cue(CueKind::video, gone).isMissingMedia());
    EXPECT_TRUE(cue(CueKind::image, std::nullopt).isMissingMedia());
    EXPECT_FALSE(cue(CueKind::sequence, folder).isMissingMedia());
    EXPECT_TRUE(cue(CueKind::sequence, file).isMissingMedia());  // a plain file is not a folder
    EXPECT_TRUE(cue(CueKind::sequence, std::nullopt).isMissingMedia());

    Cue live = cue(CueKind::live, std::nullopt);
    EXPECT_TRUE(live.isMissingMedia());
    live.liveSourceID = QString();  // empty counts as present
    EXPECT_FALSE(live.isMissingMedia());

    Cue comp = cue(CueKind::composition, std::nullopt);
    EXPECT_TRUE(comp.isMissingMedia());
    // An empty composition counts as missing. Otherwise the elements decide: blackout needs no
    // media, so it doesn't stand in the way, but one lost file makes the whole composition
    // missing.
    comp.elements = {cue(CueKind::video, file), cue(CueKind::blackout, std::nullopt)};
    EXPECT_FALSE(comp.isMissingMedia());
    comp.elements.push_back(cue(CueKind::video, gone));
    EXPECT_TRUE(comp.isMissingMedia());

    // These kinds draw on no file, so a missing path says nothing about them.
    for (CueKind k : {CueKind::text, CueKind::blackout, CueKind::generator, CueKind::timeline, CueKind::board})
        EXPECT_FALSE(cue(k, std::nullopt).isMissingMedia());
}

TEST(CueDerived, DocumentsSlotsAndAudio) {
    auto cue = [](CueKind k, std::optional<QString> path) {
        Cue c;
        c.kind = k;
        c.filePath = path;
        return c;
    };
    // The last suffix decides, in upper or lower case, and only for images; a file merely called
    // pdf has no suffix.
    EXPECT_TRUE(cue(CueKind::image, "/docs/Scaletta.PDF").isDocument());
    EXPECT_TRUE(cue(CueKind::image, "/docs/a.b.pdf").isDocument());
    EXPECT_FALSE(cue(CueKind::video, "/docs/a.pdf").isDocument());
    EXPECT_FALSE(cue(CueKind::image, "/docs/pdf").isDocument());
    EXPECT_FALSE(cue(CueKind::image, std::nullopt).isDocument());

    EXPECT_TRUE(cue(CueKind::video, std::nullopt).isEmptySlot());
    EXPECT_TRUE(cue(CueKind::image, std::nullopt).isEmptySlot());
    EXPECT_FALSE(cue(CueKind::video, "/a.mov").isEmptySlot());
    EXPECT_FALSE(cue(CueKind::live, std::nullopt).isEmptySlot());

    // Video counts as having sound even without a file. Live needs a sound source, and a
    // composition needs an element with sound.
    EXPECT_TRUE(cue(CueKind::video, std::nullopt).hasAudio());
    Cue live = cue(CueKind::live, std::nullopt);
    EXPECT_FALSE(live.hasAudio());
    live.liveAudioSourceID = QStringLiteral("mic");
    EXPECT_TRUE(live.hasAudio());
    Cue comp = cue(CueKind::composition, std::nullopt);
    EXPECT_FALSE(comp.hasAudio());
    comp.elements = {cue(CueKind::image, "/a.png")};
    EXPECT_FALSE(comp.hasAudio());
    comp.elements.push_back(live);
    EXPECT_TRUE(comp.hasAudio());
    EXPECT_FALSE(cue(CueKind::sequence, "/f").hasAudio());
}

TEST(CueDerived, TransitionText) {
    Cue c;
    // Durations print with the decimals they need, 1.5s but 2s, and a cut leaves its 7.25 out
    // altogether.
    c.transitionDuration = 1.5;
    EXPECT_EQ(c.transitionText(), QStringLiteral("Mix 1.5s"));
    c.transition = TransitionKind::fadeThroughBlack;
    c.transitionDuration = 2;
    EXPECT_EQ(c.transitionText(), QStringLiteral("Via nero 2s"));
    c.transition = TransitionKind::cut;
    c.transitionDuration = 7.25;
    EXPECT_EQ(c.transitionText(), QStringLiteral("Cut"));
}

TEST(CueDerived, MediaKeyChangesOnlyWithTheMedia) {
    Cue base;
    base.filePath = QStringLiteral("/media/a.mov");
    // One element is needed up front because several edits reach into elements[0].
    base.elements = {Cue{}};
    const auto key = base.mediaKey();
    // Rows marked false change name, level, place or look and keep the key; rows marked true
    // change the source, its timing, or the ids, files and nesting of elements. A new cue field
    // needs a row here to settle which side it is on.
    const struct {
        const char* what;
        std::function<void(Cue&)> edit;
        bool changes;
    } cases[] = {
        {"name", [](Cue& c) { c.name = "Nuovo"; }, false},
        {"volume", [](Cue& c) { c.volume = 0.2; }, false},
        {"frame", [](Cue& c) { c.frame = {0.5, 0.5, 0.5, 0.5}; }, false},
        {"layer", [](Cue& c) { c.layer = CueLayer::overlay; }, false},
        {"transition", [](Cue& c) { c.transition = TransitionKind::cut; }, false},
        {"effects", [](Cue& c) { c.effects.emplace_back(VideoEffectKind::blur); }, false},
        {"element volume", [](Cue& c) { c.elements[0].volume = 0; }, false},
        {"speed", [](Cue& c) { c.speed = 2; }, true},
        {"fps", [](Cue& c) { c.fps = 30; }, true},
        {"inPoint", [](Cue& c) { c.inPoint = 1; }, true},
        {"outPoint", [](Cue& c) { c.outPoint = 4; }, true},
        {"endAction", [](Cue& c) { c.endAction = EndAction::loop; }, true},
        {"filePath", [](Cue& c) { c.filePath = "/media/b.mov"; }, true},
        {"kind", [](Cue& c) { c.kind = CueKind::image; }, true},
        {"liveSourceID", [](Cue& c) { c.liveSourceID = "cam"; }, true},
        {"liveAudioSourceID", [](Cue& c) { c.liveAudioSourceID = "mic"; }, true},
        {"element id", [](Cue& c) { c.elements[0].id = QUuid::createUuid(); }, true},
        {"element file", [](Cue& c) { c.elements[0].filePath = "/x.mov"; }, true},
        {"nested element", [](Cue& c) { c.elements[0].elements.push_back(Cue{}); }, true},
        {"element added", [](Cue& c) { c.elements.push_back(Cue{}); }, true},
    };
    for (const auto& c : cases) {
        // Copied from base, ids included, so the edit is the only thing that can make the keys
        // differ.
        Cue changed = base;
        c.edit(changed);
        EXPECT_EQ(changed.mediaKey() != key, c.changes) << c.what;
        // Equal keys must hash alike for hashed containers to find them. Differing keys may
        // collide, so that isn't tested.
        if (!c.changes) EXPECT_EQ(std::hash<Cue::MediaKey>{}(changed.mediaKey()), std::hash<Cue::MediaKey>{}(key));
    }
    // Pins the number stored for base, whose speed is 1 and fps 25, so a change in how the key is
    // formed shows up.
    EXPECT_EQ(key.speed, 1025);
}

TEST(CueDerived, EqualityCoversNestedFields) {
    const Cue a = fullCue();
    Cue b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Cue>{}(a), std::hash<Cue>{}(b));
    // Each edit reaches one field, several of them inside nested structures, and has to set a
    // value fullCue doesn't hold, such as a crop width of 0.4 against 0.5; an equality that
    // stopped at the outer fields would miss them.
    const std::function<void(Cue&)> edits[] = {
        [](Cue& c) { c.notes += "!"; },
        [](Cue& c) { c.elements[0].elements[0].muted = true; },
        [](Cue& c) { c.text->backgroundOpacity = 0.61; },
        [](Cue& c) { c.board->offerText = "Offerta"; },
        [](Cue& c) { c.effects[0].params[1] = 0.5; },
        [](Cue& c) { c.modulations[0].rate = 2; },
        [](Cue& c) { c.timeline[0].transition.reset(); },
        [](Cue& c) { c.crop.width = 0.4; },
    };
    for (const auto& edit : edits) {
        Cue changed = a;
        edit(changed);
        EXPECT_NE(changed, a);
    }
}
