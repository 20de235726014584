// The SVG layout reader: numbers, path data, shapes, document size, screens.
#include "layout/readers/SVGShapes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;

namespace {

using Points = std::vector<QPointF>;

SVGShapes parse(const QByteArray& body, const QByteArray& svgAttributes = R"(width="200" height="100")") {
    return SVGShapes::fromBytes(R"(<svg xmlns="http://www.w3.org/2000/svg" )" + svgAttributes + ">" + body + "</svg>");
}

void expectPoints(const Points& got, const Points& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << what << " point " << i;
    }
}

QString error(const QByteArray& bytes) {
    try {
        SVGShapes::fromBytes(bytes);
    } catch (const SVGReadError& e) {
        return e.description;
    }
    return {};
}

}  // namespace

TEST(SVGNumbers, Syntax) {
    struct Case {
        const char* text;
        std::vector<double> numbers;
    } cases[] = {
        {"1e-3", {0.001}},
        {"10-5", {10, -5}},
        {"3.5.5", {3.5, 0.5}},
        {"0.5.5", {0.5, 0.5}},
        {"1e+3", {1000}},  // a sign after the exponent belongs to it
        {"2E+2,3", {200, 3}},
        {"+5 +6", {5, 6}},
        {"1e999 7", {7}},  // infinity is dropped
        {"-1e999", {}},
        {"1e-999", {0}},
        {"2em", {}},
        {"- . -.5", {-0.5}},
        {"210mm", {210}},
        {"12px,  -3.25%", {12, -3.25}},
        {"5.", {5}},
        {".5e2", {50}},
        {"", {}},
        {"\xd9\xa3 4", {4}},  // another script's digit never converts
    };
    for (const auto& c : cases) {
        const auto got = SVGShapes::numbers(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.numbers) << c.text;
    }
}

TEST(SVGPath, Commands) {
    struct Case {
        const char* d;
        std::vector<Points> subpaths;
    } cases[] = {
        {"M0,0 L100,0 L100,100 Z", {{{0, 0}, {100, 0}, {100, 100}}}},
        {"M0 0 H100 V100 H0 Z", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}},
        {"M0,0 L100,0 L100,100 L0,0", {{{0, 0}, {100, 0}, {100, 100}}}},
        {"M0,0 L100,0 L100,100 L0,0.001", {{{0, 0}, {100, 0}, {100, 100}}}},
        {"M0,0 L100,0 L100,100 L0,0.02", {{{0, 0}, {100, 0}, {100, 100}, {0, 0.02}}}},
        {"m10 10 l10 0 0 10 -10 0 z", {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}}},
        {"M0 0 10 0 10 10", {{{0, 0}, {10, 0}, {10, 10}}}},
        {"m1 1 10 0 0 10", {{{1, 1}, {11, 1}, {11, 11}}}},
        {"M0 0 L10 0 Z M20 20 L30 20 L30 30", {{{20, 20}, {30, 20}, {30, 30}}}},
        {"M0 0 T10 0 A5 5 0 0 1 10 10", {{{0, 0}, {10, 0}, {10, 10}}}},
        {"M0 0 a5 5 0 0 1 10 0 t0 10", {{{0, 0}, {10, 0}, {10, 10}}}},
        {"M0 0 L10 0 L10 10 L5", {{{0, 0}, {10, 0}, {10, 10}}}},  // a partial group is ignored
        {"junk M0 0 L10 0 B7 L10 10", {{{0, 0}, {10, 0}, {10, 10}}}},  // other letters ignored
        {"M0 0 L10 0 Z L10 10 L0 10 L0 20", {{{10, 10}, {0, 10}, {0, 20}}}},  // back to the start after Z
        {"M0 0 L1e1 0 L1e+1 1e1", {{{0, 0}, {10, 0}, {10, 10}}}},
        {"M0 0 L10 0", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto got = PathReader::subpaths(QString::fromLatin1(c.d));
        ASSERT_EQ(got.size(), c.subpaths.size()) << c.d;
        for (size_t i = 0; i < got.size(); ++i) expectPoints(got[i], c.subpaths[i], c.d);
    }
}

TEST(SVGPath, CurvesAddEightPoints) {
    auto subs = PathReader::subpaths(u"M0 0 C0 10 10 10 10 0 L5 -5");
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].size(), 1u + 8u + 1u);
    EXPECT_NEAR(subs[0][4].x(), 5, 1e-12);  // t = 1/2
    EXPECT_NEAR(subs[0][4].y(), 7.5, 1e-12);
    EXPECT_EQ(subs[0][8], QPointF(10, 0));

    // A quadratic whose control point is the midpoint of a straight run:
    // 8 evenly spaced points along it.
    subs = PathReader::subpaths(u"M0 0 Q40 0 80 0 L80 10");
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].size(), 10u);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_NEAR(subs[0][size_t(i)].x(), 10 * i, 1e-9);
        EXPECT_NEAR(subs[0][size_t(i)].y(), 0, 1e-12);
    }

    // S mirrors the last control point of a C (also of the S before it); after
    // another command it starts at the current point.
    subs = PathReader::subpaths(u"M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    ASSERT_EQ(subs[0].size(), 17u);
    // Mirrored control 1 = (10,-10): the point at t = 1/2 of the S.
    EXPECT_NEAR(subs[0][12].x(), 0.125 * 10 + 0.375 * 10 + 0.375 * 20 + 0.125 * 20, 1e-9);
    EXPECT_NEAR(subs[0][12].y(), 0.375 * -10 + 0.375 * -10, 1e-9);
    subs = PathReader::subpaths(u"M0 0 C0 10 10 10 10 0 L10 5 S20 -10 20 0");
    EXPECT_NEAR(subs[0][13].y(), 0.125 * 5 + 0.375 * 5 + 0.375 * -10, 1e-9);  // control 1 = current point
}

TEST(SVGPath, PointBudget) {
    bool overflow = false;
    PathReader::subpaths(u"M0 0 L1 0 L1 1 L0 1", 3, &overflow);
    EXPECT_TRUE(overflow);
    PathReader::subpaths(u"M0 0 L1 0 L1 1 L0 1", 4, &overflow);
    EXPECT_FALSE(overflow);
}

TEST(SVGShapes, Elements) {
    struct Case {
        const char* what;
        QByteArray body;
        std::vector<Points> shapes;
    } cases[] = {
        {"rect", R"(<rect x="10" y="20" width="100" height="50" rx="5"/>)",
         {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}}},
        {"rect of width 0", R"(<rect x="10" y="20" width="0" height="50"/>)", {}},
        {"rect without attributes", R"(<rect/>)", {}},
        {"polygon, lone number dropped", R"(<polygon points="0,0 10,0 10,10 5"/>)", {{{0, 0}, {10, 0}, {10, 10}}}},
        {"polyline is closed", R"(<polyline points="0 0 10 0 10 10 0 10"/>)",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
        {"two-point polygon", R"(<polygon points="0,0 10,0"/>)", {}},
        {"defs", R"(<defs><rect width="5" height="5"/></defs><rect width="1" height="2"/>)",
         {{{0, 0}, {1, 0}, {1, 2}, {0, 2}}}},
        {"clipPath as clippath", R"(<clipPath id="c"><rect width="5" height="5"/></clipPath>)", {}},
        {"nested defs", R"(<defs><mask><rect width="5" height="5"/></mask><rect width="6" height="6"/></defs>)", {}},
        {"symbol with svg inside", R"(<symbol><svg width="1" height="1"/><rect width="5" height="5"/></symbol>)", {}},
        {"transforms ignored", R"x(<g transform="scale(2)"><rect transform="translate(5)" width="1" height="1"/></g>)x",
         {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {"line and text ignored", R"(<line x1="0" y1="0" x2="5" y2="5"/><text x="1">Ciao</text>)", {}},
        {"upper-case element names", R"(<RECT width="2" height="3"/>)", {{{0, 0}, {2, 0}, {2, 3}, {0, 3}}}},
    };
    for (const auto& c : cases) {
        const SVGShapes s = parse(c.body);
        ASSERT_EQ(s.shapes.size(), c.shapes.size()) << c.what;
        for (size_t i = 0; i < s.shapes.size(); ++i) expectPoints(s.shapes[i].points, c.shapes[i], c.what);
    }
    const SVGShapes circle = parse(R"(<circle cx="50" cy="40" r="10"/><ellipse cx="0" cy="0" rx="4" ry="0"/>)");
    ASSERT_EQ(circle.shapes.size(), 1u);
    ASSERT_EQ(circle.shapes[0].points.size(), 48u);
    EXPECT_NEAR(circle.shapes[0].points[0].x(), 60, 1e-12);
    EXPECT_NEAR(circle.shapes[0].points[12].y(), 50, 1e-12);
    const SVGShapes ellipse = parse(R"(<ellipse cx="50" cy="40" rx="20" ry="10"/>)");
    ASSERT_EQ(ellipse.shapes.size(), 1u);
    EXPECT_NEAR(ellipse.shapes[0].points[24].x(), 30, 1e-12);
}

TEST(SVGShapes, Labels) {
    const SVGShapes s = parse(R"(<rect inkscape:label="Sinistra" id="r1" width="1" height="1"/>)"
                              R"(<rect data-name="Centro" id="r2" width="1" height="1"/>)"
                              R"(<rect id="Destra" width="1" height="1"/>)"
                              R"(<path inkscape:label="Zevor" d="M0 0 L1 0 L1 1 Z M2 2 L3 2 L3 3 Z M4 4 L5 4 L5 5"/>)"
                              R"(<rect width="1" height="1"/><polygon points="0 0 1 0 1 1"/>)");
    QStringList names;
    for (const auto& shape : s.shapes) names << shape.name;
    EXPECT_EQ(names, (QStringList{"Sinistra", "Centro", "Destra", "Zevor", "Zevor 2", "Zevor 3", "", ""}));
    const auto screens = s.screens();
    ASSERT_EQ(screens.size(), 8u);
    EXPECT_EQ(screens[6].name, QStringLiteral("Forma 7"));
    EXPECT_EQ(screens[7].name, QStringLiteral("Forma 8"));
    EXPECT_EQ(screens[7].colorIndex, 7);
}

TEST(SVGShapes, DocumentSize) {
    struct Case {
        const char* what;
        QByteArray svgAttributes;
        QByteArray body;
        double width, height;
        QPointF first;
    } cases[] = {
        {"units ignored", R"(width="210mm" height="297mm")", R"(<rect width="1" height="1"/>)", 210, 297, {0, 0}},
        {"viewBox moves the points", R"(width="10" height="10" viewBox="100 100 800 600")",
         R"(<polygon points="500 400 600 400 600 500"/>)", 800, 600, {400, 300}},
        {"viewBox with three numbers ignored", R"(width="50" height="60" viewBox="1 2 3")",
         R"(<polygon points="5 4 6 4 6 5"/>)", 50, 60, {5, 4}},
        {"no size: the largest point", "", R"(<polygon points="5 4 60 4 60 50"/>)", 60, 50, {5, 4}},
        {"one side missing: both from the points", R"(width="500")", R"(<polygon points="5 4 60 4 60 50"/>)", 60, 50,
         {5, 4}},
        {"no shapes", "", "", 1, 1, {}},
        // All points left of and above the origin: the extent, the points
        // shifted by the minimum; never a size of 0 or less.
        {"points at or above the origin", "", R"(<polygon points="-30 -20 -10 -20 -10 0"/>)", 20, 20, {0, 0}},
        {"a line of points on the axis", "", R"(<polygon points="-3 0 -2 0 -1 0"/>)", 2, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        const SVGShapes s = parse(c.body, c.svgAttributes);
        EXPECT_DOUBLE_EQ(s.width, c.width) << c.what;
        EXPECT_DOUBLE_EQ(s.height, c.height) << c.what;
        if (!s.shapes.empty()) {
            EXPECT_DOUBLE_EQ(s.shapes[0].points[0].x(), c.first.x()) << c.what;
            EXPECT_DOUBLE_EQ(s.shapes[0].points[0].y(), c.first.y()) << c.what;
        }
        for (const auto& screen : s.screens())
            for (const auto& p : screen.outline()) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.what;
                EXPECT_GE(p.x, 0) << c.what;
                EXPECT_LE(p.x, 1) << c.what;
            }
    }
}

TEST(SVGShapes, NoInfiniteOrNaNPointLeaves) {
    const SVGShapes s = parse(R"(<polygon points="0 0 1e999 0 10 10 0 10"/>)"
                              R"(<path d="M0 0 l1.5e308 0 l1.5e308 1 l0 1"/>)"
                              R"(<path d="M0 0 C1e308 0 -1e308 0 1e308 1 L0 1"/>)"
                              R"(<circle r="1e308" cx="1e308"/>)");
    for (const auto& shape : s.shapes)
        for (const auto& p : shape.points) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    ASSERT_GE(s.shapes.size(), 1u);  // the polygon, its infinite number dropped
    EXPECT_EQ(s.shapes[0].points.size(), 3u);
}

TEST(SVGShapes, ScreensNormaliseAndClamp) {
    const SVGShapes s = parse(R"(<polygon points="500 400 600 400 600 500"/><rect x="-50" y="10" width="2000" height="50"/>)",
                              R"(viewBox="100 100 800 600")");
    const auto screens = s.screens();
    ASSERT_EQ(screens.size(), 2u);
    const auto a = screens[0].outline();
    EXPECT_NEAR(a[0].x, 0.5, 1e-12);
    EXPECT_NEAR(a[0].y, 0.5, 1e-12);
    EXPECT_NEAR(screens[0].frame.x, 0.5, 1e-12);
    EXPECT_NEAR(screens[0].frame.width, 0.125, 1e-12);
    const auto b = screens[1].outline();
    EXPECT_EQ(b[0].x, 0);  // clamped onto the edge
    EXPECT_EQ(b[1].x, 1);
    EXPECT_EQ(screens[1].colorIndex, 1);
}

TEST(SVGShapes, Failures) {
    EXPECT_EQ(error("<svg><rect"), QStringLiteral("File SVG non valido"));
    EXPECT_EQ(error(""), QStringLiteral("File SVG non valido"));
    EXPECT_EQ(error("non è xml"), QStringLiteral("File SVG non valido"));
    // Shapes read before a parser error are kept.
    const SVGShapes kept = SVGShapes::fromBytes(R"(<svg><rect width="1" height="1"/><rect width="2" height="2"/><oops</svg>)");
    EXPECT_EQ(kept.shapes.size(), 2u);
    // Prefixes without a declared namespace are fine.
    EXPECT_EQ(SVGShapes::fromBytes(R"(<svg><foo:rect/><rect sodipodi:x="1" width="1" height="1"/></svg>)").shapes.size(), 1u);
}

TEST(SVGShapes, HostileFilesAreRefused) {
    const QString tooMany = QStringLiteral("Il file SVG ha troppe forme per diventare schermi.");
    QByteArray many;
    for (int i = 0; i < 4097; ++i) many += R"(<rect width="1" height="1"/>)";
    EXPECT_EQ(error("<svg>" + many + "</svg>"), tooMany);
    QByteArray fewer;
    for (int i = 0; i < 4096; ++i) fewer += R"(<rect width="1" height="1"/>)";
    EXPECT_EQ(SVGShapes::fromBytes("<svg>" + fewer + "</svg>").shapes.size(), 4096u);

    // A million points in one polygon is the limit; more in one path fails.
    QByteArray pts;
    for (int i = 0; i < 333'334; ++i) pts += "1 2 3 4 5 6 ";
    EXPECT_EQ(error(R"(<svg><polygon points=")" + pts + R"("/></svg>)"), tooMany);
    QByteArray curves = "M0 0";
    for (int i = 0; i < 125'001; ++i) curves += " c1 1 2 2 3 3";
    EXPECT_EQ(error(R"(<svg><path d=")" + curves + R"("/></svg>)"), tooMany);

    // Numbers that make no points still count: seven million after a Z.
    QByteArray idle = "M0 0 L1 0 L1 1 Z";
    idle.reserve(15'000'000);
    for (int i = 0; i < 7'000'010; ++i) idle += " 1";
    EXPECT_EQ(error(R"(<svg><path d=")" + idle + R"("/></svg>)"), tooMany);

    // Other attributes beyond a sane length are refused before they are read.
    const QByteArray box = "0 0 100 50";
    const QByteArray padded = box + QByteArray(SVGShapes::kMaxAttributeChars - box.size(), ' ');
    const SVGShapes atLimit = SVGShapes::fromBytes(R"(<svg viewBox=")" + padded + R"("><rect width="1" height="1"/></svg>)");
    EXPECT_EQ(atLimit.width, 100);
    EXPECT_EQ(error(R"(<svg viewBox=")" + padded + R"( "><rect width="1" height="1"/></svg>)"),
              QStringLiteral("File SVG non valido"));
    EXPECT_EQ(error(R"(<svg><rect id=")" + QByteArray(SVGShapes::kMaxAttributeChars + 1, 'x') +
                    R"(" width="1" height="1"/></svg>)"),
              QStringLiteral("File SVG non valido"));

    // Entities: Qt's expansion limit stops a billion laughs; nothing is fetched.
    QByteArray laughs = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">)";
    for (int i = 1; i < 10; ++i)
        laughs += QByteArray("<!ENTITY ") + char('a' + i) + " \"" +
                  QByteArray(10, '&').replace("&", QByteArray("&") + char('a' + i - 1) + ";") + "\">";
    laughs += R"(]><svg><rect id="&j;" width="1" height="1"/></svg>)";
    EXPECT_EQ(error(laughs), QStringLiteral("File SVG non valido"));
    const QByteArray external = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
                                R"(<svg><rect id="&x;" width="1" height="1"/></svg>)";
    try {
        for (const auto& shape : SVGShapes::fromBytes(external).shapes) EXPECT_FALSE(shape.name.contains("root"));
    } catch (const SVGReadError&) {
    }
}

TEST(SVGShapes, ReadsFilesAndRefusesHugeOnes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("a.svg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<svg width="10" height="10"><rect width="5" height="5"/></svg>)");
    f.close();
    EXPECT_EQ(SVGShapes::read(f.fileName()).shapes.size(), 1u);
    QFile big(dir.filePath("big.svg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(SVGShapes::kMaxFileBytes + 1));
    big.close();
    try {
        SVGShapes::read(big.fileName());
        ADD_FAILURE();
    } catch (const SVGReadError& e) {
        EXPECT_EQ(e.description, SVGShapes::tooManyShapesText());
    }
    try {
        SVGShapes::read(dir.filePath("manca.svg"));
        ADD_FAILURE();
    } catch (const SVGReadError& e) {
        EXPECT_TRUE(e.description.contains(QStringLiteral("non esiste")));
    }
}
