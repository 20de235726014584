// zevor-probe verbs of the stage setup plan and the add-screen sheet:
// `stage build PLAN.json`, `stage preview PLAN.json|SHOW.json WxH OUT.png`;
// in `run`: `stage add|apply …`, `sheet …`; the dump sections
// "addScreenSheet" and "outputs".
#include "ProbeStageSetup.h"
#include "Script.h"
#include "Verb.h"

#include "shell/Theme.h"
#include "model/ShowFile.h"
#include "platform/RegularFile.h"
#include "layout/setup/views/AddScreenSheet.h"
#include "layout/views/StagePreview.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace probe::stagesetup {

using namespace zevor;

// Reads a plan over the values already in `plan`: a missing field keeps its value, a list that is
// present replaces the old one whole. On error the plan may be half written, so callers have to
// drop it, as build, preview and `stage apply` do.
std::optional<QString> readPlan(const Json& j, StageSetupPlan& plan) {
    if (!j.is_object()) return QStringLiteral("il piano dev'essere un oggetto JSON");
    // Writes `out` even when it then refuses the value for not being finite.
    const auto number = [](const Json& v, double& out) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return std::isfinite(out);
    };
    if (j.contains("projectorWidth") && !number(j["projectorWidth"], plan.projectorWidth))
        return QStringLiteral("«projectorWidth»: atteso un numero");
    if (j.contains("projectorHeight") && !number(j["projectorHeight"], plan.projectorHeight))
        return QStringLiteral("«projectorHeight»: atteso un numero");
    if (j.contains("canvases")) {
        if (!j["canvases"].is_array()) return QStringLiteral("«canvases»: attesa una lista");
        // Without this the canvases of the default plan would stay in front of those from the
        // file. An empty list therefore gives a plan with no canvas.
        plan.canvases.clear();
        // Counts from zero, so an error in the second canvas reads «canvases[1]».
        int k = 0;
        for (const Json& c : j["canvases"]) {
            const QString at = QStringLiteral("«canvases[%1]»").arg(k++);
            if (!c.is_object()) return at + QStringLiteral(": atteso un oggetto");
            StageSetupPlan::Canvas canvas;
            if (c.contains("name")) {
                if (!c["name"].is_string()) return at + QStringLiteral(".name: atteso un testo");
                canvas.name = QString::fromStdString(c["name"].get<std::string>());
            }
            if (c.contains("projectors")) {
                if (!c["projectors"].is_number_integer()) return at + QStringLiteral(".projectors: atteso un numero intero");
                // Read in 64 bits and checked before it is narrowed: a number like 5000000000 does
                // not fit an int and would arrive as another value. A number written as 2.0 is
                // already refused above, since it is not an integer in JSON.
                const auto n = c["projectors"].get<int64_t>();
                if (n < 0 || n > 1000) return at + QStringLiteral(".projectors: da 0 a 1000");
                canvas.projectors = int(n);
            }
            if (c.contains("combine")) {
                // A value that is not text becomes an empty one, so get is not called on the wrong
                // type.
                const auto text = c["combine"].is_string() ? QString::fromStdString(c["combine"].get<std::string>()) : QString();
                const auto combine = StageSetupPlan::combineFromText(text);
                if (!combine)
                    return at + QStringLiteral(".combine: modo sconosciuto (horizontal, vertical o stacked)");
                canvas.combine = *combine;
            }
            if (c.contains("overlap") && !number(c["overlap"], canvas.overlap))
                return at + QStringLiteral(".overlap: atteso un numero");
            // Added only once all its fields have passed; fields the file leaves out keep the
            // defaults of a new Canvas.
            plan.canvases.push_back(canvas);
        }
    }
    if (j.contains("displays")) {
        if (!j["displays"].is_array()) return QStringLiteral("«displays»: attesa una lista");
        plan.displays.clear();
        for (const Json& d : j["displays"]) {
            // A null holds its place in the list, so the entries after it do not move up. The
            // limit is tested before the cast to 32 bits, where 4294967296 would turn into 0.
            // Negative numbers and fractions fall through to the error.
            if (d.is_null()) plan.displays.push_back(std::nullopt);
            else if (d.is_number_unsigned() && d.get<uint64_t>() <= 0xffffffffu) plan.displays.push_back(uint32_t(d.get<uint64_t>()));
            else return QStringLiteral("«displays»: atteso un numero da 0 a 4294967295 o null");
        }
    }
    return std::nullopt;
}

std::optional<QString> readJson(const QString& path, Json& out) {
    const RegularFile f = RegularFile::open(path);
    if (!f.isOpen()) return QStringLiteral("il file «") + path + QStringLiteral("» non si può leggere: ") + f.problemText();
    // One byte more than allowed is asked for: getting it shows that the file is too big, without
    // reading the rest of it. A file of exactly the maximum size passes.
    const auto read = f.read(ShowFile::kMaxFileBytes + 1);
    if (!read || read->size() > ShowFile::kMaxFileBytes)
        return QStringLiteral("il file «") + path + QStringLiteral("» non si può leggere");
    // The parser throws on broken text; here that becomes an error text like the others, so
    // callers have one way to fail.
    try {
        out = json::parse(std::string_view(read->constData(), size_t(read->size())));
    } catch (const DecodeError& e) {
        return e.description();
    }
    return std::nullopt;
}

Json rectJson(const NormRect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }

// All that the output writes about itself except its id. In a dump the outputs are told apart by
// name and by their place in the list.
Json outputJson(const OutputConfig& o) {
    Json j = o.toJson();
    j.erase("id");
    return j;
}

// Shows both ends of a plan: what build() makes of it, and what the plan says about itself.
// `sizes` has one pair for each canvas, in the plan's order. The plan is built even when it has a
// problem, which is then reported beside the result.
Json builtJson(const StageSetupPlan& plan) {
    const auto built = plan.build();
    Json screens = Json::array();
    for (const auto& s : built.layout.screens)
        screens.push_back({{"name", s.name.toStdString()}, {"frame", rectJson(s.frame)}, {"colorIndex", s.colorIndex}});
    Json outputs = Json::array();
    for (const auto& o : built.outputs)
        outputs.push_back({{"name", o.name.toStdString()},
                           {"region", rectJson(o.region)},
                           {"blend", o.blend.toJson()},
                           {"displayID", o.displayID ? Json(*o.displayID) : Json(nullptr)},
                           {"windowed", o.windowed}});
    Json projectors = Json::array(), sizes = Json::array();
    for (const auto& p : plan.projectorList()) projectors.push_back(p.name.toStdString());
    for (const auto& c : plan.canvases) {
        const QSizeF s = plan.size(c);
        sizes.push_back(Json::array({s.width(), s.height()}));
    }
    const auto problem = plan.problem();
    return {{"canvas", {{"width", built.layout.canvasWidth}, {"height", built.layout.canvasHeight}}},
            {"screens", screens},
            {"outputs", outputs},
            {"projectors", projectors},
            {"sizes", sizes},
            {"nextName", plan.nextName().toStdString()},
            {"problem", problem ? Json(problem->toStdString()) : Json(nullptr)}};
}

namespace {

// Tells a plan from a show by its keys. An empty object is the default plan. Whatever has none of
// the keys is tried as a show, so a plan with all its keys misspelt gets the show reader's error.
bool looksLikePlan(const Json& j) {
    return j.is_object() && (j.empty() || j.contains("canvases") || j.contains("projectorWidth") ||
                             j.contains("projectorHeight") || j.contains("displays"));
}

// Exit code 1: the command was understood but could not be carried out. usage() below gives 2, for
// a command written wrongly.
int fail(const QString& text) {
    probe::err() << text << "\n";
    probe::err().flush();
    return 1;
}

int usage(const QString& text) {
    probe::err() << text << "\n";
    probe::err().flush();
    return 2;
}

int build(const QStringList& args) {
    if (args.size() != 1) return usage(QStringLiteral("uso: zevor-probe stage build PLAN.json"));
    Json j;
    if (auto e = readJson(args[0], j)) return fail(*e);
    StageSetupPlan plan;
    if (auto e = readPlan(j, plan)) return fail(*e);
    probe::out() << QString::fromStdString(builtJson(plan).dump(2)) << "\n";
    probe::out().flush();
    return 0;
}

// Takes a plan or a saved show, brings either to a layout and a list of outputs, and draws them
// the same way. After the picture it prints where canvas and caption fall, so a test can compare
// numbers and not only pixels.
int preview(const QStringList& args) {
    if (args.size() != 3) return usage(QStringLiteral("uso: zevor-probe stage preview PLAN.json|SHOW.json LxA OUT.png"));
    const QStringList wh = args[1].split(QLatin1Char('x'));
    bool okW = false, okH = false;
    // Without exactly two parts both flags stay false, so `800` and `800x600x2` end in the same
    // message as `axb`. For `800x600` w is 800 and h is 600.
    const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0, h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
    if (!okW || !okH || w < 1 || h < 1 || w > 8192 || h > 8192)
        return usage(QStringLiteral("la misura va scritta LARGHEZZAxALTEZZA, da 1 a 8192 punti"));
    Json j;
    if (auto e = readJson(args[0], j)) return fail(*e);
    ScreenLayout layout;
    std::vector<OutputConfig> outputs;
    if (looksLikePlan(j)) {
        StageSetupPlan plan;
        if (auto e = readPlan(j, plan)) return fail(*e);
        // The plan exists only inside this branch, so layout and outputs are copied out for the
        // drawing below.
        auto built = plan.build();
        layout = built.layout;
        outputs = built.outputs;
    } else {
        try {
            // The file is read a second time, now by the show's own reader. The JSON parsed before
            // served only to choose the branch.
            const ShowFile show = ShowFile::read(args[0]);
            // A show without a layout is drawn on the default one.
            if (show.layout) layout = *show.layout;
            outputs = show.outputsToApply(OutputConfig(QStringLiteral("Uscita 1")));
        } catch (const DecodeError& e) {
            return fail(e.description());
        }
    }
    StagePreview view;
    // The widget has no window around it to give it colours, so palette and filled background are
    // set here.
    view.setPalette(Theme::darkPalette());
    view.setAutoFillBackground(true);
    view.resize(w, h);
    view.setStage(layout, outputs);
    if (!view.grab().toImage().save(args[2], "PNG"))
        return fail(QStringLiteral("non riesco a scrivere «") + args[2] + QStringLiteral("»"));
    // Computed with the size given to the view, so the printed positions belong to the saved
    // picture.
    const auto at = StagePreview::place(QSizeF(w, h), layout.canvasWidth, layout.canvasHeight);
    // 17 significant digits are enough to read back exactly the same double.
    const auto n = [](double v) { return QString::number(v, 'g', 17); };
    probe::out() << "tela " << n(at.canvas.x()) << " " << n(at.canvas.y()) << " " << n(at.canvas.width()) << " "
                 << n(at.canvas.height()) << "\n"
                 << "didascalia " << n(at.caption.x()) << " " << n(at.caption.y()) << "\n";
    probe::out().flush();
    return 0;
}

}  // namespace

// The commands outside a run. `stage add` and `stage apply` need a controller and are handled by
// stageVerb.
int runStage(const QStringList& args) {
    if (!args.isEmpty() && args[0] == u"build") return build(args.mid(1));
    if (!args.isEmpty() && args[0] == u"preview") return preview(args.mid(1));
    probe::err() << "uso: zevor-probe stage build PLAN.json | preview PLAN.json|SHOW.json LxA OUT.png\n";
    return 2;
}

// ---- `run`: the sheet and the stage operations ------------------------------------------------------

namespace {

struct SheetState {
    std::unique_ptr<AddScreenSheet> own;  // opened by `sheet open`
};

// Made at first use and kept to the end of the process, so it outlives a run's controller. That is
// why `sheet open` ties the sheet's end to the controller's.
SheetState& sheets() {
    static SheetState s;
    return s;
}

}  // namespace

// An empty function until something is assigned through the reference. When set, it is the first
// place openSheet looks.
std::function<AddScreenSheet*()>& hostedSheet() {
    static std::function<AddScreenSheet*()> f;
    return f;
}

// The sheet the verbs act on: the hosted one if there is one, otherwise the one from `sheet open`
// while it is visible. A sheet closed with a key still exists in `own` but counts as not open.
AddScreenSheet* openSheet() {
    if (hostedSheet())
        if (auto* s = hostedSheet()()) return s;
    auto& own = sheets().own;
    return own && own->isVisible() ? own.get() : nullptr;
}

// Takes only a complete JSON text, quotes included: `"Fondo"` gives Fondo, while the bare word is
// an error. On failure `out` is not touched.
std::optional<QString> jsonString(const QString& text, QString& out) {
    try {
        const Json j = Json::parse(text.toStdString());
        if (!j.is_string()) return QStringLiteral("atteso un testo JSON tra virgolette");
        out = QString::fromStdString(j.get<std::string>());
        return std::nullopt;
    } catch (const std::exception&) {
        return QStringLiteral("atteso un testo JSON tra virgolette");
    }
}

// Any key other than Return is sent as Escape, so the caller checks the word first. Events are run
// at the end, and the next verb finds the outcome of the key.
void sendKey(QWidget* to, const QString& key) {
    const int code = key == u"Return" ? Qt::Key_Return : Qt::Key_Escape;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
    QApplication::processEvents();
}

namespace {

std::optional<QString> stageVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QString what = args.section(QLatin1Char(' '), 0, 0);
    QString rest = args.section(QLatin1Char(' '), 1).trimmed();
    if (what == u"add") {
        // NAME PROJECTORS COMBINE OVERLAP, the name a word or a JSON text.
        QString name;
        if (rest.startsWith(QLatin1Char('"'))) {
            // Starts after the opening quote and goes on to the first one without a backslash
            // before it. In `"Fondo \"A\"" 2 stacked 0` the inner quotes are passed over. If no
            // closing quote is found, the whole text goes to the parser, which refuses it.
            qsizetype end = 1;
            while (end < rest.size() && (rest[end] != u'"' || rest[end - 1] == u'\\')) ++end;
            if (auto e = jsonString(rest.left(end + 1), name)) return e;
            // What follows the name, to be split into words like the rest of an unquoted command.
            rest = rest.mid(end + 1).trimmed();
        } else {
            name = rest.section(QLatin1Char(' '), 0, 0);
            rest = rest.section(QLatin1Char(' '), 1).trimmed();
        }
        const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // `Fondale 2 horizontal 10` leaves `2`, `horizontal` and `10`. An unquoted name with a
        // space leaves one word too many and ends here.
        if (parts.size() != 3) return QStringLiteral("«stage add» vuole NOME PROIETTORI MODO SOVRAPPOSIZIONE");
        bool okN = false, okO = false;
        const int n = parts[0].toInt(&okN);
        const double overlap = parts[2].toDouble(&okO);
        const auto combine = StageSetupPlan::combineFromText(parts[1]);
        if (!okN || n < 0 || n > 64) return QStringLiteral("«stage add»: i proiettori vanno da 0 a 64");
        if (!combine) return QStringLiteral("«stage add»: modo sconosciuto (horizontal, vertical o stacked)");
        if (!okO || !std::isfinite(overlap)) return QStringLiteral("«stage add»: sovrapposizione non valida");
        ctx.controller->addStageScreen(name, n, *combine, overlap);
        return std::nullopt;
    }
    if (what == u"apply") {
        Json j;
        if (auto e = readJson(rest, j)) return e;
        StageSetupPlan plan;
        if (auto e = readPlan(j, plan)) return e;
        auto built = plan.build();
        // Nothing has touched the controller before this point: a file with an error leaves the
        // show as it was.
        ctx.controller->applyStageSetup(built.layout, std::move(built.outputs));
        return std::nullopt;
    }
    return QStringLiteral("«stage» conosce add e apply");
}

// `open` makes a sheet; all the others act on the one openSheet finds. A control the sheet is not
// showing is refused, so a script can do only what a user could.
std::optional<QString> sheetVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QString what = args.section(QLatin1Char(' '), 0, 0);
    const QString rest = args.section(QLatin1Char(' '), 1).trimmed();
    if (what == u"open") {
        std::vector<QString> names;
        // The screen names as they are now. The sheet is given this list and not the later
        // changes.
        for (const auto& s : ctx.controller->engine().layout().screens) names.push_back(s.name);
        auto& own = sheets().own;
        // A second `open` starts afresh: the new sheet is made first, then the old one is
        // destroyed by the assignment.
        own = std::make_unique<AddScreenSheet>(*ctx.controller, names);
        QObject::connect(ctx.controller.get(), &QObject::destroyed, [] { sheets().own.reset(); });
        own->show();
        QApplication::processEvents();
        return std::nullopt;
    }
    AddScreenSheet* sheet = openSheet();
    if (!sheet) return QStringLiteral("il foglio «Aggiungi schermo» non è aperto");
    bool ok = false;
    if (what == u"name") {
        QString name;
        if (auto e = jsonString(rest, name)) return e;
        sheet->setName(name);
    } else if (what == u"pick") {
        // Must match a suggested name exactly; for other names there is `sheet name`.
        if (std::find(StageSetupPlan::suggestedNames().begin(), StageSetupPlan::suggestedNames().end(), rest) ==
            StageSetupPlan::suggestedNames().end())
            return QStringLiteral("«sheet pick» vuole uno dei nomi proposti");
        sheet->pickName(rest);
    } else if (what == u"projectors") {
        const int n = rest.toInt(&ok);
        if (!ok) return QStringLiteral("«sheet projectors» vuole un numero intero");
        // The range is not checked here. The number goes to the sheet as it is, and the dump shows
        // what the form holds afterwards.
        sheet->setProjectors(n);
    } else if (what == u"combine") {
        const auto combine = StageSetupPlan::combineFromText(rest);
        if (!combine) return QStringLiteral("«sheet combine» vuole horizontal, vertical o stacked");
        // Asked relative to the sheet, so the answer depends on the picker and what contains it,
        // not on the sheet being on a screen.
        if (!sheet->picker()->isVisibleTo(sheet)) return QStringLiteral("con un proiettore non si sceglie come sono messi");
        sheet->setCombine(*combine);
    } else if (what == u"overlap") {
        const int v = rest.toInt(&ok);
        if (!ok) return QStringLiteral("«sheet overlap» vuole un numero intero");
        if (!sheet->overlapSlider()->isVisibleTo(sheet)) return QStringLiteral("la sovrapposizione non è mostrata");
        // A slider brings a value beyond its range to the nearest end, so an excessive number is
        // no error.
        sheet->overlapSlider()->setValue(v);
    } else if (what == u"key") {
        if (rest != u"Return" && rest != u"Escape") return QStringLiteral("«sheet key» vuole Return o Escape");
        // Sent to the name field, where the focus of someone typing would be. If the field does
        // not use the key, Qt passes it up to the sheet.
        sendKey(sheet->nameField(), rest);
    } else {
        return QStringLiteral("«sheet» conosce open, name, pick, projectors, combine, overlap, key");
    }
    return std::nullopt;
}

Json sheetSection(probe::ScriptContext&) {
    AddScreenSheet* sheet = openSheet();
    if (!sheet) return nullptr;
    const auto& f = sheet->form();
    // The text counts only while the label is shown. A hidden label gives null in the dump,
    // whatever text it holds.
    const QString problem = sheet->problemLabel()->isVisibleTo(sheet) ? sheet->problemLabel()->text() : QString();
    // Texts and visibility come from the widgets, `projectors` and `combine` from the form, so the
    // dump shows both what is displayed and what is held.
    return {{"name", sheet->nameField()->text().toStdString()},
            {"projectors", f.canvas.projectors},
            {"icons", sheet->iconCount()},
            {"pickerShown", sheet->pickerRow()->isVisibleTo(sheet)},
            {"combine", StageSetupPlan::combineText(f.canvas.combine).toStdString()},
            {"overlapShown", sheet->overlapRow()->isVisibleTo(sheet)},
            {"overlapText", sheet->overlapLabel()->text().toStdString()},
            {"addEnabled", sheet->addButton()->isEnabled()},
            {"problem", problem.isEmpty() ? Json(nullptr) : Json(problem.toStdString())}};
}

Json outputsSection(probe::ScriptContext& ctx) {
    Json list = Json::array();
    for (const auto& o : ctx.controller->engine().outputs()) list.push_back(outputJson(o));
    return list;
}

// Evaluated before main. The chain stops at the first registration that returns false, and the
// ones after it are then not made.
const bool registered = probe::registerScriptVerb("stage", stageVerb) && probe::registerScriptVerb("sheet", sheetVerb) &&
                        probe::registerDumpSection("addScreenSheet", sheetSection) &&
                        probe::registerDumpSection("outputs", outputsSection);

}  // namespace

}  // namespace probe::stagesetup

static int runStageVerb(const QStringList& args) { return probe::stagesetup::runStage(args); }
ZEVOR_PROBE_VERB("stage", "build PLAN.json | preview PLAN.json|SHOW.json LxA OUT.png", runStageVerb);
