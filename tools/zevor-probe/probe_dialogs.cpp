// Script verbs that answer the panels and alerts of a run: `choose PATH`,
// `answer N`, and the dump section `alerts`.
#include "Script.h"

using namespace zevor;

namespace {

// Takes the rest of the line as one path, spaces included, and queues it as a list of a single
// entry.
std::optional<QString> choose(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    if (args.isEmpty()) return QStringLiteral("«choose» vuole il percorso di un file o di una cartella");
    ctx.panels.queuePaths({args});
    return std::nullopt;
}

// toInt leaves ok false for empty or non-numeric text, so those are refused along with anything
// below -1: "0" and "-1" are queued, "-2" and "due" are not.
std::optional<QString> answer(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    bool ok = false;
    const int button = args.toInt(&ok);
    if (!ok || button < -1) return QStringLiteral("«answer» vuole il numero di un pulsante (0 il primo), trovato «") + args + u'»';
    ctx.alerts.queueAnswer(button);
    return std::nullopt;
}

Json alerts(probe::ScriptContext& ctx) {
    Json list = Json::array();
    for (const AlertRequest& a : ctx.alerts.asked()) {
        Json buttons = Json::array();
        for (const QString& b : a.buttons) buttons.push_back(b.toStdString());
        list.push_back({{"title", a.title.toStdString()}, {"text", a.text.toStdString()}, {"buttons", buttons}});
    }
    return list;
}

// Initialising this constant does the registering at program start; the chain stops at the first
// call that returns false.
const bool registered = probe::registerScriptVerb("choose", choose) && probe::registerScriptVerb("answer", answer) &&
                        probe::registerDumpSection("alerts", alerts);

}  // namespace
