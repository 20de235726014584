// The calibration window in a `run` script and what it is tried with: the
// synthetic camera over output 1 (`calibration camera synthetic …`), the window
// (`calibration window|canvas|key …`), the run's `locale`, the dump section
// `calibrationWindow` and `zevor-probe grab calibration`.
#include "GrabViews.h"
#include "Script.h"
#include "Verb.h"
#include "verb_calibration_run.h"

#include "calibration/CalibrationController.h"
#include "calibration/SyntheticCamera.h"
#include "calibration/views/CalibrationCanvas.h"
#include "calibration/views/CalibrationView.h"
#include "playback/PlaybackEngine.h"
#include "render/OffscreenRenderer.h"
#include "stage/StageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <map>

using namespace zevor;

namespace {

// Lets a script work the calibration window with no real camera and nothing on screen. `camera
// synthetic` stores a setup in `ctx.parts`; the camera hook offers it when the controller lists
// its cameras, and an opened one photographs output 1 through the shared ProjectorEye. Window,
// canvas and key lines send Qt events straight to the widgets and let the event queue drain before
// they return. The dump and the grab then read the visible texts back from the same window. The
// window refers to the controller, so it has to go first.
const QString kSyntheticID = QStringLiteral("synthetic");
const QString kSyntheticName = QStringLiteral("Camera sintetica (probe)");
// Both ways of drawing in look() ask for this size, whatever the output's own, so the homography
// starts from one pixel grid.
constexpr QSize kProjector{1920, 1080};

// What the synthetic camera is asked to be.
struct SyntheticSetup {
    SyntheticCamera camera;
};

// Output 1 as its projector receives it: drawn by a stage view through OpenGL when there is a
// display; without one, the shown calibration picture stretched over the output (as the stage
// view draws it) or black.
class ProjectorEye {
public:
    explicit ProjectorEye(probe::ScriptContext& ctx) : ctx_(ctx) {}

    // Tries the stage view first, then the calibration picture; with no engine, no outputs or no
    // picture for output 1 it gives black.
    QImage look() {
        PlaybackEngine* engine = ctx_.playback;
        if (!engine || engine->outputs().empty()) return black();
        const QUuid output = engine->outputs().front().id;
        // Marked before the attempt, so that a failed OpenGL setup is not repeated for each photo.
        if (!tried_) {
            tried_ = true;
            auto renderer = std::make_unique<render::OffscreenRenderer>();
            if (renderer->isValid()) {
                // The renderer is kept only when valid, and the view is made right after it; a
                // view therefore implies a renderer, which the drawing below relies on.
                renderer_ = std::move(renderer);
                StageView::Services s;
                // The view follows the run's clock, so what it draws depends on script time.
                s.clock = &ctx_.clock();
                view_ = std::make_unique<StageView>(*engine, StageSource::program(), s);
                view_->isProjector = true;
                view_->setDisplayScale(1.0);
                view_->setViewSize(QSizeF(kProjector));
            }
        }
        if (view_) {
            // Set at each look, because the first output may have changed since the view was made.
            view_->setOutputID(output);
            view_->render();
            // One reading of the clock serves both the modulations and the drawing, so they show
            // the same instant.
            const double now = ctx_.clock().now();
            view_->applyModulations(now);
            QImage img = renderer_->render(*view_->rootLayer(), QSizeF(kProjector), 1.0, now, Qt::black);
            // A null picture falls through to the calibration picture below.
            if (!img.isNull()) return img;
        }
        const auto& shown = engine->calibrationPattern();
        // A picture meant for another output leaves this one black.
        if (!shown || shown->outputID != output) return black();
        // Stretched without keeping proportions: a 1024×768 picture grows 1.875 times across and
        // 1.40625 times down.
        return shown->image.scaled(kProjector, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // False until the first look(), which is what makes the view.
    bool drawsThroughOpenGL() const { return view_ != nullptr; }

private:
    static QImage black() {
        QImage img(kProjector, QImage::Format_Grayscale8);
        img.fill(0);
        return img;
    }
    probe::ScriptContext& ctx_;
    bool tried_ = false;
    // Declared before the view, so it is destroyed after it.
    std::unique_ptr<render::OffscreenRenderer> renderer_;
    std::unique_ptr<StageView> view_;
};

// The synthetic camera as a calibration camera: each photo, 40 ms after it is asked for on the
// run's clock, is what output 1 shows seen through the homography.
class ProbeSyntheticCamera final : public CalibrationCamera {
public:
    ProbeSyntheticCamera(SyntheticCamera camera, std::shared_ptr<ProjectorEye> eye, Scheduler& scheduler)
        : camera_(camera), eye_(std::move(eye)), scheduler_(scheduler) {}
    // Pending tasks hold `this`; stopping cancels them and answers their callers.
    ~ProbeSyntheticCamera() override { stop(); }

    QString name() const override { return kSyntheticName; }
    std::optional<CalibrationCameraError> start() override {
        running_ = true;
        return std::nullopt;
    }
    // Answers each waiting request with no photo. `running_` drops first and the map is emptied
    // before the callbacks run, so a callback that asks for another frame is refused at once
    // instead of changing the map being walked.
    void stop() override {
        running_ = false;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& [task, done] : waiting) {
            scheduler_.cancel(task);
            done(std::nullopt);
        }
    }
    // Each request gets one answer: a photo after the delay, or nothing if the camera is not
    // running or stops meanwhile.
    void nextFrame(FrameCallback done) override {
        if (!running_) {
            done(std::nullopt);
            return;
        }
        // The task needs its own id to find its request, but `after` returns the id only once the
        // task exists; the shared cell is filled in between.
        auto id = std::make_shared<Scheduler::TaskId>(0);
        *id = scheduler_.after(0.04, [this, id] {
            auto it = waiting_.find(*id);
            // No entry means that stop() has already answered this request.
            if (it == waiting_.end()) return;
            // Taken out of the map before any callback runs: the preview or the answer may stop
            // the camera or ask for the next frame, and this request must not be answered twice.
            FrameCallback answer = std::move(it->second);
            waiting_.erase(it);
            // The output is looked at now, not when the photo was asked for, so changes made
            // during the 40 ms are in it. The shot number differs from photo to photo.
            const QImage photo = camera_.photograph(eye_->look(), shot_++).toImage();
            if (onPreview) onPreview(photo);
            answer(photo);
        });
        // Stored after scheduling, so the task must not run inside `after` itself: it would find
        // no entry and leave the caller waiting.
        waiting_[*id] = std::move(done);
    }
    // The synthetic picture has no exposure to hold, so both calls do nothing.
    void lockExposure() override {}
    void unlockExposure() override {}

private:
    SyntheticCamera camera_;
    std::shared_ptr<ProjectorEye> eye_;
    Scheduler& scheduler_;
    bool running_ = false;
    // Counts on through stop and start; a newly opened camera begins again at 0.
    std::uint64_t shot_ = 0;
    std::map<Scheduler::TaskId, FrameCallback> waiting_;
};

// Null until a `camera synthetic` line has succeeded.
std::shared_ptr<SyntheticSetup> syntheticOf(probe::ScriptContext& ctx) {
    return std::static_pointer_cast<SyntheticSetup>(ctx.parts["calibrationSynthetic"]);
}

// One eye serves the whole run, so reopening the camera does not set up OpenGL again.
std::shared_ptr<ProjectorEye> eyeOf(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["calibrationEye"];
    if (!part) part = std::make_shared<ProjectorEye>(ctx);
    return std::static_pointer_cast<ProjectorEye>(part);
}

const bool camerasAdded = probe::registerCalibrationCameras([](probe::ScriptContext& ctx, CalibrationCameraSources& s) {
    probe::ScriptContext* context = &ctx;
    // Called when the sources are listed, not when registered, so a setup given after the
    // controller was made is still found.
    s.extra = [context] {
        std::vector<CalibrationCameraSources::Extra> out;
        const auto setup = syntheticOf(*context);
        if (!setup) return out;
        // Copied into the factory: a camera opened from this entry keeps the settings it was
        // listed with, even if the setup is replaced.
        const SyntheticCamera camera = setup->camera;
        out.push_back({{kSyntheticID, kSyntheticName}, [context, camera]() -> std::unique_ptr<CalibrationCamera> {
                           return std::make_unique<ProbeSyntheticCamera>(camera, eyeOf(*context), context->scheduler());
                       }});
        return out;
    };
});

// ---- The window.

struct Window {
    // Null while the window is closed; the surrounding entry stays for the next opening.
    std::unique_ptr<CalibrationView> view;
};

// The teardown hook is added together with the entry, so closing and reopening the window does not
// add another.
std::shared_ptr<Window> windowOf(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["calibrationWindow"];
    if (!part) {
        part = std::make_shared<Window>();
        // The window goes before the controller it shows.
        ctx.beforeControllerGoes.insert(ctx.beforeControllerGoes.begin(), [&ctx] {
            if (const auto w = std::static_pointer_cast<Window>(ctx.parts["calibrationWindow"])) w->view.reset();
        });
    }
    return std::static_pointer_cast<Window>(part);
}

// `processEvents` alone can leave deferred deletions pending, so they are sent explicitly.
// Handling one event may post others, hence the three rounds.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes the view once and reuses it until it is closed; a second `window open` just shows it
// again.
CalibrationView& openWindow(probe::ScriptContext& ctx, CalibrationController& c) {
    const auto w = windowOf(ctx);
    if (!w->view) {
        CalibrationView::Services s;
        s.show = ctx.controller.get();
        s.engine = ctx.playback;
        s.settings = &ctx.settings;
        w->view = std::make_unique<CalibrationView>(c, s);
        // Has to be set before `show`: Qt then lays the window out and treats it as visible
        // without putting it on screen.
        w->view->setAttribute(Qt::WA_DontShowOnScreen);
        w->view->setWindowTitle(QStringLiteral("Calibrazione proiettore"));
        // Takes up the default that an earlier `locale` line set.
        w->view->setLocale(QLocale());
        w->view->resize(w->view->minimumSize());
    }
    w->view->show();
    settle();
    return *w->view;
}

void mouse(QWidget& w, QEvent::Type type, QPointF at) {
    // Qt's button state excludes the button being released, while press and moves carry it as
    // held, which makes the moves a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Takes `camera` only when the next word is `synthetic`; other ids return `nullopt` and reach the
// built-in `camera`.
std::optional<std::optional<QString>> windowLine(probe::ScriptContext& ctx, const QStringList& w, QTextStream&) {
    const QString what = w.value(0);
    const bool camera = what == QLatin1String("camera") && w.value(1) == kSyntheticID;
    if (!camera && what != QLatin1String("window") && what != QLatin1String("canvas") && what != QLatin1String("key"))
        return std::nullopt;
    using Outcome = std::optional<std::optional<QString>>;
    const auto bad = [&](const QString& usage) { return Outcome(QStringLiteral("«calibration %1» vuole %2").arg(what, usage)); };
    if (!ctx.playback) return Outcome(QStringLiteral("«calibration %1» vuole il motore di riproduzione").arg(what));
    const auto c = probe::calibrationControllerOf(ctx, true);

    if (camera) {
        // synthetic H0 … H8 [noise S] [blur S]
        const QString usage = QStringLiteral("synthetic H0 … H8 [noise S] [blur S]");
        // Eleven words at least: `camera`, `synthetic` and nine numbers, with coefficient i in
        // word 2+i.
        if (w.size() < 11) return bad(usage);
        SyntheticCamera cam;
        for (int i = 0; i < 9; ++i) {
            const auto v = number(w[2 + i]);
            if (!v) return bad(usage);
            cam.homography[size_t(i)] = *v;
        }
        // Options are pairs from word 11 on, in either order: in `noise 2 blur 1` they start at 11
        // and 13. A name without a value counts as bad, and a repeated name keeps its last value.
        for (int i = 11; i < w.size(); i += 2) {
            const auto v = i + 1 < w.size() ? number(w[i + 1]) : std::nullopt;
            if (!v || *v < 0 || *v > 100) return bad(usage);
            if (w[i] == QLatin1String("noise")) cam.noiseSigma = *v;
            else if (w[i] == QLatin1String("blur")) cam.blurSigma = *v;
            else return bad(usage);
        }
        // Stored only after the whole line has parsed, so a bad line leaves the former setup. It
        // must be in place before the refresh, which is when the camera hook can read it.
        auto setup = std::make_shared<SyntheticSetup>();
        setup->camera = cam;
        ctx.parts["calibrationSynthetic"] = setup;
        c->refreshCameras();
        c->setCameraID(kSyntheticID);
        c->openCamera();
        return Outcome(std::optional<QString>());
    }

    if (what == QLatin1String("window")) {
        if (w.size() != 2) return bad(QStringLiteral("open oppure close"));
        if (w[1] == QLatin1String("open")) {
            openWindow(ctx, *c);
        } else if (w[1] == QLatin1String("close")) {
            // Closing a window that is not open succeeds quietly.
            if (const auto win = windowOf(ctx); win->view) {
                win->view->hide();
                win->view.reset();
                settle();
            }
        } else {
            return bad(QStringLiteral("open oppure close"));
        }
        return Outcome(std::optional<QString>());
    }

    // From here on the lines act on the widgets, so the window must be open already; they do not
    // open it.
    const auto win = windowOf(ctx);
    if (!win->view) return Outcome(QStringLiteral("«calibration %1»: la finestra non è aperta").arg(what));
    CalibrationView& view = *win->view;
    CalibrationCanvas& canvas = *view.canvas();

    if (what == QLatin1String("canvas") && w.value(1) == QLatin1String("size")) {
        const auto width = number(w.value(2)), height = number(w.value(3));
        if (w.size() != 4 || !width || !height || *width < 1 || *height < 1 || *width > 8000 || *height > 8000)
            return bad(QStringLiteral("size L A"));
        // Fractions are cut off: 800.7 becomes 800.
        const QSize want{int(*width), int(*height)};
        // The window grows or shrinks by what the canvas lacks; the form keeps its width.
        view.resize(view.width() + want.width() - canvas.width(), view.height() + want.height() - canvas.height());
        settle();
        // Compared after the layout has settled, because minimum sizes may have kept the canvas
        // from reaching the request.
        if (canvas.size() != want)
            return Outcome(QStringLiteral("la tela non può essere %1×%2 (minimo della finestra 960×640, della tela 560 di larghezza)")
                               .arg(want.width())
                               .arg(want.height()));
        return Outcome(std::optional<QString>());
    }
    if (what == QLatin1String("canvas") && w.value(1) == QLatin1String("drag")) {
        // drag I X Y [steps N]: from handle I's centre, by X, Y canvas points.
        const QString usage = QStringLiteral("drag I X Y [steps N]");
        bool ok = false;
        const int corner = w.value(2).toInt(&ok);
        const auto dx = number(w.value(3)), dy = number(w.value(4));
        int steps = 4;
        // Seven words with `steps N`, five without; other lengths are refused.
        if (w.size() == 7 && w[5] == QLatin1String("steps")) {
            bool stepsOk = false;
            steps = w[6].toInt(&stepsOk);
            if (!stepsOk || steps < 1 || steps > 1000) return bad(usage);
        } else if (w.size() != 5) {
            return bad(usage);
        }
        if (!ok || corner < 0 || corner > 3 || !dx || !dy) return bad(usage);
        // Read once before the press, so the path does not shift as the handle follows the mouse.
        const QPointF from = canvas.handleCentre(corner);
        const QPointF by(*dx, *dy);
        mouse(canvas, QEvent::MouseButtonPress, from);
        // Steps are even and the last one lands on the target: 40 points in 4 steps gives offsets
        // 10, 20, 30 and 40. The release then comes at the same spot.
        for (int i = 1; i <= steps; ++i) mouse(canvas, QEvent::MouseMove, from + by * (double(i) / steps));
        mouse(canvas, QEvent::MouseButtonRelease, from + by);
        settle();
        return Outcome(std::optional<QString>());
    }
    if (what == QLatin1String("key")) {
        if (w.size() != 2 || w[1] != QLatin1String("Return")) return bad(QStringLiteral("Return"));
        // To the control with the focus, or the window; an unused key goes up to the window.
        QWidget* to = view.focusWidget() ? view.focusWidget() : &view;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(to, &release);
        settle();
        return Outcome(std::optional<QString>());
    }
    // Only `canvas` followed by neither `size` nor `drag` gets this far.
    return bad(QStringLiteral("window open|close, canvas size L A, canvas drag I X Y [steps N] o key Return"));
}

const bool linesAdded = probe::registerCalibrationLine(windowLine);

// ---- What the window shows.

struct Shown {
    // In window coordinates, so widgets nested in different parents can be compared.
    QPoint at;
    QString text;
    // Null for labels, pickers and other kinds of button.
    QPushButton* button = nullptr;
};

// Visible texts of labels, buttons, switches and pickers, top to bottom and left to right.
std::vector<Shown> shownTexts(QWidget& window) {
    std::vector<Shown> out;
    for (QWidget* c : window.findChildren<QWidget*>()) {
        // Asks about visibility relative to the window, so a child hidden by itself or by a parent
        // inside it is left out.
        if (!c->isVisibleTo(&window)) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(c)) text = b->text();
        else if (auto* p = qobject_cast<QComboBox*>(c)) text = p->currentText();
        // Also drops widgets of other kinds, whose text was left empty.
        if (text.isEmpty()) continue;
        out.push_back({c->mapTo(&window, QPoint(0, 0)), text, qobject_cast<QPushButton*>(c)});
    }
    // Rows are compared by exact y, so (200, 10) comes before (5, 11). Equal positions keep the
    // order of `findChildren`.
    std::stable_sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    return out;
}

// Three results: discarded when the run has neither window nor controller, null when the window is
// closed, else its texts and buttons.
Json windowSection(probe::ScriptContext& ctx) {
    const auto part = ctx.parts.find("calibrationWindow");
    if (part == ctx.parts.end() && !probe::calibrationControllerOf(ctx, false)) return Json(Json::value_t::discarded);
    const auto win = windowOf(ctx);
    if (!win->view) return nullptr;
    settle();
    Json texts = Json::array(), buttons = Json::array();
    for (const Shown& s : shownTexts(*win->view)) {
        texts.push_back(s.text.toStdString());
        if (s.button) buttons.push_back({{"text", s.text.toStdString()}, {"enabled", s.button->isEnabled()}});
    }
    Json j = Json::object();
    j["texts"] = texts;
    j["buttons"] = buttons;
    return j;
}

const bool sectionAdded = probe::registerDumpSection("calibrationWindow", windowSection);

// `locale NAME`: the locale the views format and parse their numbers in.
std::optional<QString> localeVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    // QLocale turns a name it does not know into the C locale, so C is accepted only when it was
    // asked for by name.
    const QString name = args.trimmed();
    const QLocale locale(name);
    if (name.isEmpty() || name.contains(QLatin1Char(' ')) || (locale.language() == QLocale::C && name != u"C"))
        return QStringLiteral("«locale» vuole il nome di una lingua, per esempio it_IT oppure en_US");
    // The default reaches windows made later; one already open has to be told separately below.
    QLocale::setDefault(locale);
    if (const auto part = ctx.parts.find("calibrationWindow"); part != ctx.parts.end())
        if (const auto win = std::static_pointer_cast<Window>(part->second); win && win->view) {
            win->view->setLocale(locale);
            settle();
        }
    return std::nullopt;
}

const bool localeAdded = probe::registerScriptVerb("locale", localeVerb);

// `zevor-probe grab calibration SHOW [--script FILE] [--size WxH] --png FILE`.
int grabCalibration(probe::ScriptContext& ctx, std::optional<QSize> size, const QString& png) {
    if (!ctx.playback) {
        probe::err() << "la vista calibration vuole il motore di riproduzione\n";
        return 1;
    }
    const auto c = probe::calibrationControllerOf(ctx, true);
    CalibrationView& view = openWindow(ctx, *c);
    // Grown to the minimum in each direction on its own: with a minimum of 960×640, asking for
    // 800×1000 gives 960×1000.
    if (size) view.resize(size->expandedTo(view.minimumSize()));
    settle();
    // Drawn by the widget into a pixmap, so the window need not be on screen; `save` gives false
    // when the file cannot be written.
    if (!view.grab().toImage().save(png, "PNG")) {
        probe::err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    probe::out() << QFileInfo(png).absoluteFilePath() << "\n";
    // After the path come the texts in reading order, so the output can be compared without
    // opening the picture.
    for (const Shown& s : shownTexts(view)) {
        if (s.button) probe::out() << "‹" << s.text << "›" << (s.button->isEnabled() ? "" : " disattivato") << "\n";
        else probe::out() << s.text << "\n";
    }
    return 0;
}

const bool grabAdded = probe::registerGrabView(QStringLiteral("calibration"), grabCalibration);

}  // namespace
