// zevor-probe study scene|render|feed-size|screens: the projection study's
// room as the 3D view builds it, drawn offscreen with the program on its wall.
#include "Script.h"
#include "Verb.h"

#include "playback/PlaybackEngine.h"
#include "render/FrameClock.h"
#include "render/OffscreenSceneRenderer.h"
#include "study/ProgramFeed.h"
#include "study/StudyRoom.h"
#include "study/StudyScene.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>

using namespace zevor;
using probe::waitForReads;
using namespace zevor::study;

namespace probe {
// Describes or draws the 3D room of a projection study from the command line. runStudy() takes the
// first word and hands the rest to one function per task: the scene as JSON, an offscreen picture,
// the size of the feed's texture, the image of the screens, or the report declared here. The
// scene, render and screens tasks share parse(), which is told the options each one allows, and
// runShow(), which has to succeed before the study, the layout or the outputs are read. Usage
// errors return 2 and failed runs return 1.
int runStudyReport(const QStringList& args);  // verb_study_editor.cpp
}

namespace {

constexpr int kMaxSide = 8192;

const char* kUsage =
    "uso: zevor-probe study scene SHOW [--script FILE] [--selected N] [--beams on|off] [--shadows on|off]\n"
    "     zevor-probe study render SHOW [--script FILE] [--selected N] [--beams on|off] [--shadows on|off]\n"
    "                 [--content program|screens] --view audience|top|side|projector:N --size LARGHEZZAxALTEZZA "
    "--png FILE\n"
    "     zevor-probe study feed-size LARGHEZZA ALTEZZA\n"
    "     zevor-probe study screens SHOW --png FILE\n"
    "     zevor-probe study report SHOW [--locale it_IT|en_US] [--script FILE]";

int fail(const QString& text, int code) {
    probe::err() << text << "\n";
    return code;
}

// For wrong arguments only: it adds the full usage text and returns 2, while fail() prints a
// single line for things that go wrong during a run.
int usage(const QString& problem) {
    probe::err() << problem << "\n" << kUsage << "\n";
    return 2;
}

// One structure for three tasks. The defaults hold for whatever is not given, and parse() insists
// on the show alone, so a task that needs a view, a size or a file has to test for it.
struct Request {
    QString show;
    QString script;
    int selected = 0;  // from 1; 0: none
    bool beams = true;
    bool shadows = true;
    WallContent content = WallContent::program;
    QString view;
    QSize size;
    QString png;
};

// `allowed` lists the options the verb takes besides the show.
std::optional<QString> parse(const QStringList& args, Request& r, const QStringList& allowed) {
    // With no word left, `i` stays on the option and the result is empty; otherwise `i` moves onto
    // the value, and the loop steps past it.
    auto value = [&](int& i) -> std::optional<QString> {
        if (i + 1 >= args.size()) return std::nullopt;
        return args[++i];
    };
    // The flag is copied before value() moves `i`, so that the error names the option and not its
    // value. A missing value equals neither "on" nor "off" and gets the same error.
    auto onOff = [&](int& i, bool& into) -> std::optional<QString> {
        const QString flag = args[i];
        const auto v = value(i);
        if (v == QStringLiteral("on"))
            into = true;
        else if (v == QStringLiteral("off"))
            into = false;
        else
            return QStringLiteral("«%1» vuole on oppure off").arg(flag);
        return std::nullopt;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Stands before the branches, so an option that parse() knows but this task does not use
        // is refused: --png with `study scene` ends here. Values are not tested, because value()
        // has already moved past them.
        if (a.startsWith(QLatin1String("--")) && !allowed.contains(a))
            return QStringLiteral("argomento non riconosciuto: «") + a + QStringLiteral("»");
        if (a == QLatin1String("--script")) {
            auto v = value(i);
            if (!v || !r.script.isEmpty()) return QStringLiteral("«--script» vuole un file, una volta sola");
            r.script = *v;
        } else if (a == QLatin1String("--selected")) {
            bool ok = false;
            // Text, zero and negative numbers are refused here. The upper bound needs the study,
            // so selectedID() checks it after the show has run.
            const int n = value(i).value_or(QString()).toInt(&ok);
            if (!ok || n < 1) return QStringLiteral("«--selected» vuole il numero di un proiettore, da 1");
            r.selected = n;
        } else if (a == QLatin1String("--beams")) {
            if (auto e = onOff(i, r.beams)) return e;
        } else if (a == QLatin1String("--shadows")) {
            if (auto e = onOff(i, r.shadows)) return e;
        } else if (a == QLatin1String("--content")) {
            const auto v = value(i);
            if (v == QStringLiteral("program"))
                r.content = WallContent::program;
            else if (v == QStringLiteral("screens"))
                r.content = WallContent::screens;
            else
                return QStringLiteral("«--content» vuole program oppure screens");
        } else if (a == QLatin1String("--view")) {
            r.view = value(i).value_or(QString());
            // Static, so the pattern is built once. It fixes the form only: projector:0 and
            // projector:9999 both pass, and viewOf() decides whether that projector exists.
            static const QRegularExpression views(QStringLiteral("^(audience|top|side|projector:\\d{1,4})$"));
            if (!views.match(r.view).hasMatch())
                return QStringLiteral("«--view» vuole audience, top, side o projector:N");
        } else if (a == QLatin1String("--size")) {
            const auto v = value(i);
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(v.value_or(QString()));
            // A missing or malformed size leaves both sides at 0, which is out of range, so one
            // test covers all the bad cases.
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
                return QStringLiteral("dimensione non valida: «%1» (atteso LARGHEZZAxALTEZZA, ogni lato da 1 a %2)")
                    .arg(v.value_or(QString()))
                    .arg(kMaxSide);
            r.size = QSize(w, h);
        } else if (a == QLatin1String("--png")) {
            auto v = value(i);
            if (!v || v->isEmpty() || !r.png.isEmpty()) return QStringLiteral("«--png» vuole un file, una volta sola");
            r.png = *v;
        } else if (r.show.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            r.show = a;
        } else {
            return QStringLiteral("argomento non riconosciuto: «") + a + QStringLiteral("»");
        }
    }
    if (r.show.isEmpty()) return QStringLiteral("manca lo show");
    return std::nullopt;
}

// Opens the show and runs the script; an Italian error text on failure.
// `during` runs after the show opened and before the script (a feed that
// follows the run).
std::optional<QString> runShow(probe::ScriptContext& context, const Request& r,
                               const std::function<void()>& during = {}) {
    // The engine is read from the context only after start(), and is tested before any step uses
    // it.
    context.start();
    if (!context.playback) return QStringLiteral("manca il motore di riproduzione");
    if (r.show != QLatin1String("-") && r.show != QLatin1String("new")) {
        if (auto error = probe::openShow(context, r.show)) return error;
        // Opening may leave entries in the list; they are dropped so that only the script's own
        // commands are recorded.
        context.commands.clear();
    }
    if (!waitForReads(*context.playback)) return QStringLiteral("la lettura dei media non finisce");
    // Called when the show's media have been read, and ahead of the return for an empty script, so
    // a feed is set up even when there is nothing to run.
    if (during) during();
    if (r.script.isEmpty()) return std::nullopt;
    QFile file;
    bool opened;
    // "-" takes the script from standard input; any other text is a file name.
    if (r.script == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(r.script);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        return QStringLiteral("Impossibile leggere lo script \"") + r.script + QStringLiteral("\": ") +
               file.errorString();
    QTextStream script(&file);
    script.setEncoding(QStringConverter::Utf8);
    QString error;
    if (probe::runScript(context, script, probe::out(), error) != 0) return error;
    // The script may have started new reads. Callers use the engine as soon as this function
    // returns, so it waits for these as well.
    if (!waitForReads(*context.playback)) return QStringLiteral("la lettura dei media non finisce");
    return std::nullopt;
}

// The result is empty in two cases: n = 0 means no selection and leaves `error` alone, while a
// number past the end sets it. Callers therefore have to test `error` and not the result. With two
// projectors, 2 gives projectors[1] and 3 gives the error.
std::optional<QUuid> selectedID(const ProjectionStudy& study, int n, QString& error) {
    if (n == 0) return std::nullopt;
    if (n > int(study.projectors.size())) {
        error = QStringLiteral("nessun proiettore %1: lo studio ne ha %2").arg(n).arg(study.projectors.size());
        return std::nullopt;
    }
    return study.projectors[size_t(n - 1)].id;
}

// Six decimals hide the noise of float values turned into doubles: 0.1f would print as
// 0.10000000149, and here becomes 0.1.
Json round6(double v) { return std::round(v * 1e6) / 1e6; }
Json vec6(QVector3D v) { return Json::array({round6(v.x()), round6(v.y()), round6(v.z())}); }

Json cameraJson(const render::SceneCamera& c) {
    return Json{{"position", vec6(c.position)}, {"target", vec6(c.target)}, {"fov", round6(c.fieldOfView)}};
}

// Describes the scene in numbers without drawing it. build() returns the nodes and fills the
// room's figures in the same call, so `f` may be read only after it.
Json sceneJson(const SceneInputs& in, const ScreenLayout& layout) {
    RoomFigures f;
    const auto nodes = StudyScene::build(in, &f);
    Json j = Json::object();
    j["room"] = Json{{"A", round6(f.aspect)}, {"W", round6(f.wallWidth)}, {"H", round6(f.wallHeight)},
                     {"B", round6(f.wallBottom)}, {"F", round6(f.floorWidth)}, {"D", round6(f.floorDepth)},
                     {"far", round6(f.far)}};
    Json list = Json::array();
    for (const auto& n : nodes) {
        Json o = Json::object();
        o["name"] = n.name.toStdString();
        // The text decides first: a node that carries one is listed as "text" whatever its kind,
        // and only the others are told apart as lines or triangles.
        o["kind"] = !n.text.isEmpty() ? "text" : n.kind == render::SceneNode::Kind::lines ? "lines" : "triangles";
        // A node's position is its centre, so half the size is taken away: centre (2, 1.5) with
        // size 1 × 0.5 gives the corner (1.5, 1.25). The third coordinate is left out for shadows,
        // so readers of the JSON get two numbers here and three for the other nodes.
        if (n.name.startsWith(QLatin1String("shadow "))) {
            // Its rectangle on the wall: lower-left corner, width and height.
            o["position"] = Json::array({round6(n.position.x() - n.size.x() / 2), round6(n.position.y() - n.size.y() / 2)});
            o["size"] = Json::array({round6(n.size.x()), round6(n.size.y())});
        } else {
            o["position"] = vec6(n.position);
            o["size"] = vec6(n.size);
        }
        o["color"] = Json::array({round6(n.color.redF()), round6(n.color.greenF()), round6(n.color.blueF())});
        o["alpha"] = round6(n.alpha);
        o["lighting"] = n.lighting == render::SceneNode::Lighting::lambert ? "lambert" : "constant";
        o["additive"] = n.additive;
        o["depthWrite"] = n.depthWrite;
        o["order"] = n.order;
        if (!n.text.isEmpty()) o["text"] = n.text.toStdString();
        if (n.kind == render::SceneNode::Kind::lines) {
            Json segments = Json::array();
            // Vertices go in pairs, 0–1, 2–3 and so on. Testing i + 1 against the size skips an
            // odd last vertex and also copes with an empty list, where size() - 1 would wrap
            // around.
            for (size_t i = 0; i + 1 < n.vertices.size(); i += 2)
                segments.push_back(Json::array({vec6(n.vertices[i]), vec6(n.vertices[i + 1])}));
            o["segments"] = std::move(segments);
        }
        list.push_back(std::move(o));
    }
    j["nodes"] = std::move(list);
    Json cameras = Json::object();
    cameras["audience"] = cameraJson(*StudyCamera::pose(AudienceView{}, in.study, layout));
    cameras["top"] = cameraJson(*StudyCamera::pose(TopView{}, in.study, layout));
    cameras["side"] = cameraJson(*StudyCamera::pose(SideView{}, in.study, layout));
    // Named from 1, the way --selected and projector:N count them. The ids come from the same
    // study that pose() is given.
    for (size_t i = 0; i < in.study.projectors.size(); ++i)
        cameras["projector " + std::to_string(i + 1)] =
            cameraJson(*StudyCamera::pose(ProjectorView{in.study.projectors[i].id}, in.study, layout));
    j["cameras"] = std::move(cameras);
    j["key"] = StudyScene::key(in).toStdString();
    return j;
}

// Prints the JSON of the scene and creates no renderer of its own. The script's output goes to the
// same stream, so it comes before the JSON.
int runScene(const QStringList& args) {
    Request r;
    if (auto e = parse(args, r, {"--script", "--selected", "--beams", "--shadows"})) return usage(*e);
    probe::ScriptContext context;
    if (auto e = runShow(context, r)) return fail(*e, 1);
    const ProjectionStudy& study = context.controller->projection();
    QString error;
    const auto selection = selectedID(study, r.selected, error);
    // The text is tested and not the selection, because an empty selection is a valid answer.
    if (!error.isEmpty()) return fail(error, 1);
    const ScreenLayout& layout = context.playback->layout();
    const SceneInputs in = SceneInputs::of(study, layout, context.playback->outputs(), selection, r.beams, r.shadows);
    probe::out() << QString::fromStdString(sceneJson(in, layout).dump()) << "\n";
    return 0;
}

// The text has already matched the pattern in parse(), so whatever is not one of the three names
// has the form projector:N. The part after the colon is the number: projector:3 gives n = 3 and
// projectors[2], while 0 or a number past the end sets `error`.
std::optional<View> viewOf(const QString& text, const ProjectionStudy& study, QString& error) {
    if (text == QLatin1String("audience")) return AudienceView{};
    if (text == QLatin1String("top")) return TopView{};
    if (text == QLatin1String("side")) return SideView{};
    const int n = text.section(':', 1).toInt();
    if (n < 1 || n > int(study.projectors.size())) {
        error = QStringLiteral("nessun proiettore %1: lo studio ne ha %2").arg(n).arg(study.projectors.size());
        return std::nullopt;
    }
    return ProjectorView{study.projectors[size_t(n - 1)].id};
}

int runRender(const QStringList& args) {
    Request r;
    if (auto e = parse(args, r, {"--script", "--selected", "--beams", "--shadows", "--content", "--view", "--size", "--png"}))
        return usage(*e);
    // parse() does not ask for these three, since the other tasks do without some of them.
    if (r.view.isEmpty()) return usage(QStringLiteral("manca «--view»"));
    if (r.size.isEmpty()) return usage(QStringLiteral("manca «--size»"));
    if (r.png.isEmpty()) return usage(QStringLiteral("manca «--png»"));

    // Created first, so that missing OpenGL is reported before a show is opened and a script is
    // run. It is also declared before the feed and so outlives it.
    render::OffscreenSceneRenderer renderer;
    if (!renderer.isValid())
        return fail(QStringLiteral("rendering impossibile: ") + renderer.errorText(), 1);

    probe::ScriptContext context;
    std::unique_ptr<ProgramFeed> feed;
    // Handed to runShow(), which calls it between opening the show and running the script, so the
    // feed is there for all that the script does. With --content screens it leaves `feed` null,
    // and the code below goes by that to choose what is put on the wall.
    auto startFeed = [&] {
        if (r.content != WallContent::program) return;
        StageView::Services services;
        services.clock = &context.time;
        feed = std::make_unique<ProgramFeed>(*context.playback, services, makeGLFeedTextures());
        const ScreenLayout& layout = context.playback->layout();
        feed->start(QSizeF(layout.canvasWidth, layout.canvasHeight));
    };
    if (auto e = runShow(context, r, startFeed)) return fail(*e, 1);
    const ProjectionStudy& study = context.controller->projection();
    const ScreenLayout& layout = context.playback->layout();
    QString error;
    const auto selection = selectedID(study, r.selected, error);
    if (!error.isEmpty()) return fail(error, 1);
    const auto view = viewOf(r.view, study, error);
    // A view is always required, so here an empty result does mean an error, and the text is
    // already set.
    if (!view) return fail(error, 1);

    StudyScene scene;
    scene.update(study, layout, context.playback->outputs(), selection, r.beams, r.shadows);
    // Held in a vector of its own, because the wall's texture is set on it below.
    std::vector<render::SceneNode> nodes = scene.nodes();
    render::SceneTexture wall;
    if (feed) {
        // The script may have changed the canvas since the feed was started, so the size is set
        // again before the picture is drawn.
        feed->resize(QSizeF(layout.canvasWidth, layout.canvasHeight));
        // The picture of this moment, whatever the feed's pace.
        feed->drawNow();
        // Fetched after the resize and the drawing, so it is the texture that belongs to the
        // current picture.
        wall.texture = feed->texture();
    } else {
        wall.image = screensImage(layout);
    }
    // The wall is found by its fixed place in the list, so kScreenNode has to agree with the order
    // in which the scene lays out its nodes.
    nodes[StudyScene::kScreenNode].texture = wall;
    const render::SceneCamera camera = *StudyCamera::pose(*view, study, layout);
    const QImage img = renderer.render(nodes, scene.serial(), camera, render::SceneLights{}, r.size);
    if (img.isNull()) return fail(QStringLiteral("rendering impossibile: nessuna immagine"), 1);
    QImageWriter writer(r.png, "png");
    if (!writer.write(img))
        return fail(QStringLiteral("impossibile scrivere «") + r.png + QStringLiteral("»: ") + writer.errorString(), 1);
    probe::out() << "immagine " << img.width() << "x" << img.height() << " " << QFileInfo(r.png).absoluteFilePath()
                 << "\n";
    // A feed can exist and still have no texture; that case is printed as "nessuno", just like a
    // run with the screens on the wall.
    if (feed && feed->texture())
        probe::out() << "feed " << feed->size().width() << "x" << feed->size().height() << "\n";
    else
        probe::out() << "feed nessuno\n";
    return 0;
}

// Works out a texture size from two numbers, without a show or an engine.
int runFeedSize(const QStringList& args) {
    if (args.size() != 2) return usage(QStringLiteral("«feed-size» vuole LARGHEZZA e ALTEZZA"));
    bool okW = false, okH = false;
    const double w = args[0].toDouble(&okW), h = args[1].toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0)
        return usage(QStringLiteral("«feed-size» vuole due numeri non negativi"));
    const QSize s = ProgramFeed::textureSize(w, h);
    probe::out() << s.width() << "x" << s.height() << "\n";
    return 0;
}

// Saves the picture of the screen layout, the same one that `study render --content screens` puts
// on the wall, without a renderer of its own. Only --png is allowed, so there is never a script
// here and runShow() returns once the show's media have been read.
int runScreens(const QStringList& args) {
    Request r;
    if (auto e = parse(args, r, {"--png"})) return usage(*e);
    if (r.png.isEmpty()) return usage(QStringLiteral("manca «--png»"));
    probe::ScriptContext context;
    if (auto e = runShow(context, r)) return fail(*e, 1);
    const QImage img = screensImage(context.playback->layout());
    QImageWriter writer(r.png, "png");
    if (!writer.write(img))
        return fail(QStringLiteral("impossibile scrivere «") + r.png + QStringLiteral("»: ") + writer.errorString(), 1);
    probe::out() << "immagine " << img.width() << "x" << img.height() << " " << QFileInfo(r.png).absoluteFilePath()
                 << "\n";
    return 0;
}

int runStudy(const QStringList& all) {
    if (all.isEmpty()) return usage(QStringLiteral("manca cosa fare: scene, render, feed-size, screens o report"));
    // A copy, because takeFirst() removes the task's name; each function then sees only its own
    // arguments.
    QStringList args = all;
    const QString what = args.takeFirst();
    if (what == QLatin1String("scene")) return runScene(args);
    if (what == QLatin1String("render")) return runRender(args);
    if (what == QLatin1String("feed-size")) return runFeedSize(args);
    if (what == QLatin1String("screens")) return runScreens(args);
    if (what == QLatin1String("report")) return probe::runStudyReport(args);
    return usage(QStringLiteral("«study» non conosce «") + what + QStringLiteral("»"));
}

}  // namespace

ZEVOR_PROBE_VERB("study", "scene|render|feed-size|screens|report … (lo studio di proiezione in 3D)", runStudy);
