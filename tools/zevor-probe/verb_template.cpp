// zevor-probe template: the content template of a show's stage, written to a
// folder or its measurements text printed; and the script verb
// `template export`, the operator's export through the panel.
#include "Script.h"
#include "Verb.h"

#include "mapping/TemplateExporter.h"
#include "platform/qt/DBusFileReveal.h"

#include <QCoreApplication>
#include <QDateTime>

using namespace zevor;
namespace T = zevor::TemplateExporter;

namespace {

const char* kUsage =
    "uso: zevor-probe template SHOW CARTELLA [--no-guide] [--no-mask] [--no-screens] [--no-sheet] [--date AAAA-MM-GGTHH:MM]\n"
    "     zevor-probe template sheet SHOW [--date AAAA-MM-GGTHH:MM]\n"
    "(SHOW: un file di show, oppure new per uno show vuoto)\n";

// Takes "--date VALUE" out of args; the current time without it.
bool takeDate(QStringList& args, QDateTime& date) {
    // Set first, so the current time stands when --date is absent. One --date pair is taken out; a
    // second pair stays in args and fails the caller's word count.
    date = QDateTime::currentDateTime();
    const int at = int(args.indexOf(QStringLiteral("--date")));
    if (at < 0) return true;
    if (at + 1 >= args.size()) return false;
    date = QDateTime::fromString(args[at + 1], Qt::ISODate);
    args.remove(at, 2);
    return date.isValid();
}

// Starts the context, then loads the show unless the word is new, which keeps the context as
// start() left it. A load error is printed here, so callers just return 1.
bool openInto(probe::ScriptContext& ctx, const QString& show) {
    ctx.start();
    if (show == QLatin1String("new")) return true;
    if (auto error = probe::openShow(ctx, show)) {
        probe::err() << *error << "\n";
        return false;
    }
    return true;
}

int runTemplate(const QStringList& all) {
    QStringList args = all;
    QDateTime date;
    if (!takeDate(args, date)) {
        probe::err() << "Data non valida: si aspetta AAAA-MM-GGTHH:MM\n" << kUsage;
        return 2;
    }
    // Tested before the switches are removed, so the sheet form accepts --date but no --no-… word:
    // such a word makes the count differ from two.
    if (!args.isEmpty() && args[0] == QLatin1String("sheet")) {
        if (args.size() != 2) {
            probe::err() << kUsage;
            return 2;
        }
        probe::ScriptContext ctx;
        if (!openInto(ctx, args[1])) return 1;
        const auto& c = *ctx.controller;
        probe::out() << T::sheet(c.showName(), c.engine().layout(), c.engine().outputs(), date);
        return 0;
    }
    T::Options options;
    struct Switch {
        const char* flag;
        bool T::Options::*field;
    } switches[] = {{"--no-guide", &T::Options::guide},
                    {"--no-mask", &T::Options::mask},
                    {"--no-screens", &T::Options::screenImages},
                    {"--no-sheet", &T::Options::sheet}};
    // removeAll() takes out repeated switches too, so that show and folder should be what is left.
    // With --no-mask given, the member pointer sets options.mask to false and the other fields
    // keep their defaults.
    for (const auto& s : switches)
        if (args.removeAll(QString::fromLatin1(s.flag)) > 0) options.*s.field = false;
    // A mistyped switch such as --no-gide is still in the list here; the prefix test stops it from
    // being used as the folder name.
    if (args.size() != 2 || args[0].startsWith(QStringLiteral("--")) || args[1].startsWith(QStringLiteral("--"))) {
        probe::err() << kUsage;
        return 2;
    }
    probe::ScriptContext ctx;
    if (!openInto(ctx, args[0])) return 1;
    const auto& c = *ctx.controller;
    const T::Result r = T::exportTo(c.showName(), c.engine().layout(), c.engine().outputs(), args[1], options, date);
    auto& o = probe::out();
    // Listed before the result is checked, so the files held in r.files are reported for a failed
    // export as well.
    for (const auto& f : r.files) {
        o << "file " << f.name;
        if (!f.size.isEmpty()) o << ' ' << f.size.width() << 'x' << f.size.height();
        o << "\n";
    }
    if (!r.ok()) {
        o.flush();
        probe::err() << r.error << "\n";
        return 1;
    }
    o << "cartella " << r.folder << "\n";
    return 0;
}

// `template export`: the export of the panel with every option, waited for;
// the folder comes from `choose`, the file manager is the session's.
std::optional<QString> templateExport(probe::ScriptContext& ctx, const QString& args, QTextStream& out) {
    if (args != QLatin1String("export")) return QStringLiteral("«template» vuole «export»");
    static DBusFileReveal reveal;
    T::PanelServices services;
    services.reveal = &reveal;
    bool finished = false;
    std::optional<QString> folder;
    // The callback writes to locals by reference, so this function must not return before it has
    // run; the loop below handles events until finished is set. A false result returns at once
    // without waiting. A callback without a folder prints nothing and is still no error.
    if (!T::exportWithPanel(*ctx.controller, {}, services, [&](std::optional<QString> f) {
            finished = true;
            folder = f;
        }))
        return std::nullopt;
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (folder) out << "cartella " << *folder << "\n";
    return std::nullopt;
}

const bool registered = probe::registerScriptVerb("template", templateExport);

}  // namespace

ZEVOR_PROBE_VERB("template", "SHOW CARTELLA [--no-guide] [--no-mask] [--no-screens] [--no-sheet] [--date …] | sheet SHOW", runTemplate);
