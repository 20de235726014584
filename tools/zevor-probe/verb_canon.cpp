// zevor-probe canon FILE: a show file exactly as the system would save it.
#include "Script.h"
#include "Verb.h"

#include "model/ShowFile.h"

static int runCanon(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe canon FILE\n";
        return 2;
    }
    zevor::ShowFile stored;
    try {
        // Read on its own first: a bad value is named without the opening's prefix.
        stored = zevor::ShowFile::read(args[0]);
    } catch (const zevor::DecodeError& e) {
        probe::err() << e.description() << "\n";
        probe::err().flush();
        return 1;
    }
    // Then the very path of a save: the controller opens the file on the
    // probe's services (as `run` does) and writes its snapshot. Only the name
    // stays the stored one; a save takes it from the file it writes.
    probe::ScriptContext context;
    context.start();
    if (auto error = probe::openShow(context, args[0])) {
        probe::err() << *error << "\n";
        probe::err().flush();
        return 1;
    }
    const zevor::ShowFile saved = context.controller->currentShowFile(stored.name);
    probe::out() << QString::fromStdString(saved.encodePretty()) << "\n";
    probe::out().flush();
    return 0;
}

ZEVOR_PROBE_VERB("canon", "FILE", runCanon);
