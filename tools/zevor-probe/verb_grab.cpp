// zevor-probe grab VIEW SHOW [--script FILE] [--size WxH] [--cue NUMBER] [--fields] --png FILE: builds
// one view of the application for the show (after the optional script, run on
// virtual time) and writes what it draws as a PNG; prints the PNG's path and
// one line per item the view shows.
#include "GrabViews.h"
#include "ProbeUi.h"
#include "Script.h"
#include "Verb.h"
#include "probe_remote.h"
#include "probe_scan.h"

#include "platform/WorkRunner.h"
#include "playback/PlaybackEngine.h"
#include "programming/CueListView.h"
#include "programming/GridPlayback.h"
#include "programming/InputGrid.h"
#include "programming/InspectorView.h"
#include "programming/LayerEditor.h"
#include "programming/StillThumbnails.h"

#include "automation/ScheduleRunner.h"
#include "automation/views/ScheduleView.h"
#include "automation/views/TimelineEditorView.h"
#include <QLabel>
namespace probe {
// These declarations are repeated by hand in this file, so a change to the parameters of one of
// these functions must be copied here too, or the program no longer links.
zevor::ScheduleRunner* scheduleRunnerOf(ScriptContext& ctx);
zevor::ShowAutomation* timelineRunnerOf(ScriptContext& ctx);
zevor::TimecodeReceiver* timecodeReceiverOf(ScriptContext& ctx);
int grabProjection(ScriptContext& ctx, const QSize& size, const QString& png);
}

#include "audio/AudioTexts.h"
#include "audio/views/AudioTempoView.h"
#include "audio/views/MixerViews.h"
#include "shell/HeaderBar.h"
#include "probe_modulation.h"
#include <QLabel>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <memory>

namespace {

// The text stops after "viste: " on purpose: runGrab appends the joined names from knownViews(),
// so the list of views is kept in one place.
constexpr const char* kUsage =
    "uso: zevor-probe grab VISTA SHOW [--script FILE] [--size LxA] [--cue NUMERO] [--fields] [--remote FILE] --png FILE (VISTA: "
    "una delle viste qui sotto; SHOW: un file di show, oppure new per uno show vuoto)\nviste: ";

// The views this verb draws, in the order the usage lists them.
const QStringList& knownViews() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // sound. A name added here also needs its own branch in runGrab: without one it passes the
    // check and falls through to the last else, which builds the cue inspector.
    static const QStringList views = {QStringLiteral("grid"), QStringLiteral("list"), QStringLiteral("inspector"),
                                      QStringLiteral("layer-editor"),
                                      QStringLiteral("schedule"), QStringLiteral("timeline-editor"),
                                      QStringLiteral("audio-tempo"), QStringLiteral("mixer"),
                                      QStringLiteral("settings-remote"), QStringLiteral("board"),
                                      QStringLiteral("scan"), QStringLiteral("projection")};
    return views;
}

// Lets queued rebuilds, layouts and deferred deletions run.
void settle() {
    // One pass is not enough, because handling an event may post others. The fixed count of four
    // also guarantees an end when a view keeps posting work. Deferred deletions are sent by hand
    // because processEvents() can leave them waiting when no event loop is running.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Returns 2 for a wrong command line, 1 when the show, script, cue or PNG fails, and 0 once the
// picture is written. The options are checked before a context is started, so a usage error never
// opens the show. Views handed to other functions return those functions' own codes.
int runGrab(const QStringList& all) {
    QStringList args = all;
    QString script, png, cueNumber, remoteSettings;
    QSize size(1400, 900);
    bool fields = false;
    bool sized = false;
    // The loop header has no increment, because removing an option moves the next argument into
    // position i. With "grid new --png a.png", i reaches 2, both option words go, and the two
    // positional arguments remain.
    for (int i = 0; i < args.size();) {
        // A reference into the list, so it must not be read after args.remove(); the option's
        // value is copied for the same reason.
        const QString& a = args[i];
        if (a == QLatin1String("--fields")) {
            fields = true;
            args.remove(i);
            continue;
        }
        // An option that ends the line without a value fails this test and stays in the list,
        // where the later count of two positional arguments normally turns it into a usage error.
        if ((a == QLatin1String("--script") || a == QLatin1String("--png") || a == QLatin1String("--size") ||
             a == QLatin1String("--cue") || a == QLatin1String("--remote")) &&
            i + 1 < args.size()) {
            const QString value = args[i + 1];
            if (a == QLatin1String("--script")) script = value;
            else if (a == QLatin1String("--cue")) cueNumber = value;
            else if (a == QLatin1String("--png")) png = value;
            else if (a == QLatin1String("--remote")) remoteSettings = value;
            else {
                sized = true;
                // Two to five digits on each side of a lower-case x: "640x480" passes, while
                // "9x100" and "640X480" do not. Five digits always fit an int, so the conversions
                // below cannot overflow.
                const auto m = QRegularExpression(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$")).match(value);
                if (!m.hasMatch()) {
                    probe::err() << "dimensione non valida: " << value << " (atteso LxA, per esempio 1400x900)\n";
                    return 2;
                }
                size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
                // Exactly 8000 is still accepted on either side. The pattern alone would let
                // through 99999x99999, far too large a picture to hold in memory.
                if (size.width() > 8000 || size.height() > 8000) {
                    probe::err() << "dimensione troppo grande: " << value << "\n";
                    return 2;
                }
            }
            args.remove(i, 2);
            continue;
        }
        ++i;
    }
    // Whatever the loop did not recognise still counts as positional, so a mistyped option usually
    // ends here with the usage text.
    if (args.size() != 2 || png.isEmpty()) {
        probe::err() << kUsage << knownViews().join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    const QString view = args[0];
    const bool layerEditor = view == QLatin1String("layer-editor");
    // Views can also come from the grabViews() table, and a name found in either place is
    // accepted. The table is tried after "projection" but before the branches below, so an entry
    // there wins over a view of the same name built in this function.
    const auto extra = probe::grabViews().find(view);
    if (!knownViews().contains(view) && extra == probe::grabViews().end()) {
        probe::err() << "vista sconosciuta: " << view << " (viste: " << knownViews().join(QStringLiteral(", ")) << ")\n";
        return 2;
    }
    // An empty number counts as no --cue at all, here and in the checks below.
    if (!cueNumber.isEmpty() && view != QLatin1String("inspector") && view != QLatin1String("timeline-editor") &&
        !layerEditor) {
        probe::err() << "--cue vale solo per le viste inspector, layer-editor e timeline-editor\n";
        return 2;
    }
    // The inspector and the layer editor fall back on the controller's selection when no number is
    // given. The timeline editor has no such fallback, so the number is required before any show
    // is opened.
    if (cueNumber.isEmpty() && view == QLatin1String("timeline-editor")) {
        probe::err() << "la vista timeline-editor vuole --cue NUMERO\n";
        return 2;
    }
    if (fields && view != QLatin1String("inspector")) {
        probe::err() << "--fields vale solo per la vista inspector\n";
        return 2;
    }
    if (!remoteSettings.isEmpty() && view != QLatin1String("settings-remote")) {
        probe::err() << "--remote vale solo per la vista settings-remote\n";
        return 2;
    }
    // Declared ahead of every view built in this function, so it is destroyed after them; they are
    // built on its controller, scheduler and settings.
    probe::ScriptContext context;
    context.start();
    // The word "new" skips the loading and keeps the context as start() left it. A show file
    // really called new has to be given with a folder, as in ./new.
    if (args[1] != QLatin1String("new")) {
        if (auto error = probe::openShow(context, args[1])) {
            probe::err() << *error << "\n";
            return 1;
        }
    }
    // Runs after the show is open, so the script acts on the loaded cues. A script that fails ends
    // the verb before anything is drawn, and no PNG is written.
    if (!script.isEmpty()) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly)) {
            probe::err() << "Impossibile leggere lo script \"" << script << "\": " << file.errorString() << "\n";
            return 1;
        }
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        // What the script prints goes into a string that is dropped, so standard output carries
        // just the PNG path and the view's lines. Its error arrives separately and is reported.
        QString scriptOut, error;
        QTextStream discard(&scriptOut);
        if (probe::runScript(context, in, discard, error) != 0) {
            probe::err() << error << "\n";
            return 1;
        }
    }
    // Some views have a default size of their own, which is why "sized" is kept apart from "size":
    // with no --size the projection is 1400x860 and not the general 1400x900.
    if (view == QLatin1String("projection")) return probe::grabProjection(context, sized ? size : QSize(1400, 860), png);
    // Without --size the function gets nullopt instead of 1400x900, so it can tell a requested
    // size from a default one.
    if (extra != probe::grabViews().end()) return extra->second(context, sized ? std::optional<QSize>(size) : std::nullopt, png);
    if (view == QLatin1String("settings-remote"))
        return probe::grabRemotePane(context, sized ? size : QSize(960, 680), png, remoteSettings);
    if (view == QLatin1String("scan")) return probe::grabScanWindow(context, png, sized ? std::optional(size) : std::nullopt);
    if (view == QLatin1String("board")) {
        // The console as the script left it (opened here when the script did not).
        QWidget* console = probe::openWindow(context, QStringLiteral("board"));
        // Resized only on request, so that a size the script gave the window is kept.
        if (sized) console->resize(size);
        settle();
        // The format is named outright, so the file is a PNG whatever its extension.
        if (!console->grab().toImage().save(png, "PNG")) {
            probe::err() << "Impossibile scrivere \"" << png << "\"\n";
            return 1;
        }
        probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
        for (const QString& line : probe::windowControlLines(console)) probe::out() << line << "\n";
        return 0;
    }
    if (view == QLatin1String("schedule")) {
        zevor::ScheduleView schedule(*context.controller, probe::scheduleRunnerOf(context));
        // Must be set before show(): the widget then becomes visible to Qt and gets its layout,
        // yet no window appears on the desktop. The other views built here rely on the same order
        // of attribute, size, show and settle().
        schedule.setAttribute(Qt::WA_DontShowOnScreen);
        schedule.resize(size);
        schedule.show();
        settle();
        if (!schedule.grab().toImage().save(png, "PNG")) {
            probe::err() << "Impossibile scrivere \"" << png << "\"\n";
            return 1;
        }
        probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
        // Hidden labels and labels without an object name are left out; the name is what
        // identifies each printed line.
        for (auto* label : schedule.findChildren<QLabel*>())
            if (label->isVisible() && !label->objectName().isEmpty())
                probe::out() << label->objectName() << ": " << label->text() << "\n";
        return 0;
    }
    if (view == QLatin1String("timeline-editor")) {
        // An unknown number and a cue of another kind end in the same message, because neither can
        // be opened in this editor.
        const auto at = context.controller->index(cueNumber);
        if (!at || context.controller->cues()[*at].kind != zevor::CueKind::timeline) {
            probe::err() << "nessun cue timeline con il numero " << cueNumber << "\n";
            return 1;
        }
        zevor::TimelineEditorView::Services s;
        s.automation = probe::timelineRunnerOf(context);
        s.timecode = probe::timecodeReceiverOf(context);
        s.scheduler = &context.scheduler();
        zevor::TimelineEditorView editor(*context.controller, context.controller->cues()[*at].id, s);
        editor.setAttribute(Qt::WA_DontShowOnScreen);
        editor.resize(size);
        editor.show();
        settle();
        // Nothing here runs queued work between this refresh, the picture and describe(), so the
        // PNG and the printed lines show the same state.
        editor.refresh();
        if (!editor.grab().toImage().save(png, "PNG")) {
            probe::err() << "Impossibile scrivere \"" << png << "\"\n";
            return 1;
        }
        probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
        for (const auto& line : editor.describe()) probe::out() << line << "\n";
        return 0;
    }
    if (view == QLatin1String("audio-tempo")) {
        zevor::AudioTempoView audio(*probe::modulationEngineOf(context), nullptr, context.scheduler());
        audio.setAttribute(Qt::WA_DontShowOnScreen);
        audio.resize(size);
        audio.show();
        settle();
        if (!audio.grab().toImage().save(png, "PNG")) {
            probe::err() << "Impossibile scrivere \"" << png << "\"\n";
            return 1;
        }
        probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
        probe::out() << "tempo: " << audio.bpmLabel()->text() << "\n"
                     << "sensibilità: " << audio.gainLabel()->text() << "\n";
        // The names count from 1 and the labels from 0: at i = 0 the text of macro(1) is printed
        // beside macroLabel(0).
        for (int i = 0; i < 4; ++i)
            probe::out() << zevor::audioTexts::macro(i + 1) << ": " << audio.macroLabel(i)->text() << "\n";
        // isVisibleTo() asks whether the label itself was hidden inside the view, whatever the
        // state of the view's own window.
        if (audio.problemLabel()->isVisibleTo(&audio)) probe::out() << "problema: " << audio.problemLabel()->text() << "\n";
        return 0;
    }
    if (view == QLatin1String("mixer")) {
        // The docked panel: the channels and the master (no live audio sources in a run).
        zevor::MixerPanel mixer(*context.controller, context.settings, {}, {});
        mixer.setAttribute(Qt::WA_DontShowOnScreen);
        // resize() is clamped to a widget's minimum and maximum, so both height limits are lifted
        // first; otherwise the panel could keep its docked height whatever size was asked for.
        mixer.setMinimumHeight(0);
        mixer.setMaximumHeight(QWIDGETSIZE_MAX);
        mixer.resize(size);
        mixer.show();
        settle();
        if (!mixer.grab().toImage().save(png, "PNG")) {
            probe::err() << "Impossibile scrivere \"" << png << "\"\n";
            return 1;
        }
        probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
        probe::out() << mixer.header()->title() << "\n";
        // With no strips this single line stands in for the list; the master line follows in
        // either case.
        if (mixer.channels()->strips().empty()) probe::out() << "nessun canale\n";
        for (auto* strip : mixer.channels()->strips())
            probe::out() << strip->titleLabel()->toolTip() << " · " << strip->subtitleLabel()->text() << " · "
                         << strip->levelLabel()->text() << (strip->lit() ? " · in onda" : "") << "\n";
        probe::out() << "MASTER · " << mixer.master()->strip()->percentLabel()->text()
                     << (mixer.master()->strip()->lit() ? " · in onda" : "") << "\n";
        return 0;
    }
    // The grid, list, inspector and layer editor share the rest of the function. Without an engine
    // "playback" stays empty, and the views that take it receive a null pointer.
    zevor::PlaybackEngine* engine = context.playback;
    std::unique_ptr<zevor::GridPlayback> playback;
    if (engine) playback = std::make_unique<zevor::EngineGridPlayback>(*engine, &context.time.wall());
    // The order of these locals matters. Destruction runs backwards, so the widget in "owner" goes
    // first, then the thumbnails, the runner they point to, and last the playback adapter.
    zevor::InlineRunner inline_;
    zevor::StillThumbnails thumbnails(&inline_);
    QWidget* shown = nullptr;
    QStringList lines;
    std::unique_ptr<QWidget> owner;
    std::function<QStringList()> describe;
    if (view == QLatin1String("grid")) {
        auto grid = std::make_unique<zevor::InputGrid>(*context.controller, playback.get(), &thumbnails,
                                                        &context.scheduler());
        // The raw pointer is taken before the unique_ptr moves into "owner". The move changes the
        // owner and not the object's address, so the closure stays valid while "owner" lives.
        auto* g = grid.get();
        describe = [g] {
            g->flush();
            return g->describe();
        };
        owner = std::move(grid);
    } else if (view == QLatin1String("list")) {
        auto list = std::make_unique<zevor::CueListView>(*context.controller, playback.get());
        auto* l = list.get();
        describe = [l] { return l->describe(); };
        owner = std::move(list);
    } else {
        // The selected cue is the default; a --cue number replaces it, and a number that is not in
        // the show is an error and does not fall back on the selection.
        std::optional<QUuid> id = context.controller->selection();
        if (!cueNumber.isEmpty()) {
            const auto at = context.controller->index(cueNumber);
            if (!at) {
                probe::err() << "nessun cue con il numero " << cueNumber << "\n";
                return 1;
            }
            id = context.controller->cues()[*at].id;
        }
        // Covers both an empty selection and an id that no longer belongs to a cue of the show,
        // before the id reaches an editor.
        if (!id || !context.controller->findCue(*id)) {
            probe::err() << "nessun cue in standby: indica --cue NUMERO\n";
            return 1;
        }
        if (layerEditor) {
            auto editor = std::make_unique<zevor::LayerEditor>(*context.controller, *id, &thumbnails);
            auto* e = editor.get();
            describe = [e] { return e->describe(); };
            owner = std::move(editor);
        } else {
            auto form = std::make_unique<zevor::CueInspector>(*context.controller, *id, playback.get(),
                                                              context.controller->services().settings);
            auto* f = form.get();
            describe = [f, fields] { return fields ? f->describeFields() : f->describe(); };
            owner = std::move(form);
        }
    }
    shown = owner.get();
    shown->setAttribute(Qt::WA_DontShowOnScreen);
    shown->resize(size);
    shown->show();
    settle();
    // Describing can change the widget, since the grid's closure flushes first. The second
    // settle() lets the work this queues finish, so the picture matches the lines.
    lines = describe();
    settle();
    const QImage picture = shown->grab().toImage();
    if (!picture.save(png, "PNG")) {
        probe::err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    // The lines were gathered before the picture but are printed only now, so a failed save leaves
    // nothing on standard output.
    probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
    for (const auto& line : lines) probe::out() << line << "\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("grab", "VIEW SHOW [--script FILE] [--size WxH] [--cue NUMBER] --png FILE", runGrab);
