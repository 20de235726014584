#pragma once
// The kinds of media file the show takes, by extension: one list per kind,
// used by the file panels, the folder listing of image sequences, the
// presentation conversion and the cue kind of a dropped file. Extensions are
// lower case, without the dot; a path matches whatever the case of its own.

#include <QString>
#include <QStringList>

namespace zevor::mediaTypes {

// Frames of an image sequence folder (decoded one by one as pictures).
const QStringList& sequenceFrames();
// Pictures an image cue shows: every frame format, plus the stills that are
// no sequence frame (a one-frame GIF, a vector SVG).
const QStringList& stills();
// Documents shown page by page by an image cue.
const QStringList& documents();
// Presentations, converted to a document before they play.
const QStringList& presentations();
// Movies and sounds a video cue plays.
const QStringList& movies();

// The extension of a path's file name, lower case ("" without one).
QString extension(const QString& path);
bool isSequenceFrame(const QString& path);
bool isStill(const QString& path);
bool isDocument(const QString& path);
bool isPresentation(const QString& path);

// "*.png", "*.jpg", … for a folder listing.
QStringList globs(const QStringList& extensions);
// "*.png *.jpg …" for an open panel's name filter.
QString patterns(const QStringList& extensions);

}  // namespace zevor::mediaTypes
