#include "model/ShowFile.h"

#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

#include <functional>

using namespace zevor;

namespace {

const char* kMinimal = R"({"format":"Vostrane","version":1,"name":"Prova","cues":[]})";

QString dataFile(const char* name) { return QStringLiteral(ZEVOR_TEST_DATA "/") + name; }

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

std::string errorOf(std::string_view text) {
    try {
        ShowFile::decode(text);
    } catch (const DecodeError& e) {
        return e.description().toStdString();
    }
    return "";
}

// True when some value anywhere in `j` is null and the path is not a board box.
bool hasStrayNull(const Json& j, const std::string& key = {}) {
    if (j.is_null()) return key != "boxes";
    if (j.is_array()) {
        for (const auto& e : j) {
            if (e.is_null()) {
                if (key != "boxes") return true;
            } else if (hasStrayNull(e, key)) {
                return true;
            }
        }
    }
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            if (hasStrayNull(it.value(), it.key())) return true;
    return false;
}

}  // namespace

TEST(ShowFile, SmallestDocument) {
    ShowFile f = ShowFile::decode(kMinimal);
    EXPECT_EQ(f.name, "Prova");
    EXPECT_TRUE(f.cues.empty());
    EXPECT_FALSE(f.outputs || f.mapping || f.layout || f.monitors || f.schedule || f.projection);
    EXPECT_FALSE(f.masterVolume || f.gridPlay || f.gridEmptyStops || f.midiMappings || f.audioDeviceUID);
    EXPECT_EQ(Json::parse(f.encodePretty()), Json::parse(kMinimal));
}

TEST(ShowFile, RequiredKeysAndTypes) {
    struct Case {
        const char* json;
        const char* error;  // empty: reads
    };
    const Case cases[] = {
        {R"({"version":1,"name":"x","cues":[]})", "«format»: manca"},
        {R"({"format":"Vostrane","name":"x","cues":[]})", "«version»: manca"},
        {R"({"format":"Vostrane","version":1,"cues":[]})", "«name»: manca"},
        {R"({"format":"Vostrane","version":1,"name":"x"})", "«cues»: manca"},
        {R"({"format":"Vostrane","version":"1","name":"x","cues":[]})",
         "«version»: atteso un numero intero, trovato un testo"},
        {R"({"format":"Altro","version":7,"name":"x","cues":[]})", ""},
        {R"({"format":"Vostrane","version":1,"name":"x","cues":[],"masterVolume":null,"layout":null})", ""},
        {R"({"format":"Vostrane","version":1,"name":"x","cues":[],"monitors":[{"id":"nope"}]})",
         "«monitors[0].id»: identificativo non valido \"nope\""},
        {R"({"format":"Vostrane","version":1,"name":"x","cues":[],"midiMappings":{"board.1":{"kind":"cc"}}})",
         "«midiMappings.board.1.channel»: manca"},
        {R"({"format":"Vostrane","version":1,"name":"x","cues":[],"gridPlay":1})",
         "«gridPlay»: atteso vero o falso, trovato un numero intero"},
        {R"([1,2])", "atteso un oggetto, trovato un elenco"},
        {R"({"format":"Vostrane","version":1,"name":"x","cues":[],"masterVolume":617E826})",
         "il testo contiene un numero fuori intervallo"},
        {R"({"format":"Vostrane",)", ""},
    };
    for (const auto& c : cases) {
        const std::string err = errorOf(c.json);
        if (std::string(c.json).back() == ',') {
            EXPECT_NE(err.find("JSON valido"), std::string::npos) << c.json;
        } else {
            EXPECT_EQ(err, c.error) << c.json;
        }
    }
}

TEST(ShowFile, AnyIntegerIsAVersionAndOtherIntegersSayTheirRange) {
    const struct {
        const char* version;
        int64_t read;
    } versions[] = {
        {"18446744073709551616", std::numeric_limits<int64_t>::max()},
        {"1000000000000000000000000000000", std::numeric_limits<int64_t>::max()},
        {"-1180591620717411303424", std::numeric_limits<int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-2", -2},
    };
    for (const auto& v : versions) {
        const std::string text =
            std::string(R"({"format":"Vostrane","name":"x","cues":[{"page":99999999999}],"version":)") + v.version + "}";
        EXPECT_EQ(errorOf(text), "") << v.version;
        EXPECT_EQ(ShowFile::decode(text).version, v.read) << v.version;
    }
    EXPECT_EQ(errorOf(R"({"format":"Vostrane","version":1.5,"name":"x","cues":[]})"),
              "«version»: atteso un numero intero, trovato 1.5");
    // A field that does not clamp names the range it takes, also beyond 64 bits.
    EXPECT_EQ(errorOf(R"({"format":"Vostrane","version":1,"name":"x","cues":[{"board":{"columns":4294967296}}]})"),
              "«cues[0].board.columns»: numero intero fuori intervallo: 4294967296 (ammessi da -2147483648 a 2147483647)");
    EXPECT_EQ(errorOf(R"({"format":"Vostrane","version":1,"name":"x","cues":[{"board":{"columns":1e20}}]})"),
              "«cues[0].board.columns»: numero intero fuori intervallo: 1e+20 (ammessi da -2147483648 a 2147483647)");
}

TEST(ShowFile, WrittenFormatAndVersionAreAlwaysOurs) {
    ShowFile f = ShowFile::decode(R"({"format":"Altro","version":7,"name":"x","cues":[]})");
    EXPECT_EQ(f.format, "Altro");
    EXPECT_EQ(f.version, 7);
    Json j = f.toJson();
    EXPECT_EQ(j["format"], "Vostrane");
    EXPECT_EQ(j["version"], 1);
}

TEST(ShowFile, LegacyMappingBecomesTheFirstOutput) {
    ShowFile legacy = ShowFile::read(dataFile("legacy_show.json"));
    ASSERT_TRUE(legacy.mapping);
    EXPECT_EQ(legacy.mapping->warp.kind, WarpKind::mesh);

    OutputConfig current("Uscita 1");
    current.region = {0.5, 0, 0.5, 1};
    current.displayName = QStringLiteral("HDMI-1");
    auto outs = legacy.outputsToApply(current);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].id, current.id);
    EXPECT_EQ(outs[0].displayName, current.displayName);
    EXPECT_EQ(outs[0].region, NormRect::full());
    EXPECT_EQ(outs[0].mapping, *legacy.mapping);

    legacy.adoptLegacyMapping(current);
    Json saved = legacy.toJson();
    EXPECT_FALSE(saved.contains("mapping"));
    ASSERT_TRUE(saved.contains("outputs"));
    EXPECT_EQ(saved["outputs"][0]["mapping"]["corners"][0]["x"], 0.1);
    EXPECT_FALSE(saved.contains("unknownKey"));

    // With outputs of its own, the legacy mapping is ignored.
    ShowFile both = ShowFile::decode(R"({"format":"Vostrane","version":1,"name":"x","cues":[],
        "mapping":{"enabled":false},"outputs":[{"name":"Proiettore"}]})");
    auto own = both.outputsToApply(current);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].name, "Proiettore");
    EXPECT_TRUE(own[0].mapping.enabled);

    // Neither: the current output with a fresh default mapping.
    current.mapping.enabled = false;
    auto plain = ShowFile::decode(kMinimal).outputsToApply(current);
    EXPECT_EQ(plain[0].mapping, OutputMapping{});
}

TEST(ShowFile, FixtureUsesEveryRecordAndSavesCanonically) {
    const QByteArray text = readAll(dataFile("full_show.json"));
    ShowFile f = ShowFile::decode(std::string_view(text.constData(), size_t(text.size())));
    EXPECT_TRUE(f.audioDeviceUID && f.masterVolume && f.masterVideo && f.midiMappings && f.outputs && f.layout &&
                f.monitors && f.schedule && f.gridPlay && f.gridEmptyStops && f.projection);
    ASSERT_EQ(f.outputs->size(), 2u);
    const OutputConfig& o = f.outputs->front();
    EXPECT_TRUE(o.reference && o.displayID && o.pixelMap.inForce() && o.mapping.warp.mesh && o.mapping.warp.polygon);
    EXPECT_FALSE(o.mapping.masks.empty() || o.mapping.surfaces.empty());

    // Saving what was read gives the same bytes: keys sorted, indented.
    EXPECT_EQ(QByteArray::fromStdString(f.encodePretty() + "\n"), text);
    Json j = Json::parse(text.toStdString());
    EXPECT_FALSE(hasStrayNull(j));
    EXPECT_NE(text.indexOf("null"), -1);  // the board's empty box
    EXPECT_EQ(f.encodeCompact(), json::dumpCompact(j));
}

TEST(ShowFile, DeepCompositionsEndInAClearError) {
    // A composition inside a composition, far deeper than anything real.
    std::string open, close;
    for (int i = 0; i < 20000; ++i) {
        open += R"({"kind":"composition","elements":[)";
        close += "]}";
    }
    const std::string text = std::string(R"({"format":"Vostrane","version":1,"name":"x","cues":[)") + open + close + "]}";
    const std::string err = errorOf(text);
    EXPECT_NE(err.find("annidamento troppo profondo"), std::string::npos) << err.substr(0, 200);

    // Bare nested lists as well.
    const std::string lists = std::string(R"({"format":"Vostrane","version":1,"name":"x","cues":[],"outputs":)") +
                              std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(errorOf(lists).empty());
}

TEST(ShowFile, OversizedTextIsRefusedBeforeParsing) {
    std::string huge(size_t(ShowFile::kMaxFileBytes) + 1, ' ');
    EXPECT_EQ(errorOf(huge), "il file è troppo grande per essere uno show");
}

TEST(ShowFile, SaveReplacesAtomicallyAndReportsFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("show.json");
    ShowFile f = ShowFile::decode(kMinimal);
    ASSERT_FALSE(f.write(path));
    f.name = "Seconda";
    ASSERT_FALSE(f.write(path));
    EXPECT_EQ(ShowFile::read(path).name, "Seconda");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"show.json"});

    // A folder that does not exist: an error text, nothing written.
    auto err = f.write(dir.filePath("manca/show.json"));
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->contains("manca"));

    // A target that is a folder cannot be replaced; the folder stays.
    QDir(dir.path()).mkdir("cartella.json");
    EXPECT_TRUE(f.write(dir.filePath("cartella.json")));
    EXPECT_TRUE(QFileInfo(dir.filePath("cartella.json")).isDir());
    EXPECT_EQ(ShowFile::read(path).name, "Seconda");
}

TEST(ShowFile, ReadingFilesThatCannotBeRead) {
    QTemporaryDir dir;
    try {
        ShowFile::read(dir.filePath("nessuno.json"));
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.description(), "il file non esiste");
    }
    EXPECT_THROW(ShowFile::read(dir.path()), DecodeError);
}

TEST(ProbeCanon, RoundTripsAndConvertsLegacyFiles) {
    auto full = test::runProbe({"canon", dataFile("full_show.json")});
    EXPECT_EQ(full.exitCode, 0) << full.err.toStdString();
    // The file as stored, but for what opening it changes by rule: grid play
    // gives every cue a column, an output without a connected display opens
    // in a window.
    Json expected = Json::parse(readAll(dataFile("full_show.json")).toStdString());
    Json got = Json::parse(full.out.toStdString());
    expected["outputs"][1]["windowed"] = true;
    for (auto& cue : got["cues"]) cue.erase("gridColumn");
    for (auto& cue : expected["cues"]) cue.erase("gridColumn");
    EXPECT_EQ(got.dump(1), expected.dump(1));
    const QString fullAgain = test::writeTempFile("full_canon.json", full.out.toUtf8());
    EXPECT_EQ(test::runProbe({"canon", fullAgain}).out, full.out);

    auto legacy = test::runProbe({"canon", dataFile("legacy_show.json")});
    ASSERT_EQ(legacy.exitCode, 0) << legacy.err.toStdString();
    Json saved = Json::parse(legacy.out.toStdString());
    EXPECT_FALSE(saved.contains("mapping"));
    // What a save writes for a file that has none of them.
    EXPECT_TRUE(saved.contains("masterVolume"));
    EXPECT_EQ(saved["layout"], ScreenLayout{}.toJson());
    ASSERT_EQ(saved["outputs"].size(), 1u);
    EXPECT_EQ(saved["outputs"][0]["name"], "Uscita 1");
    EXPECT_EQ(saved["outputs"][0]["mapping"]["warp"]["kind"], "mesh");
    // Canon of canon is stable.
    const QString again = test::writeTempFile("legacy_canon.json", legacy.out.toUtf8());
    EXPECT_EQ(test::runProbe({"canon", again}).out, legacy.out);

    const QString bad = test::writeTempFile("bad.json", R"({"format":"V","version":1,"name":"x","cues":[{"layer":9}]})");
    auto broken = test::runProbe({"canon", bad});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains(QString::fromUtf8("«cues[0].layer»"))) << broken.err.toStdString();
    EXPECT_TRUE(broken.out.isEmpty());
}

TEST(ProbeGeometry, Verbs) {
    auto m = test::runProbe({"geometry", "homography", "0", "0", "1", "0", "1", "1", "0", "1", "0", "0", "2", "0",
                             "2", "1", "0", "1"});
    EXPECT_EQ(m.exitCode, 0);
    EXPECT_TRUE(m.out.startsWith("2 0 0\n0 1 0\n0 0 1\n")) << m.out.toStdString();
    auto none = test::runProbe({"geometry", "homography", "0", "0", "1", "0", "2", "0", "0", "1", "0", "0", "1", "0",
                                "1", "1", "0", "1"});
    EXPECT_EQ(none.exitCode, 1);

    const QString output = test::writeTempFile(
        "output.json", R"({"mapping":{"warp":{"kind":"mesh","mesh":{"columns":3,"rows":2,"smoothing":1}}}})");
    auto pieces = test::runProbe({"geometry", "warp-pieces", output});
    ASSERT_EQ(pieces.exitCode, 0) << pieces.err.toStdString();
    Json j = Json::parse(pieces.out.toStdString());
    EXPECT_EQ(j["origin"], "warp");
    EXPECT_EQ(j["pieces"].size(), 2u);

    const QString blend = test::writeTempFile("blend.json", R"({"enabled":true,"left":0.2})");
    const QString png = QFileInfo(blend).dir().filePath("mask.png");
    auto mask = test::runProbe({"geometry", "blend-mask", "10", "1", blend, png});
    ASSERT_EQ(mask.exitCode, 0) << mask.err.toStdString();
    QImage img(png);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 156);
    EXPECT_EQ(qAlpha(img.pixel(5, 0)), 0);
}
