// zevor-probe run [--real] SHOW SCRIPT: opens a show on a controller with fake
// services and a virtual clock and runs a script of commands against it.
// --real: the real clock and real players (sound to no device), so a script
// can watch a movie play, loop and end.
#include "Script.h"
#include "Verb.h"
#include "probe_remote.h"

#include <QFile>

namespace {

int runRun(const QStringList& all) {
    QStringList args = all;
    const bool real = args.removeAll(QStringLiteral("--real")) > 0;
    if (const auto at = args.indexOf(QStringLiteral("--listen-osc")); at >= 0) {
        bool ok = false;
        const uint port = at + 1 < args.size() ? args[at + 1].toUInt(&ok) : 0;
        if (!ok || port == 0 || port > 65535) {
            probe::err() << "--listen-osc vuole una porta UDP da 1 a 65535\n";
            return 2;
        }
        probe::listenOSCPort() = uint16_t(port);
        args.remove(at, 2);
    }
    if (args.size() != 2) {
        probe::err() << "uso: zevor-probe run [--real] [--listen-osc PORTA] SHOW SCRIPT (SHOW: un file di show, oppure - o new per uno show vuoto; "
                        "SCRIPT: un file, oppure - per lo standard input; --real: orologio reale e lettori veri, "
                        "audio verso nessuna uscita; --listen-osc: il controllo remoto in ascolto OSC su PORTA per questo computer)\n";
        return 2;
    }
    probe::ScriptContext context;
    context.real = real;
    context.start();
    const QString& show = args[0];
    if (show != QLatin1String("-") && show != QLatin1String("new")) {
        if (auto error = probe::openShow(context, show)) {
            probe::err() << *error << "\n";
            return 1;
        }
        // Opening is the start of the run: nothing of it is a command.
        context.commands.clear();
    }
    QFile file;
    bool opened;
    if (args[1] == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(args[1]);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        probe::err() << "Impossibile leggere lo script \"" << args[1] << "\": " << file.errorString() << "\n";
        return 1;
    }
    QTextStream script(&file);
    script.setEncoding(QStringConverter::Utf8);
    QString error;
    const int rc = probe::runScript(context, script, probe::out(), error);
    if (rc != 0) probe::err() << error << "\n";
    return rc;
}

}  // namespace

ZEVOR_PROBE_VERB("run", "[--real] [--listen-osc PORT] SHOW SCRIPT", runRun);
