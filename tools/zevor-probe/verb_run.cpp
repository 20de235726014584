// zevor-probe run [--real] SHOW SCRIPT: opens a show on a controller with fake
// services and a virtual clock and runs a script of commands against it.
// --real: the real clock and real players (sound to no device), so a script
// can watch a movie play, loop and end; a script on standard input then runs as
// its lines arrive. --state FOLDER: the run's support folder and settings.
// --scan PORT: the real scan server (probe_scan.cpp).
#include "RealRun.h"
#include "Script.h"
#include "Verb.h"
#include "probe_remote.h"
#include "probe_scan.h"
#include "probe_sync.h"
#include "probe_zided.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace probe {
// Runs a script of commands on a show, on a virtual or a real clock, with optional servers beside
// it. runRun() strips each option it knows from a copy of the arguments and stores its value in
// settings shared across the probe; the function declared here does the same for its own, and a
// nonzero result ends the run. What remains has to be exactly a show and a script. All settings
// are in place before the context starts; then the show opens and the script runs, in one go or
// live, and the state settings are saved after it even when it fails.
int takeCallsOptions(QStringList& args);  // probe_calls_run.cpp
}

namespace {

int runRun(const QStringList& all) {
    QStringList args = all;
    // removeAll() finds the flag wherever it stands, and its count tells whether it was there.
    // This comes first because the sync, zided and scan options depend on `real`.
    const bool real = args.removeAll(QStringLiteral("--real")) > 0;
    if (const auto at = args.indexOf(QStringLiteral("--listen-osc")); at >= 0) {
        bool ok = false;
        // A missing word, a text or a negative number leaves ok false. Port 0 is refused here,
        // while --zided and --scan accept it and let the system choose.
        const uint port = at + 1 < args.size() ? args[at + 1].toUInt(&ok) : 0;
        if (!ok || port == 0 || port > 65535) {
            probe::err() << "--listen-osc vuole una porta UDP da 1 a 65535\n";
            return 2;
        }
        probe::listenOSCPort() = uint16_t(port);
        // Takes out the option and its value together. A second --listen-osc would stay in the
        // list and make the final count of two arguments fail.
        args.remove(at, 2);
    }
    if (const auto at = args.indexOf(QStringLiteral("--state")); at >= 0) {
        if (at + 1 >= args.size() || args[at + 1].isEmpty()) {
            probe::err() << "--state vuole una cartella\n";
            return 2;
        }
        // Stored as an absolute path, so its meaning does not depend on the working directory
        // later on. mkpath() also creates missing parents and succeeds when the folder already
        // exists.
        const QString folder = QDir(args[at + 1]).absolutePath();
        if (!QDir().mkpath(folder)) {
            probe::err() << "non riesco a creare la cartella " << folder << "\n";
            return 1;
        }
        probe::stateFolder() = folder;
        args.remove(at, 2);
    }
    // Several servers share this flag, so it is taken out once and handed to each of them; whether
    // one of them makes use of it is checked after the last option.
    const bool publish = args.removeAll(QStringLiteral("--publish")) > 0;
    if (const int rc = probe::takeSyncOptions(args, real, publish); rc != 0) return rc;
    if (const int rc = probe::takeCallsOptions(args); rc != 0) return rc;
    if (const auto at = args.indexOf(QStringLiteral("--zided")); at >= 0) {
        bool ok = false;
        const uint port = at + 1 < args.size() ? args[at + 1].toUInt(&ok) : 0;
        if (!ok || port > 65535 || !real) {
            probe::err() << "--zided vuole --real e una porta TCP da 0 a 65535 (0: la sceglie il sistema)\n";
            return 2;
        }
        // The port was checked against 65535 just above, so the cast to 16 bits keeps its value.
        probe::zidedRunOptions() = probe::ZidedRunOptions{uint16_t(port), publish};
        args.remove(at, 2);
    }
    if (const auto at = args.indexOf(QStringLiteral("--scan")); at >= 0) {
        bool ok = false;
        const uint port = at + 1 < args.size() ? args[at + 1].toUInt(&ok) : 0;
        if (!ok || port > 65535 || !real) {
            probe::err() << "--scan vuole --real e una porta TCP da 0 a 65535 (0: la sceglie il sistema)\n";
            return 2;
        }
        probe::scanRunOptions() = probe::ScanRunOptions{uint16_t(port), publish};
        args.remove(at, 2);
    } else if (publish && !probe::syncRunOptions() && !probe::zidedRunOptions()) {
        // Reached only without --scan. The sync and zided options take --publish too, so having
        // either of them set avoids this error; that is why the check has to follow their blocks.
        probe::err() << "--publish vale solo con --scan\n";
        return 2;
    }
    if (args.size() != 2) {
        probe::err() << "uso: zevor-probe run [--real] [--listen-osc PORTA] [--state CARTELLA] [--scan PORTA [--publish]] [--calls PORTA] SHOW SCRIPT "
                        "(SHOW: un file di show, oppure - o new per uno show vuoto; "
                        "SCRIPT: un file, oppure - per lo standard input; --real: orologio reale e lettori veri, "
                        "audio verso nessuna uscita, lo script dallo standard input eseguito riga per riga man mano che arriva; "
                        "--listen-osc: il controllo remoto in ascolto OSC su PORTA per questo computer; "
                        "--state: CARTELLA come cartella di supporto, con impostazioni e chiavi della corsa; "
                        "--scan: il server della scansione vero su 127.0.0.1:PORTA, annunciato con Avahi con --publish; "
                        "--sync principal --listen INDIRIZZO:PORTA [--name NOME]: il servizio di sincronizzazione vero; "
                        "--calls: il server delle chiamate vero su 127.0.0.1:PORTA; "
                        "--zided PORTA: il server degli iPad di zided vero su 127.0.0.1:PORTA)\n";
        return 2;
    }
    probe::ScriptContext context;
    context.real = real;
    if (probe::stateFolder()) {
        // Both the paths and the stored settings go in before start(), so that the run begins with
        // them.
        context.paths = &probe::runPaths(context);
        probe::loadStateSettings(context);
    }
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
    QString error;
    // Only --real together with "-" runs live. On the virtual clock "-" still works, but goes
    // through the file branch below.
    if (real && args[1] == QLatin1String("-")) {
        const int rc = probe::runLive(context, STDIN_FILENO, probe::out(), error, [&context] { probe::saveStateSettings(context); });
        // Saved once more after the live run has returned, and before rc is looked at, so a run
        // that fails keeps its settings as well.
        probe::saveStateSettings(context);
        if (rc != 0) probe::err() << error << "\n";
        return rc;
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
    const int rc = probe::runScript(context, script, probe::out(), error);
    // As in the live case, saving comes before the error is printed, and the script's own result
    // is returned unchanged.
    probe::saveStateSettings(context);
    if (rc != 0) probe::err() << error << "\n";
    return rc;
}

}  // namespace

ZEVOR_PROBE_VERB("run",
                 "[--real] [--listen-osc PORT] [--state FOLDER] [--scan PORT [--publish]] "
                 "[--sync principal --listen HOST:PORT [--name NAME] [--publish]] [--calls PORT] [--zided PORT [--publish]] SHOW SCRIPT",
                 runRun);
