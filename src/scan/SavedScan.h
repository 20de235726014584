#pragma once
// The saved scan: a plain run of mesh frames, one per piece, byte for byte what a tablet sends;
// and the OBJ text of a set of pieces. Pure functions, run off the main thread.

#include "scan/ScanStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>
#include <vector>

namespace zevor::scan {

QByteArray savedScanBytes(const std::vector<PacketRef>& pieces);
// Every sound piece before the first bad length or the cut; damaged pieces and other kinds are
// skipped; a later piece with the same id replaces the earlier one in its place.
std::vector<PacketRef> readSavedScan(QByteArrayView bytes);

// Shortest text that reads back to the same float, whole values with ".0".
std::string objCoordinate(float value);
QByteArray objText(const std::vector<PacketRef>& pieces);

// AppPaths::supportFolder() + "/Scansioni/ultima.dorbelscan".
QString savedScanPath(const QString& supportFolder);

}  // namespace zevor::scan
