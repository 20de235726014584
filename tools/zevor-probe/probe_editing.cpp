// `zevor-probe run` verbs for building a show and pressing the show keys:
// `add …` runs the controller's creation methods, `pdf NAME PAGES` writes a
// document into the run's folder, `key [Mod+]NAME [editing] [window ID]`
// presses a key as the main window would pass it on; the "pages" dump section
// shows the page each clip on air shows.
#include "Script.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <map>

#include "playback/DocumentPages.h"

namespace {

using namespace zevor;

// Relative names land in the run's own folder, so a file written by `pdf` is found again by `add
// media` under the same name; absolute paths pass unchanged.
QString resolved(probe::ScriptContext& ctx, const QString& path) {
    return QFileInfo(path).isAbsolute() ? path : ctx.dir.filePath(path);
}

// Splits off the first word to pick the creation method and trims what remains as its argument.
// Bad input returns an error text before the controller is called, so a refused line adds nothing.
std::optional<QString> addVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    auto& c = *ctx.controller;
    const QString what = args.section(QLatin1Char(' '), 0, 0);
    const QString rest = args.section(QLatin1Char(' '), 1).trimmed();
    if (what == u"text") c.addText();
    else if (what == u"blackout") c.addBlackout();
    else if (what == u"slot") c.addEmptySlot();
    else if (what == u"timeline") c.addTimeline();
    else if (what == u"composition") c.addComposition();
    else if (what == u"board") c.addBoard();
    else if (what == u"live") {
        if (rest.isEmpty()) return QStringLiteral("«add live» vuole l'id della sorgente");
        c.addLive(rest);
    } else if (what == u"generator") {
        // A missing style falls back to "solid"; a style that is not in the table gives an empty
        // optional and is reported below.
        auto style = json::enumFromText<GeneratorStyle>(kGeneratorStyleTexts, rest.isEmpty() ? "solid" : rest.toStdString());
        if (!style) return QStringLiteral("stile del generatore sconosciuto: «") + rest + QStringLiteral("»");
        c.addGenerator(*style);
    } else if (what == u"media") {
        if (rest.isEmpty()) return QStringLiteral("«add media» vuole almeno un file");
        QStringList paths;
        // Each space-separated word is one file, so `add media a.pdf b.png` passes two paths to a
        // single addMedia call.
        for (const auto& p : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) paths << resolved(ctx, p);
        c.addMedia(paths);
        // Page pictures are drawn ahead on worker threads: let them finish and
        // drop the caches before the process takes its statics apart.
        static const bool drained = std::atexit([] {
            // Waiting comes first so that no prefetch is still running when the caches are
            // emptied. The static initialiser around this registers the exit handler once per
            // process, however many media lines a script has.
            DocumentPages::waitForPrefetch();
            DocumentPages::clearCaches();
        }) == 0;
        (void)drained;
    } else {
        return QStringLiteral("«add» conosce text, blackout, slot, timeline, composition, board, live ID, "
                              "generator STILE, media FILE…");
    }
    return std::nullopt;
}

// Draws a document of numbered pages, which gives scripts a file whose page count is known in
// advance. An existing file at that path is overwritten.
std::optional<QString> pdfVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    // Any word count other than two leaves ok false, so a missing name, a missing number and a
    // malformed number all end in the same message.
    const int pages = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
    if (!ok || pages < 1 || pages > 200) return QStringLiteral("«pdf» vuole un nome e un numero di pagine da 1 a 200");
    const QString path = resolved(ctx, parts[0]);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // At 72 dots per inch one painter unit is one point, so the 300 by 200 text box below fits on
    // an A5 page of about 420 by 595 points. Size and resolution are set before the painter
    // starts, so that the first page has them too.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        // The writer already stands on a first page when painting begins; a break before page 1
        // would leave a blank sheet in front.
        if (i > 1) writer.newPage();
        painter.drawText(QRect(0, 0, 300, 200), Qt::AlignCenter, QStringLiteral("Pagina %1").arg(i));
    }
    // Ending the painter finishes the document. It also returns false when painting could never
    // start, for example because the file could not be opened, so this one check covers both
    // cases.
    if (!painter.end()) return QStringLiteral("impossibile scrivere «") + path + QStringLiteral("»");
    return std::nullopt;
}

// Names are matched exactly, case included: "Space" is found, "space" is not. A new key for
// scripts needs an entry here.
std::optional<int> keyNamed(const QString& name) {
    static const std::map<QString, int> keys = {
        {QStringLiteral("Space"), Qt::Key_Space},   {QStringLiteral("Escape"), Qt::Key_Escape},
        {QStringLiteral("PageUp"), Qt::Key_PageUp}, {QStringLiteral("PageDown"), Qt::Key_PageDown},
        {QStringLiteral("Left"), Qt::Key_Left},     {QStringLiteral("Right"), Qt::Key_Right},
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("A"), Qt::Key_A}};
    auto it = keys.find(name);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

// Parses the chord, then the options, and hands the controller a synthetic press. A press the
// controller does not use is still a success for the script; only the printed line tells the two
// apart.
std::optional<QString> keyVerb(probe::ScriptContext& ctx, const QString& args, QTextStream& out) {
    QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("«key» vuole il nome di un tasto");
    Qt::KeyboardModifiers mods;
    QStringList chord = parts.takeFirst().split(QLatin1Char('+'));
    // The last piece of the chord is the key and the ones left are modifiers: "Ctrl+Shift+Left"
    // leaves Ctrl and Shift in the list and takes Left as the name.
    const QString name = chord.takeLast();
    for (const auto& m : chord) {
        if (m == u"Shift") mods |= Qt::ShiftModifier;
        else if (m == u"Ctrl") mods |= Qt::ControlModifier;
        else if (m == u"Alt") mods |= Qt::AltModifier;
        else if (m == u"Meta") mods |= Qt::MetaModifier;
        else return QStringLiteral("modificatore sconosciuto: «") + m + QStringLiteral("»");
    }
    const auto key = keyNamed(name);
    if (!key) return QStringLiteral("tasto sconosciuto: «") + name + QStringLiteral("»");
    bool editing = false;
    QString window = QStringLiteral("main");
    // `window` consumes the following word as its ID. If it is the last word there is nothing to
    // consume, and it falls through to the error.
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i] == u"editing") editing = true;
        else if (parts[i] == u"window" && i + 1 < parts.size()) window = parts[++i];
        else return QStringLiteral("«key» conosce solo «editing» e «window ID» dopo il tasto");
    }
    const QKeyEvent event(QEvent::KeyPress, *key, mods);
    // The final argument tells whether the press comes from the main window, which is the case
    // unless the script named another ID.
    const bool used = ctx.controller->handleKey(ShowKeyPress::from(event, editing, window, window == u"main"));
    out << "key " << args << (used ? ": usato" : ": lasciato passare") << '\n';
    return std::nullopt;
}

// Lists document clips only and leaves out those fading out, so during a change from one document
// to another the outgoing page does not appear.
Json pagesSection(probe::ScriptContext& ctx) {
    Json out = Json::array();
    for (const auto& clip : ctx.controller->engine().clipStates())
        if (!clip.fadingOut && clip.cue.isDocument())
            out.push_back({{"number", clip.cue.number.toStdString()}, {"page", clip.cue.page}});
    return out;
}

// Runs at static initialisation, before the script is read, so the verbs and the section are in
// place without a call from elsewhere.
const bool registered = probe::registerScriptVerb("add", addVerb) && probe::registerScriptVerb("pdf", pdfVerb) &&
                        probe::registerScriptVerb("key", keyVerb) && probe::registerDumpSection("pages", pagesSection);

}  // namespace
