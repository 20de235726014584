// `tutorial shots FOLDER`: the tutorial's pictures of the windows that exist, drawn from the
// application's own windows at one fixed size on a demo show, and where the named controls sit.
#include "Script.h"
#include "Verb.h"

#include "app/MainWindow.h"
#include "app/ShellContext.h"
#include "app/TBar.h"
#include "app/WindowRegistry.h"
#include "audio/ModulationEngine.h"
#include "audio/views/AudioTempoView.h"
#include "automation/views/ScheduleView.h"
#include "mapping/views/MappingEditorWindow.h"
#include "media/library/MediaLibrary.h"
#include "media/views/LibraryView.h"
#include "media/views/ThumbnailCache.h"
#include "guide/Tutorial.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "layout/setup/views/StageSetupWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPixmap>

namespace {

constexpr QSize kMainSize(1440, 900);

void settle(probe::ScriptContext& ctx) {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        ctx.time.runPending();
    }
}

bool save(QWidget* w, const QString& folder, const QString& name) {
    const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(folder).filePath(QStringLiteral("tutorial-") + name + QStringLiteral(".jpg"));
    if (!picture.save(path, "JPG", 88)) return false;
    probe::out() << path << ' ' << picture.width() << 'x' << picture.height() << '\n';
    return true;
}

// A control's place in its window's picture, in fractions.
QRectF fraction(QWidget* window, QWidget* control) {
    const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
    return {double(r.x()) / window->width(), double(r.y()) / window->height(), double(r.width()) / window->width(),
            double(r.height()) / window->height()};
}

void printPlace(const char* key, QWidget* window, QWidget* control) {
    if (!control) {
        probe::out() << "comando mancante: " << key << '\n';
        return;
    }
    const QRectF f = fraction(window, control);
    probe::out() << "controllo " << key << ' ' << QString::number(f.x(), 'f', 3) << ',' << QString::number(f.y(), 'f', 3)
                 << ',' << QString::number(f.width(), 'f', 3) << ',' << QString::number(f.height(), 'f', 3) << '\n';
}

// Every shown control with an object name, for placing the highlights.
void printNamed(QWidget* window, const char* picture) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisible() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QRectF f = fraction(window, w);
        probe::out() << "nome " << picture << ' ' << w->objectName() << ' ' << QString::number(f.x(), 'f', 3) << ','
                     << QString::number(f.y(), 'f', 3) << ',' << QString::number(f.width(), 'f', 3) << ','
                     << QString::number(f.height(), 'f', 3) << '\n';
    }
}

}  // namespace

static int runTutorialShots(const QStringList& args) {
    const bool all = args.size() == 3 && args[2] == QLatin1String("--names");
    if ((args.size() != 2 && !all) || args[0] != QLatin1String("shots")) {
        probe::err() << "uso: zevor-probe tutorial-shots shots CARTELLA [--names]\n";
        return 2;
    }
    const QString folder = args[1];
    if (!QDir().mkpath(folder)) {
        probe::err() << "impossibile creare la cartella " << folder << '\n';
        return 1;
    }
    // The application's own look.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) zevor::Theme::apply(*app);
    probe::ScriptContext ctx;
    ctx.start();
    zevor::ShowController& c = *ctx.controller;
    // The demo show: a few cues of every kind the pictures talk about.
    c.setWorkMode(zevor::WorkMode::program);
    c.addGenerator(zevor::GeneratorStyle::bars);
    c.addGenerator(zevor::GeneratorStyle::gradient);
    c.addText();
    c.addEmptySlot();
    c.addBlackout();
    settle(ctx);

    zevor::WindowRegistry windows;
    zevor::ShellContext shell;
    shell.controller = &c;
    shell.windows = &windows;
    shell.settings = &ctx.settings;
    shell.scheduler = &ctx.time;
    shell.clock = &ctx.time;
    shell.tapTempo = [] {};
    shell.openSettings = [] {};
    bool ok = true;
    {
        zevor::MainWindow main(shell);
        main.resize(kMainSize);
        main.show();
        settle(ctx);
        main.resize(kMainSize);
        settle(ctx);
        ok &= save(&main, folder, QStringLiteral("main"));
        printPlace("first-show|Le tre modalità", &main, main.findChild<QWidget*>(QStringLiteral("modeSwitcher")));
        printPlace("control|La T-bar", &main, static_cast<QWidget*>(main.tbar()));
        printPlace("grid|Accendi Play in griglia", &main, static_cast<QWidget*>(main.gridPlaySwitch()));
        printPlace("midi|MIDI Learn", &main, static_cast<QWidget*>(main.midiLearnButton()));
        if (all) printNamed(&main, "main");
        c.setWorkMode(zevor::WorkMode::prepare);
        settle(ctx);
        ok &= save(&main, folder, QStringLiteral("prepara"));
        if (all) printNamed(&main, "prepara");
    }
    {
        zevor::StageSetupWindow stage(c, &ctx.settings, [] {});
        stage.resize(1100, 760);
        stage.show();
        settle(ctx);
        ok &= save(&stage, folder, QStringLiteral("palco"));
    }
    {
        zevor::ScheduleView schedule(c, nullptr);
        schedule.resize(900, 640);
        schedule.show();
        settle(ctx);
        ok &= save(&schedule, folder, QStringLiteral("programmazione"));
    }
    {
        zevor::MappingEditorWindow::Services s;
        s.settings = &ctx.settings;
        s.stage.clock = &ctx.time;
        s.livePicture = false;
        zevor::MappingEditorWindow mapping(c, std::move(s));
        mapping.resize(1280, 800);
        mapping.show();
        settle(ctx);
        ok &= save(&mapping, folder, QStringLiteral("mapping"));
    }
    {
        zevor::ModulationEngine::Services s;
        s.settings = &ctx.settings;
        s.clock = &ctx.time;
        zevor::ModulationEngine modulation(std::move(s));
        zevor::AudioTempoView audio(modulation, nullptr, ctx.time);
        audio.resize(560, 720);
        audio.show();
        settle(ctx);
        ok &= save(&audio, folder, QStringLiteral("audio"));
    }
    {
        const QString places = ctx.dir.filePath(QStringLiteral("libreria"));
        QDir().mkpath(places);
        zevor::media::MediaLibrary library(ctx.settings, ctx.work,
                                           zevor::media::LibraryPlaces::standard(places, places, places));
        zevor::media::ThumbnailCache thumbnails(ctx.work);
        zevor::media::LibraryView view(c, library, thumbnails);
        view.resize(900, 620);
        view.show();
        settle(ctx);
        ok &= save(&view, folder, QStringLiteral("libreria"));
    }
    return ok ? 0 : 1;
}

ZEVOR_PROBE_VERB("tutorial-shots", "shots CARTELLA [--names]", runTutorialShots);
