#pragma once
// The scan window's texts and rules that depend only on the observed state.

#include "scan/ModelImporter.h"
#include "scan/views/ScanViewSource.h"

#include <QColor>

namespace zevor::scan::scanViewTexts {

QString statusText(const ScanLinkState& s);
QColor dotColor(const ScanLinkState& s);
QString remainingText(const PhotoJobState& p);
// "Fonte": "File: NAME", "Scansione iPad" or "—".
QString sourceText(const ScanLinkState& s);
// The line under the photo button for a phase other than running; empty for idle.
QString phaseLine(const PhotoJobState& p);
// Whether `path` lies inside `folder`, compared by path components.
bool isUnder(const QString& path, const QString& folder);
// The sheet's starting options for a loaded model.
ModelImportOptions startingOptions(const ImportedModel& model, bool fromPhotos);
// Half away from zero.
int roundHalfAway(double v);
// Metres for the dimensions row: 2 decimals below 10, else 1, Italian decimal comma.
QString meters(float v);

}  // namespace zevor::scan::scanViewTexts
