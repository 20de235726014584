// zevor-probe grab VIEW SHOW [--script FILE] [--size WxH] [--cue NUMBER] --png FILE: builds
// one view of the application for the show (after the optional script, run on
// virtual time) and writes what it draws as a PNG; prints the PNG's path and
// one line per item the view shows.
#include "Script.h"
#include "Verb.h"

#ifdef ZEVOR_HAVE_programming
#include "platform/WorkRunner.h"
#include "playback/PlaybackEngine.h"
#include "programming/CueListView.h"
#include "programming/GridPlayback.h"
#include "programming/InputGrid.h"
#include "programming/InspectorView.h"
#include "programming/LayerEditor.h"
#include "programming/StillThumbnails.h"
#endif

#ifdef ZEVOR_HAVE_automation_views
#include "automation/ScheduleRunner.h"
#include "automation/views/ScheduleView.h"
#include <QLabel>
namespace probe {
zevor::ScheduleRunner* scheduleRunnerOf(ScriptContext& ctx);
}
#endif

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <memory>

namespace {

constexpr const char* kUsage =
    "uso: zevor-probe grab VISTA SHOW [--script FILE] [--size LxA] [--cue NUMERO] --png FILE (VISTA: grid, list, "
    "inspector o layer-editor; SHOW: un file di show, oppure new per uno show vuoto)\n";

// Lets queued rebuilds, layouts and deferred deletions run.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int runGrab(const QStringList& all) {
    QStringList args = all;
    QString script, png, cueNumber;
    QSize size(1400, 900);
    for (int i = 0; i < args.size();) {
        const QString& a = args[i];
        if ((a == QLatin1String("--script") || a == QLatin1String("--png") || a == QLatin1String("--size") ||
             a == QLatin1String("--cue")) &&
            i + 1 < args.size()) {
            const QString value = args[i + 1];
            if (a == QLatin1String("--script")) script = value;
            else if (a == QLatin1String("--cue")) cueNumber = value;
            else if (a == QLatin1String("--png")) png = value;
            else {
                const auto m = QRegularExpression(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$")).match(value);
                if (!m.hasMatch()) {
                    probe::err() << "dimensione non valida: " << value << " (atteso LxA, per esempio 1400x900)\n";
                    return 2;
                }
                size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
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
    if (args.size() != 2 || png.isEmpty()) {
        probe::err() << kUsage;
        return 2;
    }
    const QString view = args[0];
    const bool layerEditor = view == QLatin1String("layer-editor");
    if (view != QLatin1String("grid") && view != QLatin1String("list") && view != QLatin1String("inspector") &&
        view != QLatin1String("schedule") && !layerEditor) {
        probe::err() << "vista sconosciuta: " << view << " (viste: grid, list, inspector, layer-editor, schedule)\n";
        return 2;
    }
    if (!cueNumber.isEmpty() && view != QLatin1String("inspector") && !layerEditor) {
        probe::err() << "--cue vale solo per le viste inspector e layer-editor\n";
        return 2;
    }
#ifndef ZEVOR_HAVE_programming
    probe::err() << "vista non disponibile in questa build: " << view << "\n";
    return 1;
#else
    probe::ScriptContext context;
    context.start();
    if (args[1] != QLatin1String("new")) {
        if (auto error = probe::openShow(context, args[1])) {
            probe::err() << *error << "\n";
            return 1;
        }
    }
    if (!script.isEmpty()) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly)) {
            probe::err() << "Impossibile leggere lo script \"" << script << "\": " << file.errorString() << "\n";
            return 1;
        }
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        QString scriptOut, error;
        QTextStream discard(&scriptOut);
        if (probe::runScript(context, in, discard, error) != 0) {
            probe::err() << error << "\n";
            return 1;
        }
    }
#ifdef ZEVOR_HAVE_automation_views
    if (view == QLatin1String("schedule")) {
        zevor::ScheduleView schedule(*context.controller, probe::scheduleRunnerOf(context));
        schedule.setAttribute(Qt::WA_DontShowOnScreen);
        schedule.resize(size);
        schedule.show();
        settle();
        if (!schedule.grab().toImage().save(png, "PNG")) {
            probe::err() << "Impossibile scrivere \"" << png << "\"\n";
            return 1;
        }
        probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
        for (auto* label : schedule.findChildren<QLabel*>())
            if (label->isVisible() && !label->objectName().isEmpty())
                probe::out() << label->objectName() << ": " << label->text() << "\n";
        return 0;
    }
#endif
    zevor::PlaybackEngine* engine = context.playback;
    std::unique_ptr<zevor::GridPlayback> playback;
    if (engine) playback = std::make_unique<zevor::EngineGridPlayback>(*engine, &context.time.wall());
    zevor::InlineRunner inline_;
    zevor::StillThumbnails thumbnails(&inline_);
    QWidget* shown = nullptr;
    QStringList lines;
    std::unique_ptr<QWidget> owner;
    std::function<QStringList()> describe;
    if (view == QLatin1String("grid")) {
        auto grid = std::make_unique<zevor::InputGrid>(*context.controller, playback.get(), &thumbnails,
                                                        &context.scheduler());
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
        std::optional<QUuid> id = context.controller->selection();
        if (!cueNumber.isEmpty()) {
            const auto at = context.controller->index(cueNumber);
            if (!at) {
                probe::err() << "nessun cue con il numero " << cueNumber << "\n";
                return 1;
            }
            id = context.controller->cues()[*at].id;
        }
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
            describe = [f] { return f->describe(); };
            owner = std::move(form);
        }
    }
    shown = owner.get();
    shown->setAttribute(Qt::WA_DontShowOnScreen);
    shown->resize(size);
    shown->show();
    settle();
    lines = describe();
    settle();
    const QImage picture = shown->grab().toImage();
    if (!picture.save(png, "PNG")) {
        probe::err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
    for (const auto& line : lines) probe::out() << line << "\n";
    return 0;
#endif
}

}  // namespace

ZEVOR_PROBE_VERB("grab", "VIEW SHOW [--script FILE] [--size WxH] [--cue NUMBER] --png FILE", runGrab);
