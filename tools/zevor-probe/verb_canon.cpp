// zevor-probe canon FILE: a show file exactly as the system would save it.
#include "Verb.h"

#include "model/ShowFile.h"

static int runCanon(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe canon FILE\n";
        return 2;
    }
    try {
        zevor::ShowFile file = zevor::ShowFile::read(args[0]);
        // Saving converts an older single mapping into the first output.
        file.adoptLegacyMapping(zevor::OutputConfig(QStringLiteral("Uscita 1")));
        probe::out() << QString::fromStdString(file.encodePretty()) << "\n";
        probe::out().flush();
        return 0;
    } catch (const zevor::DecodeError& e) {
        probe::err() << e.description() << "\n";
        probe::err().flush();
        return 1;
    }
}

ZEVOR_PROBE_VERB("canon", "FILE", runCanon);
