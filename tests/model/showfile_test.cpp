#include "model/ShowFile.h"

#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

#include <functional>

#include <sys/stat.h>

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

namespace {

// The error the whole-tree reading gives (or "" when it reads).
std::string treeErrorOf(std::string_view text) {
    try {
        ShowFile::fromJson(json::parse(text));
    } catch (const DecodeError& e) {
        return e.description().toStdString();
    }
    return "";
}

}  // namespace

// The cue list is decoded while the text is read; which error a file gets
// must not change with that: the show's own keys first, then the first bad
// cue, and a syntax error anywhere before either.
TEST(ShowFile, StreamedCueListReportsWhatTheWholeTreeReports) {
    const char* texts[] = {
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":9}]})",
        R"({"cues":[{"layer":9}],"version":1,"name":"x"})",
        R"({"format":"V","version":"1","name":"x","cues":[{"layer":9}]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":9}], "oops"})",
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":1},{"layer":0},{"layer":9}]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":9}],"cues":[]})",
        R"({"format":"V","version":1,"name":"x","cues":[],"cues":[{"layer":9}]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":9}],"cues":null})",
        R"({"format":"V","version":1,"name":"x","cues":null})",
        R"({"format":"V","version":1,"name":"x","cues":{}})",
        R"({"format":"V","version":1,"name":"x","cues":[1]})",
        R"({"format":"V","version":1,"name":"x","cues":[[]]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"kind":"composition","elements":[{"layer":9}]}]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"kind":"composition","cues":[{"layer":9}]}]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":1E999}]})",
        R"({"format":"V","version":1,"name":"x","cues":[{"layer":9}],"monitors":[{"id":"nope"}]})",
        R"({"format":"V","version":1,"name":"x","cues":[]} [])",
        R"([{"cues":[]}])",
        R"("cues")",
    };
    for (const char* text : texts) EXPECT_EQ(errorOf(text), treeErrorOf(text)) << text;
    // And a file that reads gives the same show both ways.
    const QByteArray full = readAll(dataFile("full_show.json"));
    const std::string_view fullText(full.constData(), size_t(full.size()));
    EXPECT_EQ(ShowFile::decode(fullText).encodePretty(), ShowFile::fromJson(json::parse(fullText)).encodePretty());
}

// Small values are cheap in bytes and dear in memory: 127 MiB of empty objects
// once took 4.5 GB. Reading stops at a bound on values and on cues.
TEST(ShowFile, ValuesAndCuesAreBoundedNotOnlyBytes) {
    std::string values = R"({"format":"V","version":1,"name":"x","cues":[],"monitors":[)";
    for (size_t i = 0; i < ShowFile::kMaxValues; ++i) values += "0,";
    values += "0]}";
    EXPECT_EQ(errorOf(values), "il file contiene troppi valori per essere uno show");

    std::string cues = R"({"format":"V","version":1,"name":"x","cues":[)";
    for (size_t i = 0; i <= ShowFile::kMaxCues; ++i) cues += R"({"kind":"blackout"},)";
    cues.back() = ']';
    cues += "}";
    EXPECT_EQ(errorOf(cues), "«cues»: troppe cue per uno show (al massimo " + std::to_string(ShowFile::kMaxCues) + ")");
}

// Only regular files are read, and the check is made on the open file: a FIFO
// without a writer, a device, a folder are refused at once instead of hanging
// or reading for ever.
TEST(ShowFile, SpecialFilesAreRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("tubo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        try {
            ShowFile::read(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.description(), "non è un file normale") << path.toStdString();
        }
    }
}

// The probe's reading verbs refuse what is not a regular file with exit 1 and
// an Italian reason, instead of waiting on a FIFO or reading a device until
// memory runs out.
TEST(ProbeCanon, SpecialFilesExitWithOne) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("tubo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        const auto canon = test::runProbe({"canon", path}, {}, 20000);
        EXPECT_EQ(canon.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(canon.err.contains(QString::fromUtf8("non è un file normale"))) << canon.err.toStdString();
        const auto cue = test::runProbe({"cue", path}, {}, 20000);
        EXPECT_EQ(cue.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(cue.err.contains(QString::fromUtf8("Impossibile leggere il file \"%1\": non è un file normale").arg(path)))
            << cue.err.toStdString();
        for (const QStringList& args : {QStringList{"picture", path, dir.filePath("out.png")},
                                        QStringList{"geometry", "warp-pieces", path}}) {
            const auto other = test::runProbe(args, {}, 20000);
            EXPECT_EQ(other.exitCode, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(other.err.contains(QString::fromUtf8("non è un file normale"))) << other.err.toStdString();
        }
    }
}

// The file text is printed cue by cue; it must be exactly the text of the
// whole tree, for every record and for texts that look like the list's line.
TEST(ShowFile, PrintedCueByCueAsTheWholeTree) {
    const QByteArray full = readAll(dataFile("full_show.json"));
    ShowFile show = ShowFile::decode(std::string_view(full.constData(), size_t(full.size())));
    ASSERT_FALSE(show.cues.empty());
    show.cues.front().notes = QStringLiteral("riga\n  \"cues\": []\nfine");
    show.name = QStringLiteral("\n  \"cues\": []");
    EXPECT_EQ(show.encodePretty(), json::dumpPretty(show.toJson()));
    show.cues.clear();
    EXPECT_EQ(show.encodePretty(), json::dumpPretty(show.toJson()));
}

// Files are read with simdjson when it accepts them and with nlohmann's
// parser otherwise: the show read must be the same either way, for numbers
// of every kind and for texts nlohmann refuses.
TEST(ShowFile, FastReadingGivesTheShowOfTheTreeReading) {
    const std::string head =
        R"({"format":"V","version":1,"name":"x","cues":[{"kind":"blackout","number":"1","id":"00000000-0000-0000-0000-00000000000A"}],)";
    const std::string readable[] = {
        head + R"("masterVolume":-0})",
        head + R"("masterVolume":-0.0})",
        head + R"("masterVolume":0.5e1})",
        head + R"("masterVolume":18446744073709551615})",
        head + R"("masterVolume":18446744073709551616})",
        head + R"("masterVolume":-9223372036854775808})",
        head + R"("name":"ripetuto","name":"ultimo"})",
        head + R"("midiMappings":{"board.1":{"kind":"note","channel":1,"number":3},"board.1":{"kind":"cc","channel":2,"number":4}}})",
        head + R"("layout":{"screens":[],"canvasWidth":1920,"canvasHeight":1080}})",
    };
    for (const auto& text : readable) {
        ASSERT_EQ(treeErrorOf(text), "") << text;
        EXPECT_EQ(ShowFile::decode(text).encodePretty(), ShowFile::fromJson(json::parse(text)).encodePretty()) << text;
    }
    std::string deep = head + R"("layout":)";
    for (int i = 0; i < 1100; ++i) deep += "[";
    for (int i = 0; i < 1100; ++i) deep += "]";
    deep += "}";
    const std::string refused[] = {
        head + "\"notes\":\"a\tb\"}",
        R"({"format":"V","version":1,"name":"a)" "\x01" R"(b","cues":[]})",
        head + R"("masterVolume":1E400})",
        head + "\"name\":\"\xC3\x28\"}",
        head + R"("name":"\ud800"})",
        deep,
    };
    for (const auto& text : refused) EXPECT_EQ(errorOf(text), treeErrorOf(text)) << text.substr(0, 120);
}
