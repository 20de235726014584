// Show files in `zevor-probe run` scripts: `open FILE` opens a show as the
// application does (stop, apply, relink, standby on the first cue), `save
// FILE` writes the show; and `zevor-probe report SHOW FOLDER` writes a
// support report of a show into a folder.
#include "Script.h"
#include "Verb.h"

#include "control/SupportReport.h"

#include <QDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

namespace {

using namespace zevor;

// Relative names are the user's files: taken from the current folder.
QString userPath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

std::optional<QString> openVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    if (args.isEmpty()) return QStringLiteral("«open» vuole il file dello show");
    return probe::openShow(ctx, userPath(args));
}

std::optional<QString> saveVerb(probe::ScriptContext& ctx, const QString& args, QTextStream& out) {
    if (args.isEmpty()) return QStringLiteral("«save» vuole il file dello show");
    auto& c = *ctx.controller;
    // Writing may run on a worker: wait for its outcome.
    auto saved = std::make_shared<std::optional<bool>>();
    if (!c.write(userPath(args), [saved](bool ok) { *saved = ok; }))
        return c.message().value_or(QStringLiteral("Salvataggio non riuscito"));
    while (!*saved) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!**saved) return c.message().value_or(QStringLiteral("Salvataggio non riuscito"));
    out << "salvato " << userPath(args) << "\n";
    return std::nullopt;
}

const bool registered = probe::registerScriptVerb("open", openVerb) && probe::registerScriptVerb("save", saveVerb);

int runReport(const QStringList& args) {
    // SHOW FOLDER [--script FILE]: the script runs first, then the report is written.
    const bool scripted = args.size() == 4 && args[2] == QLatin1String("--script");
    if (args.size() != 2 && !scripted) {
        probe::err() << "uso: zevor-probe report SHOW CARTELLA [--script FILE] (SHOW: un file di show, oppure new)\n";
        return 2;
    }
    probe::ScriptContext context;
    context.start();
    if (auto error = probe::openAndRun(context, args[0] == QLatin1String("new") ? args[0] : userPath(args[0]),
                                       scripted ? userPath(args[3]) : QString())) {
        probe::err() << *error << "\n";
        return 1;
    }
    const auto path = supportReport::write(*context.controller, QDateTime::currentDateTime(), userPath(args[1]));
    if (!path) {
        const auto& entries = context.log.entries();
        probe::err() << (entries.empty() ? QStringLiteral("Resoconto non creato") : entries.back().text) << "\n";
        return 1;
    }
    probe::out() << *path << "\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("report", "SHOW CARTELLA [--script FILE]", runReport);
