#pragma once
// Guest pictures made at test time by the real tools: Annex-B H.264 from
// ffmpeg's libx264 and JPEGs from ImageMagick.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace zevor::calls::test {

// Runs a tool; empty on failure.
QByteArray runTool(const QString& program, const QStringList& args, const QString& outFile);

// `frames` pictures of one colour, baseline, access-unit delimiters, a key frame every `gop`.
QByteArray h264Stream(const QString& dir, QColor colour, int width, int height, int frames, int gop = 10);
// Two pictures converted with `matrix` ("bt709", "bt470bg", …) in full or limited range, the
// stream's colour description saying so (as browsers' encoders write it).
QByteArray h264Tagged(const QString& dir, QColor colour, int width, int height, const QString& matrix, bool fullRange);
QByteArray jpeg(const QString& dir, QColor colour, int width, int height);
// The frame header's size rewritten: a small file announcing a huge picture.
QByteArray announcing(QByteArray jpeg, int width, int height);

QColor centre(const QImage& picture);
bool near(QColor a, QColor b, int tolerance = 12);

}  // namespace zevor::calls::test
