// The study window's edits as `run` verbs (`study locale|add|add-for-outputs|delete|select|place|type|card|gain|view`),
// the dump section `study`, and `zevor-probe study report SHOW`: each projector's figure lines.
#include "Script.h"
#include "Verb.h"

#include "study/StudyColors.h"
#include "study/StudyEditor.h"

#include <QFile>

#include <cmath>

using namespace zevor;
using namespace zevor::study;

namespace probe {
int runStudyReport(const QStringList& args);
// This and followInWindow are defined in verb_study_window.cpp, which declares studySelection from
// here in the same way; a parameter changed in one place has to be changed in the other, or the
// link fails.
std::optional<QString> studyWindowVerb(ScriptContext& ctx, const QStringList& words);
void followInWindow(ScriptContext& ctx, const std::optional<QUuid>& selection, const QString& view);
}

namespace {

// Lives in ctx.parts under "studyEditor" for the whole run, so successive `study` verbs work on
// one editor and one selection. `camera` holds the dump's English name, not the Italian word the
// script gives.
struct StudyPart {
    std::unique_ptr<StudyEditor> editor;
    QString camera = QStringLiteral("audience");
};

// With `make` true the result is never null and callers dereference it at once. With `make` false
// null means that no study verb has run yet, which the dump and studySelection have to tell apart
// from an empty study.
StudyPart* part(probe::ScriptContext& ctx, bool make) {
    auto it = ctx.parts.find("studyEditor");
    if (it == ctx.parts.end()) {
        if (!make) return nullptr;
        auto made = std::make_shared<StudyPart>();
        // The editor reads and writes the projection through these two callbacks. They hold the
        // raw controller pointer taken here, so that controller must outlive every use of the
        // editor.
        ShowController* controller = ctx.controller.get();
        made->editor = std::make_unique<StudyEditor>(
            [controller]() -> const ProjectionStudy& { return controller->projection(); },
            [controller](const ProjectionStudy& s) { controller->setProjection(s); });
        it = ctx.parts.emplace("studyEditor", made).first;
    }
    // The cast is unchecked: nothing but a StudyPart may be stored under this key.
    auto* p = static_cast<StudyPart*>(it->second.get());
    // The outputs, canvas and locale of this moment, as the window reads them at each redraw.
    p->editor->setOutputs(ctx.engine->outputs());
    p->editor->setCanvas(ctx.engine->layout().canvasWidth, ctx.engine->layout().canvasHeight);
    // A default-built QLocale is whatever QLocale::setDefault last set, so a locale changed
    // between two verbs is picked up here.
    p->editor->setLocale(QLocale());
    return p;
}

// Strips one matching pair only: `"12,5"` gives 12,5, while a lone quote or a mixed pair such as
// `"a»` comes back as it is, apart from the trimmed ends.
QString unquoted(QString s) {
    s = s.trimmed();
    if (s.size() >= 2 && ((s.front() == u'"' && s.back() == u'"') || (s.front() == u'«' && s.back() == u'»')))
        return s.mid(1, s.size() - 2);
    return s;
}

// Returns the error text, or nullopt with `id` filled in. Numbers count from 1: with three
// projectors «3» picks list[2], while «0», «4» and «x» are refused and leave `id` untouched.
std::optional<QString> projectorNumber(StudyEditor& e, const QString& text, QUuid& id) {
    bool ok = false;
    const int n = text.toInt(&ok);
    const auto& list = e.study().projectors;
    if (!ok || n < 1 || n > int(list.size()))
        return QStringLiteral("nessun proiettore «%1»: lo studio ne ha %2").arg(text).arg(list.size());
    id = list[size_t(n - 1)].id;
    return std::nullopt;
}

// Returns nullopt when the edit was made, otherwise the message for the script. Every branch
// checks its words before it calls an editing method. The part is created even for a verb that is
// then refused, so from there on the dump has its `study` section.
std::optional<QString> editorVerb(probe::ScriptContext& ctx, const QString& args) {
    StudyPart& p = *part(ctx, true);
    StudyEditor& e = *p.editor;
    QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("«study» vuole cosa fare");
    const QString what = words.takeFirst();
    QUuid id;
    if (what == u"add") {
        if (words.isEmpty()) {
            e.addProjector();
            return std::nullopt;
        }
        bool ok = false;
        const int n = words[0].toInt(&ok);
        if (!ok || n < 1 || n > int(e.outputs().size()))
            return QStringLiteral("nessuna uscita «%1»: lo show ne ha %2").arg(words[0]).arg(e.outputs().size());
        // A local copy, because addProjector takes a pointer: it stays valid for the whole call
        // even if the edit changes the editor's list of outputs.
        const OutputConfig o = e.outputs()[size_t(n - 1)];
        e.addProjector(&o);
        return std::nullopt;
    }
    if (what == u"locale") {
        // The same as the run's `locale NAME`: the user's locale for the number fields.
        if (words.size() != 1 || (words[0] != u"it_IT" && words[0] != u"en_US"))
            return QStringLiteral("«study locale» vuole it_IT oppure en_US");
        // The default must be set before the next line reads it back through QLocale(). It holds
        // for the whole process, so the study window also finds it when it compares its own
        // locale.
        QLocale::setDefault(QLocale(words[0]));
        e.setLocale(QLocale());
        return std::nullopt;
    }
    if (what == u"add-for-outputs") {
        e.addForOutputs();
        return std::nullopt;
    }
    if (what == u"delete" || what == u"select") {
        if (words.size() != 1) return QStringLiteral("«study %1» vuole il numero di un proiettore").arg(what);
        if (auto err = projectorNumber(e, words[0], id)) return err;
        if (what == u"delete")
            e.deleteProjector(id);
        else
            e.select(id);
        return std::nullopt;
    }
    if (what == u"place") {
        if (words.size() != 2 || (words[1] != u"front" && words[1] != u"height"))
            return QStringLiteral("«study place» vuole N front|height");
        if (auto err = projectorNumber(e, words[0], id)) return err;
        // Both methods answer false when they cannot place the projector, and that becomes an
        // error instead of a verb that silently did nothing.
        const bool placed = words[1] == u"front" ? e.placeFront(id) : e.placeAtHeight(id);
        if (!placed) return QStringLiteral("il proiettore %1 non ha un'uscita").arg(words[0]);
        return std::nullopt;
    }
    if (what == u"type") {
        if (words.size() < 2) return QStringLiteral("«study type» vuole CAMPO TESTO");
        const QString key = words.takeFirst();
        if (!stageFieldRange(key)) return QStringLiteral("campo del palco sconosciuto: «%1»").arg(key);
        e.typeStageField(key, unquoted(words.join(u' ')));  // not a number: left as it was
        return std::nullopt;
    }
    if (what == u"card") {
        // Three words at least mean that N, the field and one more are there, so none of the
        // takeFirst calls below can meet an empty list.
        if (words.size() < 3) return QStringLiteral("«study card» vuole N CAMPO TESTO o N preset TIPO \"VOCE\"");
        if (auto err = projectorNumber(e, words.takeFirst(), id)) return err;
        const QString field = words.takeFirst();
        if (field == u"preset") {
            const QString kind = words.takeFirst();
            const QString entry = unquoted(words.join(u' '));
            // Points into the preset list that the kind selects; null marks an unknown kind and is
            // refused before the loop.
            const std::vector<Preset>* list = kind == u"throw"        ? &throwPresets()
                                              : kind == u"lumen"      ? &lumenPresets()
                                              : kind == u"resolution" ? &resolutionPresets()
                                                                      : nullptr;
            if (!list) return QStringLiteral("«preset» vuole throw, lumen o resolution");
            for (const Preset& preset : *list)
                if (preset.label == entry) {
                    // Only a resolution uses both numbers of a preset; for the other kinds value2
                    // is ignored.
                    if (kind == u"throw") e.setThrowRatio(id, preset.value);
                    if (kind == u"lumen") e.setLumens(id, preset.value);
                    if (kind == u"resolution") e.setResolution(id, preset.value, preset.value2);
                    return std::nullopt;
                }
            return QStringLiteral("voce sconosciuta: «%1»").arg(entry);
        }
        // The words were split on spaces with empty parts dropped, so joining them leaves single
        // spaces: `"Sala  A"` arrives as `Sala A`, even inside quotes.
        const QString text = unquoted(words.join(u' '));
        if (field == u"name") {
            e.setName(id, text);
            return std::nullopt;
        }
        if (!cardFieldRange(field)) return QStringLiteral("campo del proiettore sconosciuto: «%1»").arg(field);
        e.typeCardField(id, field, text);
        return std::nullopt;
    }
    if (what == u"gain") {
        // Matched letter for letter against the labels of this moment, the same ones the dump
        // lists under `gainChoices`.
        const QString entry = unquoted(words.join(u' '));
        for (const GainChoice& c : e.gainChoices())
            if (c.label == entry) {
                e.setGain(c.value);
                return std::nullopt;
            }
        return QStringLiteral("voce sconosciuta: «%1»").arg(entry);
    }
    if (what == u"view") {
        static const QStringList views{"pubblico", "alto", "lato", "proiettore"};
        if (words.size() != 1 || !views.contains(words[0]))
            return QStringLiteral("«study view» vuole pubblico, alto, lato o proiettore");
        if (words[0] == u"proiettore" && !e.selectionIsProjector())
            return QStringLiteral("«Dal proiettore» c'è solo con un proiettore scelto");
        // Parallel to `views`: the index found there picks the name here, so «alto», at index 1,
        // becomes "top". A view added to one list needs its entry at the same place in the other.
        static const QStringList names{"audience", "top", "side", "projector"};
        p.camera = names[views.indexOf(words[0])];
        return std::nullopt;
    }
    return QStringLiteral("«study» non conosce «%1»").arg(what);
}

std::optional<QString> studyVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) == u"window") {
        // Makes the editor even if no edit came before, so a run that only opens the window also
        // dumps its `study` section.
        part(ctx, true);
        return probe::studyWindowVerb(ctx, words.mid(1));
    }
    auto error = editorVerb(ctx, args);
    if (!error) {
        // Only `study view` passes a word on; after any other verb the empty string tells
        // followInWindow to leave the window's view alone. The selection is passed every time,
        // since adding or deleting may have changed it. After an error the window is not touched.
        const QString view = words.value(0) == u"view" ? words.value(1) : QString();
        probe::followInWindow(ctx, part(ctx, true)->editor->selection(), view);
    }
    return error;
}

// Null stands for every tone without a colour of its own, and linesJson writes it as a JSON null.
const char* toneName(FigureLine::Tone t) {
    return t == FigureLine::Tone::orange ? "orange" : t == FigureLine::Tone::green ? "green" : nullptr;
}

Json linesJson(const std::vector<FigureLine>& lines) {
    Json list = Json::array();
    for (const auto& l : lines) {
        const char* tone = toneName(l.tone);
        list.push_back({{"symbol", l.symbol.toStdString()},
                        {"color", tone ? Json(tone) : Json(nullptr)},
                        {"text", l.text.toStdString()}});
    }
    return list;
}

// Serves both the dump's `cards` and `study report`, so a change of shape here reaches both
// outputs.
Json reportJson(const StudyEditor& e) {
    Json list = Json::array();
    for (const auto& p : e.study().projectors)
        list.push_back({{"name", p.name.toStdString()},
                        {"dot", StudyColors::color(p.colorIndex).name(QColor::HexRgb).toUpper().toStdString()},
                        {"lines", linesJson(e.lines(p))}});
    return list;
}

Json dumpStudy(probe::ScriptContext& ctx) {
    if (!part(ctx, false)) return Json(Json::value_t::discarded);  // a run without study verbs dumps as before
    StudyPart& p = *part(ctx, false);
    const StudyEditor& e = *p.editor;
    Json j = Json::object();
    j["projection"] = e.study().toJson();
    Json selection = nullptr;
    const auto& list = e.study().projectors;
    // The dump gives the number a script would type, not the id: the second projector is 2. It
    // stays null when nothing is selected or the selected id is not a projector of the list.
    for (size_t i = 0; i < list.size(); ++i)
        if (e.selection() == list[i].id) selection = int(i + 1);
    j["selection"] = selection;
    Json free = Json::array();
    for (const auto& o : e.outputsWithoutProjector()) free.push_back(o.name.toStdString());
    j["outputsWithoutProjector"] = free;
    Json gains = Json::array();
    for (const auto& c : e.gainChoices()) gains.push_back(c.label.toStdString());
    j["gainChoices"] = gains;
    j["heightText"] = e.heightText().toStdString();
    j["camera"] = p.camera.toStdString();
    j["cards"] = reportJson(e);
    return j;
}

// Evaluated while the program loads, which is what makes the verb and the section known before any
// script runs. Because of the &&, the section is registered only if the verb was.
const bool registered =
    probe::registerScriptVerb("study", studyVerb) && probe::registerDumpSection("study", dumpStudy);

}  // namespace

namespace probe {

std::optional<QUuid> studySelection(ScriptContext& ctx) {
    StudyPart* p = part(ctx, false);
    return p ? p->editor->selection() : std::nullopt;
}

// zevor-probe study report SHOW [--locale it_IT|en_US] [--script FILE]
int runStudyReport(const QStringList& args) {
    QString show, script, locale;
    for (int i = 0; i < args.size(); ++i) {
        // An option that comes last, without its value, fails this test and ends in the usage
        // error, as does a second show name.
        if ((args[i] == u"--locale" || args[i] == u"--script") && i + 1 < args.size()) {
            (args[i] == u"--locale" ? locale : script) = args[i + 1];
            ++i;
        } else if (show.isEmpty() && !args[i].startsWith(u"--")) {
            show = args[i];
        } else {
            err() << "argomento non riconosciuto: «" << args[i] << "»\n"
                  << "uso: zevor-probe study report SHOW [--locale it_IT|en_US] [--script FILE]\n";
            return 2;
        }
    }
    if (show.isEmpty()) {
        err() << "manca lo show\nuso: zevor-probe study report SHOW [--locale it_IT|en_US] [--script FILE]\n";
        return 2;
    }
    if (!locale.isEmpty()) {
        if (locale != u"it_IT" && locale != u"en_US") {
            err() << "«--locale» vuole it_IT oppure en_US\n";
            return 2;
        }
        // Set before the context starts, so the show is opened and the figures written in this
        // locale, unless the script changes it.
        QLocale::setDefault(QLocale(locale));
    }
    ScriptContext context;
    context.start();
    if (auto e = openAndRun(context, show, script)) {
        err() << *e << "\n";
        return 1;
    }
    // `true`, because a script without study verbs, or no script at all, has not made the editor
    // yet.
    out() << QString::fromStdString(reportJson(*part(context, true)->editor).dump()) << "\n";
    return 0;
}

}  // namespace probe
