/*
 * Prints the tool's name and version, then returns 0 unconditionally.
 */
#include "Verb.h"

static int runVersion(const QStringList&) {
    probe::out() << "zevor-probe " << ZEVOR_PROBE_VERSION << "\n";
    return 0;
}

ZEVOR_PROBE_VERB("version", "", runVersion);
