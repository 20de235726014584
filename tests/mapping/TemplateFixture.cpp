/*
 * Builds a fixed stage and outputs for the template tests, and reads image files back by running
 * ImageMagick's command-line tools. The probes pass through run(), which turns a failed call into
 * an empty string; pixelAt() then gives an invalid colour and identify() an empty result, so a
 * failure shows up in the caller's comparison.
 */
#include "TemplateFixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace zevor::test {

QDateTime templateDate() { return QDateTime(QDate(2026, 1, 5), QTime(10, 0)); }

OutputConfig projector(const QString& name, NormRect region, bool blend) {
    OutputConfig o(name);
    o.region = region;
    o.blend.enabled = blend;
    return o;
}

OutputConfig ledWall(const QString& name) {
    OutputConfig o(name);
    o.pixelMap.enabled = true;
    o.pixelMap.outputWidth = 1920;
    o.pixelMap.outputHeight = 1080;
    o.pixelMap.cabinetWidth = 250;
    o.pixelMap.cabinetHeight = 125;
    // The wall is 500 × 250 pixels, which makes two by two cabinets of 250 × 125. The single slice
    // takes its source from this rectangle, so it must be set first.
    o.pixelMap.wall = {1200, 600, 500, 250};
    PixelSlice slice;
    slice.source = o.pixelMap.wall;
    o.pixelMap.slices = {slice};
    return o;
}

Stage projectorStage() {
    Stage s;
    StageScreen fondale;
    fondale.name = QStringLiteral("Fondale");
    fondale.frame = {0.1, 0.1, 0.3, 0.3};
    fondale.colorIndex = 0;
    StageScreen sagoma(QStringLiteral("Sagoma"), {{0.6, 0.1}, {0.8, 0.1}, {0.7, 0.4}}, 2);
    sagoma.enabled = false;
    s.layout.screens = {fondale, sagoma};
    // The two projector regions overlap from 0.45 to 0.55 of the width, a strip of 192 pixels on a
    // 1920-pixel canvas.
    s.outputs = {projector(QStringLiteral("Proiettore 1"), {0, 0, 0.55, 1}, true),
                 projector(QStringLiteral("Proiettore 2"), {0.45, 0, 0.55, 1}, true),
                 projector(QStringLiteral("Regia"), NormRect::full(), false), ledWall(QStringLiteral("LED"))};
    return s;
}

namespace {
// Returns the trimmed standard output, or an empty string when the program can't start, exits with
// an error or runs past two minutes.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), QStringLiteral(ZEVOR_TEST_DATA "/imagemagick"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
}  // namespace

QColor pixelAt(const QString& file, int x, int y) {
    const QString text = run(QStringLiteral("convert"),
                             {file, QStringLiteral("-format"), QStringLiteral("%[pixel:p{%1,%2}]").arg(x).arg(y),
                              QStringLiteral("info:")});
    // Splits text such as "srgba(255,0,0,0.5)" into the kind and its comma-separated values.
    // Anything without that shape, including the empty string of a failed run, ends as an invalid
    // QColor.
    static const QRegularExpression form(QStringLiteral("^(\\w+)\\(([^)]*)\\)$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) return QColor();
    const QString kind = m.captured(1);
    const QStringList parts = m.captured(2).split(u',');
    // Channels come either as percentages or as 0–255 numbers: "20%" becomes 51, and "51" stays
    // 51.
    auto level = [](const QString& v) {
        return v.endsWith(u'%') ? int(std::lround(v.chopped(1).toDouble() * 2.55)) : int(std::lround(v.toDouble()));
    };
    // Alpha is read as a fraction from 0 to 1, so "0.5" becomes 128.
    auto alpha = [](const QString& v) { return int(std::lround(v.toDouble() * 255)); };
    if (kind == QLatin1String("gray") && parts.size() == 1) return QColor(level(parts[0]), level(parts[0]), level(parts[0]));
    if (kind == QLatin1String("graya") && parts.size() == 2)
        return QColor(level(parts[0]), level(parts[0]), level(parts[0]), alpha(parts[1]));
    if (kind == QLatin1String("srgb") && parts.size() == 3) return QColor(level(parts[0]), level(parts[1]), level(parts[2]));
    if (kind == QLatin1String("srgba") && parts.size() == 4)
        return QColor(level(parts[0]), level(parts[1]), level(parts[2]), alpha(parts[3]));
    return QColor();
}

Identity identify(const QString& file) {
    const QStringList parts =
        run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %[channels]"), file})
            .split(u' ');
    // An empty string splits into one part, so a failed run is caught here before parts[1] and
    // parts[2] are read.
    if (parts.size() < 3) return {};
    return {QSize(parts[0].toInt(), parts[1].toInt()), parts[2]};
}

}  // namespace zevor::test
