// The media kinds by extension and the parts a clip of a cue plays.
#include "model/Cue.h"
#include "model/MediaTypes.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {
// Sets only the kind and the number, which the test uses to tell cues apart; the other fields keep
// their defaults.
Cue make(CueKind kind, const QString& number) {
    Cue c;
    c.kind = kind;
    c.number = number;
    return c;
}
}  // namespace

TEST(CueParts, ACompositionPlaysItsDirectElementsAnyOtherCueItself) {
    // The text cue sits two levels below the group. Since parts() goes down one level only, the
    // group yields 1.1 and 1.2, never 1.2.1.
    Cue inner = make(CueKind::composition, QStringLiteral("1.2"));
    inner.elements = {make(CueKind::text, QStringLiteral("1.2.1"))};
    Cue group = make(CueKind::composition, QStringLiteral("1"));
    group.elements = {make(CueKind::image, QStringLiteral("1.1")), inner};
    // A composition without elements yields no parts; it doesn't fall back to itself as the other
    // kinds do.
    const Cue empty = make(CueKind::composition, QStringLiteral("2"));
    Cue video = make(CueKind::video, QStringLiteral("3"));
    video.elements = {make(CueKind::image, QStringLiteral("stray"))};  // not a composition: ignored

    auto numbers = [](const Cue& c) {
        std::vector<QString> out;
        for (const Cue& p : c.parts()) out.push_back(p.number);
        return out;
    };
    EXPECT_EQ(numbers(group), (std::vector<QString>{QStringLiteral("1.1"), QStringLiteral("1.2")}));
    EXPECT_TRUE(numbers(empty).empty());
    EXPECT_EQ(numbers(video), std::vector<QString>{QStringLiteral("3")});
    // Comparing addresses shows that a cue outside the composition kind is handed back itself, not
    // as a copy, so the result is usable only while that cue lives.
    EXPECT_EQ(&video.parts().front(), &video);
}

TEST(MediaTypes, OneListPerKindWithoutOverlaps) {
    namespace t = mediaTypes;
    // Every sequence frame is a still as well; the stills that are no frame.
    for (const auto& e : t::sequenceFrames()) EXPECT_TRUE(t::stills().contains(e)) << e.toStdString();
    for (const char* e : {"gif", "svg"}) {
        EXPECT_TRUE(t::stills().contains(QLatin1String(e))) << e;
        EXPECT_FALSE(t::sequenceFrames().contains(QLatin1String(e))) << e;
    }
    for (const char* e : {"tga", "exr", "psd", "heic", "webp", "bmp"})
        EXPECT_TRUE(t::sequenceFrames().contains(QLatin1String(e))) << e;
    // A file is of one kind only.
    const std::vector<const QStringList*> kinds = {&t::stills(), &t::documents(), &t::presentations(), &t::movies()};
    // Starting b at a + 1 visits each of the six pairs once and never compares a list with itself.
    // The sequence frames are left out because they overlap the stills on purpose.
    for (size_t a = 0; a < kinds.size(); ++a)
        for (size_t b = a + 1; b < kinds.size(); ++b)
            for (const auto& e : *kinds[a]) EXPECT_FALSE(kinds[b]->contains(e)) << e.toStdString();
    // QStringList::contains is case-sensitive by default, so an upper-case entry could hide an
    // overlap from the check above.
    for (const auto* list : kinds)
        for (const auto& e : *list) EXPECT_EQ(e, e.toLower());
}

TEST(MediaTypes, PathsMatchWhateverTheCase) {
    struct Row {
        const char* path;
        bool frame, still, document, presentation;
    };
    // The last two rows pin down what an extension is: a file named pptx without a dot has none,
    // and the dot in the directory a.png doesn't count. The movie row matches none of the four
    // predicates tested here.
    const Row rows[] = {
        {"/a/F0001.TGA", true, true, false, false},  {"/a/logo.Svg", false, true, false, false},
        {"/a/Report.PDF", false, false, true, false}, {"/a/deck.PPTX", false, false, false, true},
        {"/a/deck.odp", false, false, false, true},   {"/a/clip.mov", false, false, false, false},
        {"/a/pptx", false, false, false, false},      {"/a.png/noext", false, false, false, false},
    };
    for (const auto& r : rows) {
        const QString p = QString::fromUtf8(r.path);
        EXPECT_EQ(mediaTypes::isSequenceFrame(p), r.frame) << r.path;
        EXPECT_EQ(mediaTypes::isStill(p), r.still) << r.path;
        EXPECT_EQ(mediaTypes::isDocument(p), r.document) << r.path;
        EXPECT_EQ(mediaTypes::isPresentation(p), r.presentation) << r.path;
    }
    // Each extension gets a "*." prefix, and the results are joined by single spaces in the order
    // given.
    EXPECT_EQ(mediaTypes::patterns({QStringLiteral("png"), QStringLiteral("pdf")}), QStringLiteral("*.png *.pdf"));
}
