// The tutorial's pictures as the shot maker draws them: every highlight it places on the control
// its step names agrees with the catalogue within 1 % of the picture, the fixed ones among them.
#include "guide/Tutorial.h"
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace zevor;
using namespace zevor::test;

namespace {

// "controllo KEY x,y,w,h" lines; the key holds spaces, the rectangle none.
std::map<QString, QRectF> placedControls(const QString& out) {
    std::map<QString, QRectF> placed;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("controllo "))) continue;
        const int cut = line.lastIndexOf(QLatin1Char(' '));
        const QStringList n = line.mid(cut + 1).split(QLatin1Char(','));
        if (n.size() != 4) continue;
        placed[line.mid(10, cut - 10)] = QRectF(n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble());
    }
    return placed;
}

}  // namespace

TEST(TutorialShots, HighlightsSitOnTheControlsTheirStepsName) {
    QTemporaryDir dir;
    const auto r = runProbe({"tutorial-shots", "shots", dir.path()}, {}, 240000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1String("comando mancante"))) << r.out.toStdString();
    const std::map<QString, QRectF> placed = placedControls(r.out);

    // The six fixed rectangles and the control-room tablets' two, all placed on live controls.
    const char* measured[] = {"first-show|Le tre modalità", "first-show|Aggiungi dei media dalla libreria",
                              "control|La T-bar", "grid|Accendi Play in griglia", "midi|MIDI Learn",
                              "schedule|All'apertura e inattività", "zided|Permetti il collegamento",
                              "zided|Abbina l'iPad"};
    for (const char* key : measured) EXPECT_TRUE(placed.count(QString::fromUtf8(key))) << key;

    const auto& shots = tutorial::shots();
    for (const auto& [key, rect] : placed) {
        auto it = shots.find(key);
        ASSERT_NE(it, shots.end()) << key.toStdString();
        const QRectF want = *it->second.highlight;
        const double off = std::max({std::abs(rect.x() - want.x()), std::abs(rect.y() - want.y()),
                                     std::abs(rect.width() - want.width()), std::abs(rect.height() - want.height())});
        EXPECT_LE(off, 0.01 + 1e-9) << key.toStdString() << ": " << rect.x() << "," << rect.y() << ","
                                         << rect.width() << "," << rect.height();
    }
    // The pictures it drew, the control-room tablets' among them.
    for (const char* name :
         {"main", "prepara", "palco", "programmazione", "mapping", "audio", "libreria", "studio3d", "zided"})
        EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("tutorial-%1.jpg").arg(QLatin1String(name)))).isNull()) << name;
}
