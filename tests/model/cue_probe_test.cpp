// End to end: zevor-probe cue reads a cue file and prints it as written back.
#include "support/Probe.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using zevor::test::runProbe;
using zevor::test::writeTempFile;

namespace {

struct CueOutput {
    nlohmann::json cue;
    std::map<std::string, std::string> derived;
};

// The probe prints the cue as JSON and then "name: value" lines, the first being displayName; the
// JSON part is parsed and the lines become the map.
CueOutput split(const QString& out) {
    CueOutput r;
    const std::string text = out.toStdString();
    // Searched with its leading newline, which JSON text escapes inside strings, so no cue content
    // can match by accident.
    const size_t at = text.find("\ndisplayName: ");
    // Without that line the cue stays null and derived stays empty, so a later derived.at() throws
    // and fails the test.
    if (at == std::string::npos) return r;
    r.cue = nlohmann::json::parse(text.substr(0, at));
    std::istringstream lines(text.substr(at + 1));
    std::string line;
    while (std::getline(lines, line)) {
        // Split at the first ": ", so a value that holds one itself stays whole.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) r.derived[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return r;
}

CueOutput probeCue(const char* name, const QByteArray& json) {
    auto r = runProbe({QStringLiteral("cue"), writeTempFile(QString::fromLatin1(name), json)});
    // Not fatal: gtest's ASSERT macros need a void function, and this one returns a value.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return split(r.out);
}

}  // namespace

TEST(CueProbe, EmptyObjectPrintsEveryDefault) {
    const CueOutput o = probeCue("empty.json", "{}");
    // Optional keys such as filePath are absent here because unset ones are not written. Key order
    // doesn't matter to the comparison, and id is checked apart as it is new each run.
    const nlohmann::json expected = nlohmann::json::parse(R"({
      "audioAlwaysOn": false, "continueMode": "none", "crop": {"height": 1.0, "width": 1.0, "x": 0.0, "y": 0.0},
      "effects": [], "elements": [], "endAction": "holdLastFrame", "endFadeDuration": 1.0, "fit": "fit",
      "fps": 25.0, "frame": {"height": 1.0, "width": 1.0, "x": 0.0, "y": 0.0}, "inPoint": 0.0,
      "kind": "video", "layer": 2, "layerOnTop": false, "modulations": [], "muted": false, "name": "",
      "notes": "", "number": "", "outPoint": 0.0, "page": 1, "pageAdvance": true, "preWait": 0.0,
      "screenIDs": [], "speed": 1.0, "timeline": [], "transition": "crossfade", "transitionDuration": 1.0,
      "volume": 1.0})");
    nlohmann::json cue = o.cue;
    ASSERT_TRUE(cue.contains("id"));
    const std::string id = cue["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());
    cue.erase("id");
    EXPECT_EQ(cue, expected);
    EXPECT_EQ(o.derived.at("displayName"), "Riquadro vuoto");
    // No out point and no media length leave nothing to work the duration out from.
    EXPECT_EQ(o.derived.at("playDuration"), "none");
    EXPECT_EQ(o.derived.at("isDocument"), "false");
    EXPECT_EQ(o.derived.at("isMissingMedia"), "true");
}

TEST(CueProbe, UnreadableCuesExitWithAnItalianMessage) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"layer": 0})", "«layer»: atteso un numero da 1 a 4"},
        {R"({"layer": 5})", "«layer»"},
        {R"({"kind": "movie"})", "«kind»: valore sconosciuto \"movie\""},
        {R"({"kind": "text", "text": {"content": "x"}})", "«text.fontName»: manca"},
        {R"({"volume": )", "non è JSON valido"},
    };
    for (const auto& c : cases) {
        auto r = runProbe({QStringLiteral("cue"), writeTempFile(QStringLiteral("bad.json"), c.json)});
        EXPECT_EQ(r.exitCode, 1) << c.json;
        // Standard output stays empty on failure, so a reader of it can't take part of a cue for a
        // whole one.
        EXPECT_TRUE(r.out.isEmpty()) << c.json;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << c.json << " → " << r.err.toStdString();
    }
    auto missing = runProbe({QStringLiteral("cue"), QStringLiteral("/nonexistent/cue.json")});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST(CueProbe, MigratesLayersAndWritesCanonicalForm) {
    const CueOutput text = probeCue("text.json", R"({"kind":"text","layerOnTop":true,
        "id":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","filePath":null,"page":-2})");
    // No layer is stored, so kind text with layerOnTop moves to 4. A video stays on 2, and a
    // stored layer wins over the flag, as the two calls at the end show.
    EXPECT_EQ(text.cue["layer"], 4);
    EXPECT_EQ(text.cue["layerOnTop"], true);
    EXPECT_EQ(text.cue["id"], "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    EXPECT_EQ(text.cue["page"], 1);
    EXPECT_FALSE(text.cue.contains("filePath"));
    EXPECT_EQ(text.derived.at("displayName"), "Testo");
    EXPECT_EQ(probeCue("video.json", R"({"layerOnTop":true})").cue["layer"], 2);
    EXPECT_EQ(probeCue("kept.json", R"({"kind":"text","layerOnTop":true,"layer":3})").cue["layer"], 3);
}

TEST(CueProbe, MediaKeysDifferExactlyWhenTheMediaDiffers) {
    // Left without its closing brace so keyOf can append further keys. The id is fixed, which
    // keeps a fresh one from differing between two runs.
    const char* base = R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","filePath":"/m/a.mov","mediaDuration":10,)"
                       R"("inPoint":2)";
    auto keyOf = [&](const char* extra) {
        const QByteArray json = QByteArray(base) + extra + "}";
        return probeCue("key.json", json).derived.at("mediaKey");
    };
    const std::string key = keyOf("");
    EXPECT_EQ(keyOf(R"(,"name":"Altro","volume":0.1,"layer":4,"frame":{"x":0.5,"y":0,"width":0.5,"height":1})"),
              key);
    for (const char* change : {R"(,"speed":2)", R"(,"fps":30)", R"(,"outPoint":5)", R"(,"endAction":"loop")",
                               R"(,"liveSourceID":"cam")", R"(,"elements":[{}])"})
        EXPECT_NE(keyOf(change), key) << change;

    const CueOutput video = probeCue("dur.json", QByteArray(base) + "}");
    // Playing from 2 to the end of media that is 10 long makes 8, printed without a decimal part.
    EXPECT_EQ(video.derived.at("playDuration"), "8");
    EXPECT_EQ(video.derived.at("displayName"), "a");
}

TEST(CueProbe, OutputDoesNotFollowTheLocale) {
    // Numbers keep their point whatever the user's locale says.
    const QByteArray lang = qgetenv("LANG"), all = qgetenv("LC_ALL");
    // qgetenv gives an empty array for both an unset and an empty variable, so only these flags
    // tell which of the two to restore.
    const bool hadLang = qEnvironmentVariableIsSet("LANG"), hadAll = qEnvironmentVariableIsSet("LC_ALL");
    qputenv("LANG", "it_IT.UTF-8");
    qputenv("LC_ALL", "it_IT.UTF-8");
    const CueOutput o = probeCue("locale.json", R"({"transitionDuration":1.5,"mediaDuration":2.25})");
    // Restored before the checks, since derived.at() throws on a missing name and would leave
    // later tests in this process with the changed locale.
    hadLang ? qputenv("LANG", lang) : qunsetenv("LANG");
    hadAll ? qputenv("LC_ALL", all) : qunsetenv("LC_ALL");
    EXPECT_EQ(o.cue["transitionDuration"], 1.5);
    EXPECT_EQ(o.derived.at("playDuration"), "2.25");
}
