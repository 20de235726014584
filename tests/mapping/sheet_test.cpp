/*
 * Compares the text of the measurements sheet with stored files for three stages: one screen,
 * several projectors, and an empty one without a name.
 */
#include "TemplateFixture.h"
#include "mapping/TemplateExporter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
namespace T = zevor::TemplateExporter;

namespace {

// A missing file yields a text with its path, so the comparison fails and shows which file to look
// for.
QString golden(const char* name) {
    QFile f(QStringLiteral(ZEVOR_TEST_DATA "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(manca ") + f.fileName() + u')';
    return QString::fromUtf8(f.readAll());
}

}  // namespace

TEST(TemplateSheet, MatchesTheGoldenTexts) {
    Stage fondale;
    StageScreen screen;
    screen.name = QStringLiteral("Fondale");
    fondale.layout.screens = {screen};
    fondale.outputs = {projector(QStringLiteral("Regia"), NormRect::full(), false)};

    // The outputs are cleared explicitly, so the case does not depend on what a new Stage
    // contains.
    Stage empty;
    empty.outputs = {};

    struct Case {
        const char* file;
        QString name;
        Stage stage;
    } cases[] = {{"sheet_fondale.txt", QStringLiteral("Fondale"), fondale},
                 {"sheet_projectors.txt", QStringLiteral("Concerto"), projectorStage()},
                 {"sheet_empty.txt", QString(), empty}};
    for (const auto& c : cases)
        EXPECT_EQ(T::sheet(c.name, c.stage.layout, c.stage.outputs, templateDate()).toStdString(),
                  golden(c.file).toStdString())
            << c.file;
}
