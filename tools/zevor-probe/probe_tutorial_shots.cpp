// `tutorial-shots shots FOLDER [--names]`: the tutorial's pictures, drawn
// from the application's own windows at one fixed size and in one font on a demo show, and where
// the control each pictured step names sits ("controllo KEY x,y,w,h", in fractions of its picture).
#include "Script.h"
#include "Verb.h"

#include "app/MainWindow.h"
#include "app/ShellContext.h"
#include "app/TBar.h"
#include "app/WindowCatalogue.h"
#include "app/WindowRegistry.h"
#include "audio/ModulationEngine.h"
#include "audio/views/AudioTempoView.h"
#include "audio/views/MixerViews.h"
#include "shell/AudioDevicePicker.h"
#include "layout/views/ScreenBar.h"
#include "automation/views/ScheduleView.h"
#include "guide/Tutorial.h"
#include "layout/setup/views/StageSetupWindow.h"
#include "mapping/views/MappingEditorWindow.h"
#include "media/library/MediaLibrary.h"
#include "media/views/LibraryView.h"
#include "media/views/ThumbnailCache.h"
#include "shell/PanelButton.h"
#include "shell/Texts.h"
#include "shell/Theme.h"
#include "shell/VerticalFader.h"
#include "study/views/ProjectionStudyView.h"
#include "study/views/ProjectorCard.h"
#include "study/views/StudySceneView.h"
#include "zided/views/ZidedView.h"
#include "zided/views/ZidedViewSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QToolButton>

#include <functional>
#include <vector>

namespace {

// Asked for twice below, before and after the first layout, so that the main window is grabbed at
// this size.
constexpr QSize kMainSize(1440, 900);

// Events can queue scheduled work and scheduled work can post events, so the two alternate. The
// number of passes is fixed: a widget that keeps rescheduling itself cannot hold the probe here
// for ever.
void settle(probe::ScriptContext& ctx, int passes = 4) {
    for (int i = 0; i < passes; ++i) {
        QApplication::processEvents();
        ctx.time.runPending();
    }
}

bool save(QWidget* w, const QString& folder, const QString& name) {
    // JPEG has no transparency, so the alpha channel is dropped before saving. The size printed
    // below is that of the grabbed picture in pixels.
    const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QDir(folder).filePath(QStringLiteral("tutorial-") + name + QStringLiteral(".jpg"));
    // A failed write returns false without a message. The caller gathers the results and goes on
    // with the next picture.
    if (!picture.save(path, "JPG", 88)) return false;
    probe::out() << path << ' ' << picture.width() << 'x' << picture.height() << '\n';
    return true;
}

QString fractions(const QRectF& f) {
    // QString::number writes a point as decimal mark whatever the locale, so the commas can
    // separate the four values. A control 360 pixels from the left of a picture 1440 wide gives
    // 0.250.
    return QString::number(f.x(), 'f', 3) + QLatin1Char(',') + QString::number(f.y(), 'f', 3) + QLatin1Char(',') +
           QString::number(f.width(), 'f', 3) + QLatin1Char(',') + QString::number(f.height(), 'f', 3);
}

// The controls' bounds in their window's picture, in fractions; empty when one is missing or hidden.
QRectF fraction(QWidget* window, const std::vector<QWidget*>& controls) {
    // Starts as a null rectangle, which united() ignores, so the first control sets the bounds.
    // Two buttons 50 wide at x 100 and x 200 give x 100 and width 150, the gap between them
    // included.
    QRect r;
    for (QWidget* c : controls) {
        // One missing or hidden control empties the whole result, because a highlight around the
        // remaining ones would be misleading. Lookups may therefore return null freely.
        if (!c || !c->isVisibleTo(window)) return {};
        r = r.united(QRect(c->mapTo(window, QPoint(0, 0)), c->size()));
    }
    r = r.intersected(window->rect());  // a list scrolled beyond the picture ends at its edge
    // Controls that lie wholly outside the picture leave an empty intersection, so their width and
    // height come out as 0 and printPlaces reports them as missing.
    return {double(r.x()) / window->width(), double(r.y()) / window->height(), double(r.width()) / window->width(),
            double(r.height()) / window->height()};
}

// Where a pictured step's highlight goes: the controls it names.
struct Place {
    // Printed unchanged in front of the fractions. Several places may share one control, each with
    // its own key.
    const char* key;
    // Called when the place is printed, not when the table is built. It has to find the controls
    // in the same state as the picture just saved.
    std::function<std::vector<QWidget*>()> controls;
};

void printPlaces(QWidget* window, const std::vector<Place>& places) {
    for (const Place& p : places) {
        // An absent control is only reported as a line of output. It does not change the probe's
        // exit code.
        const QRectF f = fraction(window, p.controls());
        if (f.isEmpty())
            probe::out() << "comando mancante: " << p.key << '\n';
        else
            probe::out() << "controllo " << p.key << ' ' << fractions(f) << '\n';
    }
}

// Every shown control with an object name, for placing the highlights.
void printNamed(QWidget* window, const char* picture) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Names that begin with "qt_" belong to widgets Qt creates inside its own controls.
        // isVisible() needs the window itself to be shown, so this has to run after show().
        if (w->objectName().isEmpty() || !w->isVisible() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        probe::out() << "nome " << picture << ' ' << w->objectName() << ' ' << fractions(fraction(window, {w})) << '\n';
    }
}

// The first shown button of `root` whose label begins with `text`.
QWidget* button(QWidget* root, const QString& text) {
    // Comparing only the beginning lets a label carry a suffix such as an ellipsis. When several
    // labels begin alike, the first in the order of the widget tree wins.
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root) && b->text().startsWith(text)) return b;
    return nullptr;
}

QWidget* entry(QWidget* root, const char* windowId) {
    // The label comes from the window catalogue, so an entry is still found after its text changes
    // there. An unknown id gives null, which ends as a missing control.
    const zevor::WindowSpec* spec = zevor::windowSpec(QString::fromLatin1(windowId));
    return spec ? button(root, spec->entryText) : nullptr;
}

// `root` must not be null. Visibility is not tested here: fraction() does that later.
QWidget* child(QWidget* root, const char* name) { return root->findChild<QWidget*>(QString::fromLatin1(name)); }

// What the sections of these titles hold, without their frames.
std::vector<QWidget*> sectionContents(QWidget* root, const QStringList& titles) {
    // Hidden children are left out here, so they do not empty the highlight as they would in
    // fraction(). When no title matches, the list stays empty and the place is reported as
    // missing. Only direct children count, since their bounds already enclose what they contain.
    std::vector<QWidget*> out;
    for (auto* g : root->findChildren<QGroupBox*>())
        if (titles.contains(g->title()))
            for (auto* w : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(root)) out.push_back(w);
    return out;
}

// A few pictures in the library's own folder, in three categories, so that its window shows entries.
void fillDemoLibrary(const QString& folder) {
    struct Picture {
        const char* category;
        const char* name;
        QColor from, to;
        bool round;
    };
    // The category becomes a subfolder and the name becomes the file name.
    const Picture pictures[] = {
        {"Sfondi", "Alba sul mare", QColor(255, 150, 60), QColor(40, 70, 160), false},
        {"Sfondi", "Notte blu", QColor(10, 20, 60), QColor(60, 110, 200), false},
        {"Sfondi", "Sipario rosso", QColor(120, 0, 10), QColor(220, 30, 40), false},
        {"Sfondi", "Prato", QColor(40, 120, 40), QColor(170, 220, 90), false},
        {"Loop", "Bagliore viola", QColor(90, 20, 140), QColor(10, 0, 30), true},
        {"Loop", "Luce calda", QColor(255, 200, 90), QColor(60, 20, 0), true},
        {"Loop", "Nebbia", QColor(200, 200, 210), QColor(60, 60, 70), true},
        {"Loghi", "Logo del teatro", QColor(255, 148, 0), QColor(20, 20, 20), true},
        {"Loghi", "Titolo della serata", QColor(240, 240, 240), QColor(30, 30, 30), false},
    };
    for (const Picture& p : pictures) {
        const QString dir = folder + QLatin1Char('/') + QString::fromUtf8(p.category);
        QDir().mkpath(dir);
        // The new image's pixels are uninitialised. Both branches below fill the whole rectangle,
        // so none of them reaches the file.
        QImage image(640, 360, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (p.round) {
            // The centre takes `from` and the rim takes `to`. The corners lie about 367 pixels
            // from the centre, just past the radius of 360, and keep the last colour because a
            // gradient pads beyond its end.
            QRadialGradient g(QPointF(320, 180), 360);
            g.setColorAt(0, p.from);
            g.setColorAt(1, p.to);
            painter.fillRect(image.rect(), g);
        } else {
            QLinearGradient g(0, 0, 0, 360);
            g.setColorAt(0, p.from);
            g.setColorAt(1, p.to);
            painter.fillRect(image.rect(), g);
        }
        // The painter has to release the image before it is saved.
        painter.end();
        image.save(dir + QLatin1Char('/') + QString::fromUtf8(p.name) + QStringLiteral(".jpg"), "JPG", 85);
    }
}

}  // namespace

static int runTutorialShots(const QStringList& args) {
    const bool all = args.size() == 3 && args[2] == QLatin1String("--names");
    // The size is tested first, so args[0] is read only when it exists. Wrong usage returns 2, a
    // folder that cannot be made or a picture that cannot be saved returns 1.
    if ((args.size() != 2 && !all) || args[0] != QLatin1String("shots")) {
        probe::err() << "uso: zevor-probe tutorial-shots shots CARTELLA [--names]\n";
        return 2;
    }
    const QString folder = args[1];
    if (!QDir().mkpath(folder)) {
        probe::err() << "impossibile creare la cartella " << folder << '\n';
        return 1;
    }
    // The application's own look, in one font whatever the desktop's, so that the controls sit
    // where the catalogue's fixed rectangles put them.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) zevor::Theme::apply(*app);
    // Set after the theme, so that this font has the last word.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    // Declared before every window below and so destroyed after them. They hold references to its
    // controller, settings and clock.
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

    // Every window the application has content for, so the side menu and the top bar list them.
    zevor::WindowRegistry windows;
    // The factories make blank widgets because only the menu entries appear in the pictures. The
    // main window is left out of its own menu's registry.
    for (const zevor::WindowSpec& spec : zevor::windowSpecs())
        if (spec.id != QLatin1String("main") && spec.id != QLatin1String("zided"))
            windows.registerWindow(spec.id, [] { return new QWidget; });
    // Holds plain pointers to the controller, the registry, the settings and the clock. All of
    // these are declared outside the main window's block and outlive it.
    zevor::ShellContext shell;
    shell.controller = &c;
    shell.windows = &windows;
    shell.settings = &ctx.settings;
    shell.scheduler = &ctx.time;
    shell.clock = &ctx.time;
    shell.tapTempo = [] {};
    shell.openSettings = [] {};
    // The mixer under the cue area and the screens' bar under the monitors, as the application has them.
    QPointer<zevor::MixerPanel> mixer;
    shell.makeMixerPanel = [&c, &ctx, &mixer](QWidget* parent, std::function<void(int)> ask) -> QWidget* {
        // The window gets the panel as a child and this pointer only watches it. A QPointer
        // becomes null by itself when the panel is deleted, and a panel that was never made is
        // reported as a missing control.
        mixer = new zevor::MixerPanel(c, ctx.settings, {}, [](const QString&) {}, parent);
        mixer->setHeightRequest(std::move(ask));
        return mixer;
    };
    shell.makeScreenBar = [&c]() -> QWidget* { return new zevor::ScreenBar(c); };
    // Combined with `&=`, which does not short-circuit: every save is attempted even after one has
    // failed. Each window lives in its own block, so it is gone before the next one is built.
    bool ok = true;
    {
        zevor::MainWindow main(shell);
        main.resize(kMainSize);
        main.show();
        settle(ctx);
        // The first passes may let the layout change the window's size, so the size is asked for
        // again and settled once more before the grab.
        main.resize(kMainSize);
        settle(ctx);
        ok &= save(&main, folder, QStringLiteral("main"));
        zevor::MainWindow* m = &main;
        // Null when the demo show has no such tile. inTile then returns null without searching,
        // and each place inside the tile is reported as missing.
        QWidget* tile = child(m, "tile-3");
        auto inTile = [tile](const char* name) { return tile ? child(tile, name) : nullptr; };
        // Follows the save with no event processing in between, so the fractions describe the
        // layout in the picture. The same holds for the other windows. A place that names several
        // controls gets one rectangle around them all.
        printPlaces(m, {
            {"first-show|Le tre modalità", [m] { return std::vector<QWidget*>{child(m, "modeSwitcher")}; }},
            {"first-show|Oppure i tuoi file", [m] { return std::vector<QWidget*>{button(m->sideMenu(), QStringLiteral("Aggiungi media"))}; }},
            {"first-show|Metti un cue in standby", [tile] { return std::vector<QWidget*>{tile}; }},
            {"first-show|Prova le uscite in finestra", [m] { return std::vector<QWidget*>{m->outputButton()}; }},
            {"first-show|Manda in onda", [m] { return std::vector<QWidget*>{m->goButton()}; }},
            {"first-show|Vai in LIVE", [m] { return std::vector<QWidget*>{m->modeButton(zevor::WorkMode::live)}; }},
            {"first-show|Salva", [m] { return std::vector<QWidget*>{m->saveButton()}; }},
            {"media|Riquadro vuoto", [m] { return std::vector<QWidget*>{button(m->sideMenu(), QStringLiteral("Riquadro vuoto"))}; }},
            {"media|Ingressi live", [m] { return std::vector<QWidget*>{button(m->sideMenu(), QStringLiteral("Ingresso dal vivo"))}; }},
            {"media|Sequenze di immagini e generatori", [m] {
                 return std::vector<QWidget*>{button(m->sideMenu(), QStringLiteral("Sequenza di immagini"))};
             }},
            {"media|Le proprietà di un cue", [m] { return std::vector<QWidget*>{m->inspector()}; }},
            {"media|Loop e audio dal riquadro", [inTile] { return std::vector<QWidget*>{inTile("controls")}; }},
            {"control|PREVIEW e PROGRAM", [m] { return std::vector<QWidget*>{m->monitorSection()}; }},
            {"control|GO, Cut, Mix e Via nero", [m] {
                 return std::vector<QWidget*>{m->goButton(), m->cutButton(), m->mixButton(), m->blackButton()};
             }},
            {"control|La T-bar", [m] { return std::vector<QWidget*>{m->tbar()}; }},
            {"control|Serie o scelta libera", [m] {
                 return std::vector<QWidget*>{m->seriesSwitch(), m->previousStandbyButton(), m->nextStandbyButton()};
             }},
            {"control|FTB, Stop e Master video", [m] {
                 return std::vector<QWidget*>{m->ftbButton(), m->stopButton(), m->masterVideoFader()};
             }},
            {"control|Freeze", [m] { return std::vector<QWidget*>{m->freezeButton()}; }},
            {"overlay|Un ingresso per volta", [m] { return std::vector<QWidget*>{m->gridPlaySwitch()}; }},
            {"overlay|Il tasto sovrapposizione", [inTile] { return std::vector<QWidget*>{inTile("onTop")}; }},
            {"overlay|Mandalo in onda", [inTile] { return std::vector<QWidget*>{inTile("cut"), inTile("mix")}; }},
            {"grid|Accendi Play in griglia", [m] { return std::vector<QWidget*>{m->gridPlaySwitch()}; }},
            {"grid|Componi le scene", [m] { return std::vector<QWidget*>{child(m, "cueViews")}; }},
            {"screens|Scegli lo schermo", [m] { return std::vector<QWidget*>{child(m, "screenBar")}; }},
            {"audio|Scegli la scheda audio", [&mixer] {
                 return std::vector<QWidget*>{mixer ? static_cast<QWidget*>(mixer->outputPicker()) : nullptr};
             }},
            {"audio|Il mixer", [&mixer] { return std::vector<QWidget*>{mixer.data()}; }},
            {"midi|MIDI Learn", [m] { return std::vector<QWidget*>{m->midiLearnButton()}; }},
        });
        if (all) printNamed(m, "main");
        // The same window is pictured a second time in the other mode. The places of this mode are
        // looked up only now, since a control that the current mode hides would count as missing.
        c.setWorkMode(zevor::WorkMode::prepare);
        settle(ctx);
        ok &= save(&main, folder, QStringLiteral("prepara"));
        printPlaces(m, {
            {"stage|Apri la configurazione guidata", [m] { return std::vector<QWidget*>{button(m, zevor::texts::stage)}; }},
            {"mapping|Apri Proiettori e mapping", [m] { return std::vector<QWidget*>{entry(m->sideMenu(), "mapping")}; }},
            {"calibration|Posiziona la camera", [m] { return std::vector<QWidget*>{entry(m->sideMenu(), "calibration")}; }},
            {"projection|Apri lo studio", [m] { return std::vector<QWidget*>{entry(m->sideMenu(), "projection")}; }},
            {"scan|Collega l'iPad", [m] { return std::vector<QWidget*>{entry(m->sideMenu(), "scan")}; }},
        });
        if (all) printNamed(m, "prepara");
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
        schedule.resize(680, 560);  // its smallest
        schedule.show();
        settle(ctx);
        ok &= save(&schedule, folder, QStringLiteral("programmazione"));
        QWidget* s = &schedule;
        // The empty title selects the group boxes that have no title, so the first highlight spans
        // their contents together with those of "Orari".
        printPlaces(s, {
            {"schedule|Apri la programmazione", [s] { return sectionContents(s, {QString(), QStringLiteral("Orari")}); }},
            {"schedule|All'apertura e inattività", [s] {
                 return sectionContents(s, {QStringLiteral("All'apertura dello show"), QStringLiteral("Inattività")});
             }},
        });
        if (all) printNamed(s, "programmazione");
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
        // Built before the view that refers to it, and so destroyed after the view.
        zevor::ModulationEngine modulation(std::move(s));
        zevor::AudioTempoView audio(modulation, nullptr, ctx.time);
        audio.resize(560, 720);
        audio.show();
        settle(ctx);
        ok &= save(&audio, folder, QStringLiteral("audio"));
    }
    {
        // One folder under the run's own directory serves as all three standard places, so the
        // demo neither shows nor touches the user's media.
        const QString places = ctx.dir.filePath(QStringLiteral("libreria"));
        // The pictures are written before the library object exists, so they are on disk from its
        // first look at the folder.
        fillDemoLibrary(places + QLatin1Char('/') + zevor::media::kLibraryFolderName);
        zevor::media::MediaLibrary library(ctx.settings, ctx.work,
                                           zevor::media::LibraryPlaces::standard(places, places, places));
        zevor::media::ThumbnailCache thumbnails(ctx.work);
        zevor::media::LibraryView view(c, library, thumbnails);
        view.resize(1100, 600);
        view.show();
        // The library and its thumbnails use ctx.work, so this view gets twice the default passes
        // before it is grabbed.
        settle(ctx, 8);
        ok &= save(&view, folder, QStringLiteral("libreria"));
        zevor::media::LibraryView* v = &view;
        // What adds media: the tiles and the footer with its hint, "Cartelle" and the add button.
        auto adding = [v] {
            std::vector<QWidget*> controls;
            // Tiles that are scrolled out of sight still count as visible to the view. fraction()
            // cuts their common rectangle at the picture's edge.
            for (zevor::media::LibraryTile* t : v->tiles())
                if (t->isVisibleTo(v)) controls.push_back(t);
            if (controls.empty()) return controls;  // no tiles shown: a missing control
            // The casts give the three different control types one common type, which a braced
            // list in a range loop requires.
            for (QWidget* w : {static_cast<QWidget*>(v->statusLabel()), static_cast<QWidget*>(v->foldersButton()),
                              static_cast<QWidget*>(v->addButton())})
                controls.push_back(w);
            return controls;
        };
        printPlaces(v, {
            {"first-show|Aggiungi dei media dalla libreria", adding},
            {"media|La libreria media", adding},
        });
        if (all) printNamed(v, "libreria");
    }
    {
        // The study of a hall with two projectors, the room drawn where OpenGL is.
        const bool drawn = QGuiApplication::platformName() == QLatin1String("xcb");
        // Stays empty unless the platform is xcb. On any other platform the study is built without
        // a room maker.
        zevor::study::ProjectionStudyView::RoomMaker room;
        if (drawn)
            room = [&ctx](QWidget* parent) {
                zevor::StageView::Services s;
                s.clock = &ctx.time;
                return new zevor::study::StudySceneView(nullptr, std::move(s), ctx.time, parent);
            };
        zevor::study::ProjectionStudyView study(c, std::move(room));
        study.resize(1400, 860);
        study.editor().addProjector();
        study.editor().addProjector();
        study.refresh();
        // Side by side, a blend's width apart.
        {
            // A copy of the controller's study: the new positions take effect only through
            // setProjection().
            zevor::ProjectionStudy hall = c.projection();
            const double across[] = {-2.2, 2.2};
            // Bounded by both lengths, so fewer than two projectors are tolerated and further ones
            // stay where they are. The two end up 4.4 apart, symmetric about 0.
            for (size_t i = 0; i < hall.projectors.size() && i < 2; ++i) hall.projectors[i].x = across[i];
            c.setProjection(hall);
        }
        // Refreshed again so that the view takes up the moved projectors before it is shown.
        study.refresh();
        study.show();
        settle(ctx, 8);
        ok &= save(&study, folder, QStringLiteral("studio3d"));
        auto* s = &study;
        printPlaces(s, {
            {"projection|Le misure del palco", [s] { return std::vector<QWidget*>{s->stageSection()}; }},
            {"projection|I proiettori", [s] { return std::vector<QWidget*>{s->projectorSection()}; }},
            {"projection|Leggi i risultati", [s] {
                 std::vector<QWidget*> lines;
                 // Uses the first projector's card only. Without any card the list stays empty and
                 // the place is reported as missing.
                 if (!s->cards().empty())
                     for (QLabel* l : s->cards().front()->lineLabels()) lines.push_back(l);
                 return lines;
             }},
            {"projection|Guarda dalla sala", [s] { return std::vector<QWidget*>{s->viewButton(QStringLiteral("pubblico"))}; }},
        });
        if (all) printNamed(s, "studio3d");
    }
    {
        // The control-room tablets: the service on and listening, a tablet asking with its PIN
        // and a paired one with its role, over a stand-in source (no server, nothing listens).
        zevor::zided::StandInZidedSource source;
        source.fields.enabled = true;
        source.fields.listening = true;
        source.fields.serviceName = QStringLiteral("Regia");
        source.fields.pairingDevice = QStringLiteral("iPad di Sara");
        source.fields.pairingPIN = QStringLiteral("4821");
        source.fields.devices = {{QStringLiteral("ipad-regia"), QStringLiteral("iPad di regia"), true,
                                  zevor::zided::ZidedRole::show()}};
        zevor::zided::ZidedView pane(source, nullptr);
        pane.resize(560, 520);
        pane.show();
        settle(ctx);
        ok &= save(&pane, folder, QStringLiteral("zided"));
        QWidget* z = &pane;
        printPlaces(z, {
            {"zided|Permetti il collegamento", [z] { return std::vector<QWidget*>{child(z, "service")}; }},
            {"zided|Abbina l'iPad", [z] { return std::vector<QWidget*>{child(z, "pairing")}; }},
        });
        if (all) printNamed(z, "zided");
    }
    // Reflects the saved pictures only. A control reported as missing has to be noticed in the
    // output.
    return ok ? 0 : 1;
}

ZEVOR_PROBE_VERB("tutorial-shots", "shots CARTELLA [--names]", runTutorialShots);
