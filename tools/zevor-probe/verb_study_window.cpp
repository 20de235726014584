// The study window in a run: `study window open|close` (its content offscreen,
// the room without OpenGL), the dump section `studyWindow`, and
// `zevor-probe grab projection`.
#include "Script.h"
#include "Verb.h"

#include "control/ShowController.h"
#include "study/views/ProjectionStudyView.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>

using namespace zevor;
using namespace zevor::study;

namespace probe {
std::optional<QUuid> studySelection(ScriptContext& ctx);
}

namespace {

struct WindowPart {
    std::unique_ptr<ProjectionStudyView> view;
};

WindowPart& part(probe::ScriptContext& ctx) {
    auto it = ctx.parts.find("studyWindow");
    if (it == ctx.parts.end()) {
        auto made = std::make_shared<WindowPart>();
        WindowPart* raw = made.get();
        // The view is built on the controller: it goes first.
        ctx.beforeControllerGoes.push_back([raw] { raw->view.reset(); });
        it = ctx.parts.emplace("studyWindow", made).first;
    }
    return *static_cast<WindowPart*>(it->second.get());
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ProjectionStudyView& open(probe::ScriptContext& ctx) {
    WindowPart& p = part(ctx);
    if (!p.view) {
        p.view = std::make_unique<ProjectionStudyView>(*ctx.controller);
        p.view->setAttribute(Qt::WA_DontShowOnScreen);
        p.view->resize(1400, 860);
        p.view->show();
        // The run's selection is the window's, as if the run's edits had been made in it.
        p.view->editor().select(probe::studySelection(ctx));
        p.view->refresh();
        settle();
    }
    return *p.view;
}

Json dumpWindow(probe::ScriptContext& ctx) {
    auto it = ctx.parts.find("studyWindow");
    if (it == ctx.parts.end()) return Json(Json::value_t::discarded);  // runs that never opened it dump as before
    auto* view = static_cast<WindowPart*>(it->second.get())->view.get();
    if (!view) return nullptr;
    if (view->editor().locale() != QLocale()) view->setLocale(QLocale());  // the run's `locale` may have moved
    view->refresh();
    Json texts = Json::array();
    for (const QString& t : view->visibleTexts()) texts.push_back(t.toStdString());
    Json buttons = Json::array();
    for (const auto& b : view->visibleButtons()) buttons.push_back({{"text", b.text.toStdString()}, {"enabled", b.enabled}});
    return {{"texts", texts}, {"buttons", buttons}};
}

const bool registered = probe::registerDumpSection("studyWindow", dumpWindow);

}  // namespace

namespace probe {

ProjectionStudyView* studyWindow(ScriptContext& ctx) {
    auto it = ctx.parts.find("studyWindow");
    return it == ctx.parts.end() ? nullptr : static_cast<WindowPart*>(it->second.get())->view.get();
}

std::optional<QString> studyWindowVerb(ScriptContext& ctx, const QStringList& words) {
    if (words.size() != 1 || (words[0] != u"open" && words[0] != u"close"))
        return QStringLiteral("«study window» vuole open oppure close");
    if (words[0] == u"open") {
        open(ctx);
        return std::nullopt;
    }
    part(ctx).view.reset();
    return std::nullopt;
}

// What the run's editor chose reaches the open window: its selection, and a view asked for.
void followInWindow(ScriptContext& ctx, const std::optional<QUuid>& selection, const QString& view) {
    ProjectionStudyView* w = studyWindow(ctx);
    if (!w) return;
    if (w->editor().locale() != QLocale()) w->setLocale(QLocale());
    w->editor().select(selection);
    w->refresh();
    if (view.isEmpty()) return;
    if (QPushButton* b = w->viewButton(view); b && b->isVisibleTo(w)) b->click();
}

// grab projection: the window as the script left it, opened here when it did not.
int grabProjection(ScriptContext& ctx, const QSize& size, const QString& png) {
    ProjectionStudyView& view = open(ctx);
    view.resize(size);
    view.refresh();
    settle();
    if (!view.grab().toImage().save(png, "PNG")) {
        err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    out() << QFileInfo(png).absoluteFilePath() << "\n";
    for (const QString& t : view.visibleTexts()) out() << QString(t).replace(QLatin1Char('\n'), QLatin1Char(' ')) << "\n";
    return 0;
}

}  // namespace probe
