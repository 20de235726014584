// The Photoshop layout reader over files made by the test-side writer.
#include "PsdWriter.h"
#include "layout/readers/ByteSource.h"
#include "layout/readers/PSDDocument.h"

#include <QTemporaryDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor;
using psdtest::Document;
using psdtest::corner;
using psdtest::pixels;

namespace {

// Turns the reader's exception into a value that a table of cases can compare. If nothing is
// thrown the failure is recorded here, and the returned unreadable differs from the kinds its
// callers expect, so their comparison fails as well and prints which case it was.
PSDReadError::Kind failure(const QByteArray& bytes) {
    try {
        PSDDocument::fromBytes(bytes);
    } catch (const PSDReadError& e) {
        return e.kind;
    }
    ADD_FAILURE() << "read without error";
    return PSDReadError::Kind::unreadable;
}

// Writes a default document, 100 by 80, and keeps the first 26 bytes, the fixed length of the file
// header. The result ends just where the first section length should begin.
QByteArray header(int version) {
    Document d;
    d.version = version;
    return psdtest::write(d).left(26);
}

QStringList names(const PSDDocument& doc) {
    QStringList n;
    for (const auto& l : doc.layers) n << l.name;
    return n;
}

}  // namespace

TEST(PSDDocument, HeaderErrorsAreNotPhotoshopOrTruncated) {
    QByteArray v3 = header(1);
    // The version is a big-endian 16-bit number at offset 4, so its low byte is at 5. Versions 1
    // and 2 are the ordinary and the large format; 3 is neither.
    v3[5] = 3;
    QByteArray wrongSignature = header(1);
    wrongSignature[0] = 'X';
    QByteArray nonAscii = header(1);
    // 0xC2 starts a two-byte UTF-8 sequence, but the P after it cannot continue one. The signature
    // must be refused as a wrong one, even where it cannot be decoded as text.
    nonAscii[1] = char(0xC2);
    // A file that ends inside a correct signature is truncated, while one whose bytes contradict
    // the signature or version is notPSD. "8BP" and the empty file therefore differ from the
    // patched headers, which are 26 bytes long.
    struct Case {
        const char* what;
        QByteArray bytes;
        PSDReadError::Kind kind;
    } cases[] = {
        {"version 3", v3, PSDReadError::Kind::notPSD},
        {"other signature", wrongSignature, PSDReadError::Kind::notPSD},
        {"undecodable signature", nonAscii, PSDReadError::Kind::notPSD},
        {"three bytes", QByteArray("8BP"), PSDReadError::Kind::truncated},
        {"empty", QByteArray(), PSDReadError::Kind::truncated},
        {"header without sections", header(1), PSDReadError::Kind::truncated},
        {"large header without sections", header(2), PSDReadError::Kind::truncated},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), c.kind) << c.what;

    // The kinds are checked in the loop above, which also fails if nothing is thrown. These two
    // blocks add the exact text the user sees for each kind.
    try {
        PSDDocument::fromBytes(v3);
    } catch (const PSDReadError& e) {
        EXPECT_EQ(e.description, QStringLiteral("Il file non è un documento Photoshop."));
    }
    try {
        PSDDocument::fromBytes(QByteArray("8BP"));
    } catch (const PSDReadError& e) {
        EXPECT_EQ(e.description, QStringLiteral("Il file Photoshop è incompleto o danneggiato."));
    }
}

TEST(PSDDocument, EmptySectionsGiveTheCanvasAndNoLayers) {
    Document d;
    d.width = 1920;
    d.height = 1080;
    // No layers at all: the section holds only a layer count of 0.
    PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
    EXPECT_EQ(doc.width, 1920);
    EXPECT_EQ(doc.height, 1080);
    EXPECT_TRUE(doc.layers.empty());

    // A layer and mask section of length 0.
    QByteArray bytes = header(1);
    // Twelve zero bytes are three 4-byte lengths of 0, as version 1 stores them. The canvas size
    // comes from the header alone, so it must still be 100 by 80.
    bytes += QByteArray(12, '\0');  // colour data, resources, section: all empty
    doc = PSDDocument::fromBytes(bytes);
    EXPECT_EQ(doc.width, 100);
    EXPECT_EQ(doc.height, 80);
    EXPECT_TRUE(doc.layers.empty());
}

TEST(PSDDocument, RecordsGiveNamesBoundsVisibilityTopMostFirst) {
    Document d;
    // Pascal names are padded so that the length byte and the characters fill a multiple of four.
    // "abc" fills four bytes exactly and "abcd" needs three more, so a padding mistake would
    // misplace the next record. The last name uses two bytes of the high half of Mac Roman.
    d.layers = {pixels("Fondo", 0, 0, 100, 80), pixels("abc", -10, -20, 300, 40), pixels("abcd", 5, 6, 7, 8),
                pixels("  \tSpazi\t ", 1, 2, 3, 4), pixels("Caf\x8E \xA5", 0, 0, 1, 1)};
    d.layers[1].flags = 0x02;  // hidden
    d.layers[2].flags = 0x08;  // another bit only
    // 0x0A is 0x08 and 0x02 together: the hidden bit has to be tested alone, not by comparing the
    // whole flags byte.
    d.layers[3].flags = 0x0A;
    for (int version : {1, 2}) {
        d.version = version;
        const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
        ASSERT_EQ(doc.layers.size(), 5u) << version;
        // The file stores the bottom layer first and the reader reverses it, so d.layers[1] is
        // found at doc.layers[3] and d.layers[3] at doc.layers[1].
        EXPECT_EQ(names(doc), (QStringList{QStringLiteral("Café •"), "Spazi", "abcd", "abc", "Fondo"}));
        const PSDLayer& abc = doc.layers[3];
        EXPECT_EQ(abc.left, -10);
        EXPECT_EQ(abc.top, -20);
        EXPECT_EQ(abc.right, 300);
        EXPECT_EQ(abc.bottom, 40);
        EXPECT_FALSE(abc.visible);
        EXPECT_TRUE(doc.layers[2].visible);
        EXPECT_FALSE(doc.layers[1].visible);
        EXPECT_TRUE(doc.layers[4].visible);
        EXPECT_FALSE(abc.outline);
    }
}

// The sign of the layer count is a flag about the merged picture, not part of the number: -3 still
// announces three records.
TEST(PSDDocument, NegativeLayerCountReadsItsAbsoluteValue) {
    Document d;
    d.negativeCount = true;
    d.layers = {pixels("a", 0, 0, 1, 1), pixels("b", 0, 0, 1, 1), pixels("c", 0, 0, 1, 1)};
    EXPECT_EQ(names(PSDDocument::fromBytes(psdtest::write(d))), (QStringList{"c", "b", "a"}));
}

TEST(PSDDocument, UnicodeNames) {
    struct Case {
        const char* what;
        // An optional holding an empty string differs from one holding nothing; the third case
        // uses the former, so the name it carries is present but has no characters.
        std::optional<QString> unicode;
        QString expected;
    } cases[] = {
        {"unicode replaces the Pascal name", QStringLiteral("Schermo è grande ✓"), QStringLiteral("Schermo è grande ✓")},
        {"only zero units keep the Pascal name", QString(QChar(0)) + QChar(0), "pascal"},
        {"empty keeps the Pascal name", QString(), "pascal"},
        {"blanks around are trimmed", QStringLiteral(" \t Palco sinistro  "), QStringLiteral("Palco sinistro")},
        {"trailing zero units dropped", QStringLiteral("Led") + QChar(0), "Led"},
    };
    for (const auto& c : cases) {
        Document d;
        // The second layer shows that the reader finds the next record at the right place after a
        // Unicode name of whatever length.
        d.layers = {pixels("pascal", 0, 0, 1, 1), pixels("after", 0, 0, 1, 1)};
        d.layers[0].unicode = c.unicode;
        for (int version : {1, 2}) {
            d.version = version;
            const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
            EXPECT_EQ(names(doc), (QStringList{"after", c.expected})) << c.what;
        }
    }
}

TEST(PSDDocument, UnicodeCountPastTheBlockKeepsThePascalName) {
    Document d;
    // The count is 0x7fffffff, or 2147483647 units, and twice that in bytes no longer fits a
    // signed 32-bit number. One unit, A, does follow, so a reader that cut the count down to the
    // block would answer "A" instead of the Pascal name. The explicit length 6 is needed because
    // the literal contains a zero byte.
    QByteArray content("\x7f\xff\xff\xff\0A", 6);  // two billion units claimed
    content.append(2, '\0');
    d.layers = {pixels("pascal", 0, 0, 1, 1), pixels("after", 0, 0, 1, 1)};
    d.layers[0].moreBlocks = psdtest::block("luni", content);
    EXPECT_EQ(names(PSDDocument::fromBytes(psdtest::write(d))), (QStringList{"after", "pascal"}));
}

TEST(PSDDocument, NestedGroups) {
    using psdtest::folder;
    using psdtest::groupEnd;
    Document d;
    // File order: bottom first, a group's end marker before its contents.
    d.layers = {pixels("sotto", 0, 0, 1, 1), groupEnd(), groupEnd(), pixels("dentro", 0, 0, 1, 1),
                folder("Inner"), pixels("fuori inner", 0, 0, 1, 1), folder("Outer", false),
                groupEnd(), pixels("senza nome", 0, 0, 1, 1), folder(""), pixels("sopra", 0, 0, 1, 1)};
    d.layers[6].flags = 0x02;  // a hidden folder does not hide its layers
    for (int version : {1, 2}) {
        d.version = version;
        const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
        ASSERT_EQ(names(doc), (QStringList{"sopra", "senza nome", "fuori inner", "dentro", "sotto"}));
        EXPECT_EQ(doc.groupPath(doc.layers[0]), QStringList{});
        // A group without a name still counts as one level, so the path holds one empty string and
        // is not an empty list.
        EXPECT_EQ(doc.groupPath(doc.layers[1]), QStringList{QString()});
        EXPECT_EQ(doc.groupPath(doc.layers[2]), QStringList{"Outer"});
        EXPECT_EQ(doc.groupPath(doc.layers[3]), (QStringList{"Outer", "Inner"}));
        EXPECT_EQ(doc.groupPath(doc.layers[4]), QStringList{});
        EXPECT_TRUE(doc.layers[3].visible);
    }
}

// Each group is one record however many layers it holds; nesting deeper than
// the limit is refused with its own text.
TEST(PSDDocument, GroupsAreSharedAndNestingIsBounded) {
    using psdtest::folder;
    using psdtest::groupEnd;
    // For a depth of 2 the records are end, L0, end, L1, G1, G0. Each end marker opens a group
    // inside the previous one, and the folder records close them from the innermost outwards,
    // hence the second loop counting down. Layer Li lies in the groups G0 to Gi.
    auto nested = [](int depth) {
        Document d;
        for (int i = 0; i < depth; ++i) {
            d.layers.push_back(groupEnd());
            d.layers.push_back(pixels("L" + QByteArray::number(i), 0, 0, 1, 1));
        }
        for (int i = depth - 1; i >= 0; --i) d.layers.push_back(folder("G" + QByteArray::number(i)));
        return psdtest::write(d);
    };
    const int limit = PSDDocument::kMaxGroupDepth;
    const PSDDocument doc = PSDDocument::fromBytes(nested(limit));
    ASSERT_EQ(doc.layers.size(), size_t(limit));
    // One group for each level: storing a full path of groups for each layer would give many more
    // entries here.
    EXPECT_EQ(doc.groups.size(), size_t(limit));
    QStringList path;
    for (int i = 0; i < limit; ++i) {
        path << "G" + QString::number(i);
        // L0 was written first and is the bottom layer, so it is the last in doc.layers. The path
        // gains one name per turn, and the depth of a group counts from 0.
        const PSDLayer& l = doc.layers[size_t(limit - 1 - i)];  // top-most first
        ASSERT_EQ(l.name, "L" + QString::number(i));
        EXPECT_EQ(doc.groupPath(l), path);
        EXPECT_EQ(doc.groups[size_t(l.group)].depth, i);
    }
    // The first depth is one past the limit, to pin the exact edge; the second is far beyond it,
    // where a reader recursing once per level would use a deep stack.
    for (int depth : {limit + 1, 16383}) {
        try {
            PSDDocument::fromBytes(nested(depth));
            ADD_FAILURE() << depth << " levels read";
        } catch (const PSDReadError& e) {
            EXPECT_EQ(e.kind, PSDReadError::Kind::tooDeep);
            // The number in this text is written out, while the depths built above follow
            // kMaxGroupDepth. Changing the limit means changing this line too.
            EXPECT_EQ(e.description, QStringLiteral("Il file Photoshop ha troppi gruppi uno dentro l'altro (al massimo 100)."));
        }
    }
}

// A folder record names, besides its own group, the groups closed earlier at
// its depth under folder records without a name, even when it closes none.
TEST(PSDDocument, AFolderRecordNamesEarlierUnnamedGroupsAtItsDepth) {
    using psdtest::folder;
    using psdtest::groupEnd;
    Document d;
    // "Fuori" closes the outer group of "b" at depth 0 and also names the group of "a", closed
    // earlier at that depth without a name. "Senza gruppo" closes nothing, as the unnamed record
    // before it has already closed the group of "c", yet it gives that group its name.
    d.layers = {groupEnd(), pixels("a", 0, 0, 1, 1), folder(""),
                groupEnd(), groupEnd(), pixels("b", 0, 0, 1, 1), folder(""), folder("Fuori"),
                groupEnd(), pixels("c", 0, 0, 1, 1), folder(""), folder("Senza gruppo")};
    const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
    ASSERT_EQ(names(doc), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(doc.groupPath(doc.layers[0]), QStringList{"Senza gruppo"});
    // No later folder record with a name closes at the depth of "b"'s inner group.
    EXPECT_EQ(doc.groupPath(doc.layers[1]), (QStringList{"Fuori", QString()}));
    EXPECT_EQ(doc.groupPath(doc.layers[2]), QStringList{"Fuori"});
}

TEST(PSDDocument, VectorMaskOutlines) {
    const std::vector<psdtest::Knot> rect = {corner(10, 10), corner(90, 10), corner(90, 70), corner(10, 70)};
    std::vector<psdtest::Knot> curved = rect;
    // Moving the two handles between knots 1 and 2 bends one segment; the other three stay
    // straight because their handles rest on the anchors.
    curved[1].after = {90, 30};  // the segment 90,10 → 90,70 bows out
    curved[2].before = {100, 50};
    struct Case {
        const char* what;
        std::vector<std::vector<psdtest::Knot>> mask;
        // A straight segment adds its starting anchor and a curved one is divided into eight
        // pieces, so the curved rectangle has its 4 anchors and 7 points between two of them, 11
        // in all. Fewer than three points enclose nothing and give no outline.
        int points;  // 0: no outline
    } cases[] = {
        {"rectangle", {rect}, 4},
        {"one curved segment", {curved}, 11},
        {"one knot", {{corner(5, 5)}}, 0},
        {"two straight knots", {{corner(5, 5), corner(50, 50)}}, 0},
        {"largest subpath wins", {{corner(1, 1), corner(2, 1), corner(2, 2)}, rect}, 4},
        {"first of equals wins", {rect, {corner(1, 1), corner(2, 1), corner(2, 2), corner(1, 2)}}, 4},
    };
    for (const auto& c : cases) {
        Document d;
        d.layers = {pixels("m", 0, 0, 100, 80)};
        d.layers[0].mask = c.mask;
        for (int version : {1, 2}) {
            d.version = version;
            const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
            ASSERT_EQ(doc.layers.size(), 1u);
            const auto& outline = doc.layers[0].outline;
            if (c.points == 0) {
                EXPECT_FALSE(outline) << c.what;
                continue;
            }
            ASSERT_TRUE(outline) << c.what;
            ASSERT_EQ(int(outline->size()), c.points) << c.what;
            // The starting point tells which subpath was chosen. In the last case both have four
            // points, and the rectangle is the one that starts at 10,10. Path points are stored as
            // fractions of the canvas with 24 fractional bits, a step of about 0.000006 on a side
            // of 100, well within the tolerance.
            EXPECT_NEAR((*outline)[0].x(), 10, 1e-4) << c.what;
            EXPECT_NEAR((*outline)[0].y(), 10, 1e-4) << c.what;
        }
    }
    // The curve: anchors at 0, 1, 9, 10; the midpoint of the bowed segment.
    Document d;
    d.layers = {pixels("m", 0, 0, 100, 80)};
    d.layers[0].mask = {curved};
    // Declared by value on purpose of lifetime: the document is a temporary that ends with this
    // statement, and a reference into its layers would dangle.
    const auto outline = *PSDDocument::fromBytes(psdtest::write(d)).layers[0].outline;
    EXPECT_NEAR(outline[1].x(), 90, 1e-4);
    EXPECT_NEAR(outline[9].y(), 70, 1e-4);
    // Index 5 is the fourth of eight steps after the anchor at 1, so t is one half and the cubic
    // weights are 1/8, 3/8, 3/8 and 1/8. The expected point is 93.75,40.
    EXPECT_NEAR(outline[5].x(), 0.125 * 90 + 0.375 * 90 + 0.375 * 100 + 0.125 * 90, 1e-4);
    EXPECT_NEAR(outline[5].y(), 0.125 * 10 + 0.375 * 30 + 0.375 * 50 + 0.125 * 70, 1e-4);
}

TEST(PSDDocument, LayersInAGlobalBlock) {
    Document d;
    d.depth = 16;
    d.globalKey = "Lr16";
    d.layers = {pixels("Fondo", 0, 0, 100, 80), pixels("Led", 10, 10, 20, 20)};
    d.layers[1].mask = {{corner(10, 10), corner(20, 10), corner(20, 20)}};
    // The same layers without a key are written in the ordinary section, and the result serves as
    // the reference. Comparing whole layers covers the bounds and outlines too, not just the
    // names.
    Document v1 = d;
    v1.globalKey.clear();
    const PSDDocument reference = PSDDocument::fromBytes(psdtest::write(v1));
    ASSERT_EQ(names(reference), (QStringList{"Led", "Fondo"}));
    for (int version : {1, 2}) {
        d.version = version;
        const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
        EXPECT_EQ(doc.layers, reference.layers) << version;
    }
    // Another key holds no layers; nor does an empty Lr16 block.
    d.version = 1;
    // The layers are still written, but under a key that does not hold layers, and they must not
    // be picked up from there.
    d.globalKey = "Patt";
    EXPECT_TRUE(PSDDocument::fromBytes(psdtest::write(d)).layers.empty());
}

TEST(PSDDocument, ShortExtraDataContinuesAtTheStatedEnd) {
    // The first layer's name holds a whole record; its extra data is stated to
    // end where the name's characters begin, so the second record is read from
    // there, not from where the name ended.
    Document inner;
    inner.layers = {pixels("dentro", 3, 4, 5, 6)};
    const QByteArray single = psdtest::write(inner);
    // Position of the first record in version 1: the header, then the lengths of colour data,
    // resources, layer and mask section and layer info, then the 2-byte layer count. That makes
    // 44.
    const qsizetype recordAt = 26 + 4 + 4 + 4 + 4 + 2;
    // Before the extra data length come 16 bytes of bounds, the channel count, four channels of 6
    // bytes each and 12 bytes for blending, flags and filler, which puts it at 98. A change in the
    // number of channels the writer stores moves it.
    const qsizetype extraAt = recordAt + 16 + 2 + 4 * 6 + 12;
    const quint32 extraLength = qFromBigEndian<quint32>(single.constData() + extraAt);
    // From the record's start to the end of its extra data, including the 4 bytes of the length
    // itself.
    const QByteArray record = single.mid(recordAt, extraAt + 4 + extraLength - recordAt);
    Document d;
    d.layers = {pixels(record, 0, 0, 1, 1), pixels("mai letto", 0, 0, 1, 1)};
    // The stated 9 bytes end just before the first character of the name, where the copied record
    // starts. The layer count is 2, so the copy is the second and last record read, and "mai
    // letto" is not reached.
    d.layers[0].extraLength = 4 + 4 + 1;  // mask, ranges and the name's length byte
    const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(d));
    ASSERT_EQ(doc.layers.size(), 2u);
    // The copied record was read last and is therefore the top-most layer.
    EXPECT_EQ(doc.layers[0].name, QStringLiteral("dentro"));
    EXPECT_EQ(doc.layers[0].left, 3);
    EXPECT_EQ(doc.layers[0].bottom, 6);

}

TEST(PSDDocument, BlockPastTheExtraDataEndsTheLayersBlocks) {
    // A block whose length runs past the extra data ends that layer's blocks;
    // the next record is read where the extra data ends.
    Document e;
    e.layers = {pixels("primo", 0, 0, 1, 1), pixels("secondo", 0, 0, 1, 1)};
    QByteArray runaway = psdtest::block("abcd", QByteArray(4, 'x'));
    // States 2 GiB: read as stated, the whole file would be `truncated`.
    runaway[8] = char(0x7f);
    runaway[9] = runaway[10] = runaway[11] = char(0xf0);
    QByteArray luni;
    // A valid Unicode name of two units, "XY". It lies behind the runaway block, so the first
    // layer keeps the name "primo"; finding "XY" would mean that the reader had carried on looking
    // after it.
    luni.append("\0\0\0\x02\0X\0Y", 8);
    e.layers[0].moreBlocks = runaway + psdtest::block("luni", luni);
    const PSDDocument doc = PSDDocument::fromBytes(psdtest::write(e));
    EXPECT_EQ(names(doc), (QStringList{"secondo", "primo"}));
}

TEST(PSDDocument, EveryPrefixOfAFileReadsOrIsTruncated) {
    Document d;
    d.layers = {pixels("Fondo", 0, 0, 100, 80), psdtest::groupEnd(), pixels("Led", 10, 10, 20, 20),
                psdtest::folder("Gruppo")};
    d.layers[2].unicode = QStringLiteral("Led ✓");
    d.layers[2].mask = {{corner(10, 10), corner(20, 10), corner(20, 20)}};
    for (int version : {1, 2}) {
        d.version = version;
        for (const QByteArray& key : {QByteArray(), QByteArray("Lr16")}) {
            d.globalKey = key;
            const QByteArray full = psdtest::write(d);
            // Four records, but the end marker and the folder describe a group and are not layers.
            ASSERT_EQ(PSDDocument::fromBytes(full).layers.size(), 2u);
            // A prefix may also read without error, for example when the cut falls after the data
            // the reader needs. What it may not do is fail with another kind, or with another
            // exception, which would escape the catch and fail the test.
            for (qsizetype n = 0; n < full.size(); ++n) {
                try {
                    PSDDocument::fromBytes(full.left(n));
                } catch (const PSDReadError& e) {
                    EXPECT_EQ(e.kind, PSDReadError::Kind::truncated) << n;
                }
            }
        }
    }
}

TEST(PSDDocument, EightByteLengthLargerThanTheFileIsTruncated) {
    Document d;
    d.version = 2;
    d.layers = {pixels("a", 0, 0, 1, 1)};
    QByteArray bytes = psdtest::write(d);
    // The section length at offset 34 (after 26 header + 4 + 4).
    bytes[34] = char(0x7f);
    EXPECT_EQ(failure(bytes), PSDReadError::Kind::truncated);
}

TEST(PSDDocument, FilesAreReadWithoutWaitingOnOtherKinds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Document d;
    d.layers = {pixels("Schermo", 1, 2, 3, 4)};
    const QString path = dir.filePath("a.psd");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(psdtest::write(d));
    // Closing writes out what QFile still buffers; the reader opens the same path on its own.
    f.close();
    EXPECT_EQ(names(PSDDocument::read(path)), QStringList{"Schermo"});

    const QString fifo = dir.filePath("fifo.psd");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A reader that did not look at the kind of file first would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO, a missing file and a directory are all refused in the same way, as unreadable.
    for (const QString& p : {fifo, dir.filePath("manca.psd"), dir.path()}) {
        try {
            PSDDocument::read(p);
            ADD_FAILURE() << p.toStdString();
        } catch (const PSDReadError& e) {
            EXPECT_EQ(e.kind, PSDReadError::Kind::unreadable);
            EXPECT_TRUE(e.description.startsWith(QStringLiteral("Il file «"))) << e.description.toStdString();
        }
    }
}

TEST(PSDDocument, AFileCutShortWhileOpenIsTruncatedNotACrash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Document d;
    // Each record takes more than 54 bytes, so 300 of them span more than 16000 bytes, several
    // memory pages beyond the later cut at 2000.
    for (int i = 0; i < 300; ++i) d.layers.push_back(pixels("Schermo " + QByteArray::number(i), 0, 0, 4, 4));
    const QString path = dir.filePath("a.psd");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(psdtest::write(d));
    f.close();
    // Opening has to come before the resize. In the other order the source would see a file that
    // is merely short, which the prefix test covers already. With a mapped file, touching a page
    // past the new end raises SIGBUS instead of returning an error.
    auto source = ByteSource::openFile(path);
    // Another program cuts the file after it was opened: the records are
    // read past the new end.
    ASSERT_TRUE(QFile::resize(path, 2000));
    try {
        PSDDocument::fromSource(*source);
        ADD_FAILURE() << "read a file cut short";
    } catch (const PSDReadError& e) {
        EXPECT_EQ(e.kind, PSDReadError::Kind::truncated);
    }
}

TEST(MacRoman, HighHalfFollowsTheTable) {
    // The lower half is plain ASCII, as 0x41 shows; the other rows sample the upper half,
    // including its first and last byte, the no-break space at 0xCA and a private-use code at
    // 0xF0.
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {{0x41, u'A'}, {0x80, 0x00C4}, {0x8E, 0x00E9}, {0xA5, 0x2022}, {0xCA, 0x00A0},
                 {0xDB, 0x20AC}, {0xF0, 0xF8FF}, {0xFF, 0x02C7}};
    for (const auto& c : cases) {
        const char b = char(c.byte);
        EXPECT_EQ(decodeMacRoman(QByteArrayView(&b, 1)), QString(QChar(c.unicode))) << int(c.byte);
    }
}
