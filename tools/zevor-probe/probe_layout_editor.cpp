// `zevor-probe run` verbs for the layout editor page, offscreen: `editor
// open [W H]`, `editor tool|snap|click|drag|hover|key …`; the dump sections
// "editor" (the page's state, null while closed) and "layout" (the engine's
// layout as the show file writes it, screens without ids, with their labels).
#include "Script.h"

#ifdef ZEVOR_HAVE_layout_views

#include "stage/views/LayoutCanvas.h"
#include "stage/views/ScreenLayoutPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <map>
#include <memory>

namespace {

using namespace zevor;

struct EditorPage {
    std::unique_ptr<ScreenLayoutPage> page;
    QSize offered{1024, 576};
};

EditorPage& open() {
    static EditorPage p;
    return p;
}

QPointF widgetPoint(double x, double y) {
    return open().page->canvas().drawnRect().topLeft() + QPointF(x, y);
}

void sendMouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    auto& canvas = open().page->canvas();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &e);
}

std::optional<QString> numbers(const QStringList& parts, int from, int count, std::vector<double>& out) {
    if (parts.size() < from + count) return QStringLiteral("mancano dei numeri");
    for (int i = from; i < from + count; ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v)) return QStringLiteral("numero non valido: «") + parts[i] + QStringLiteral("»");
        out.push_back(v);
    }
    return std::nullopt;
}

std::optional<QString> editorVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("«editor» conosce open, tool, snap, click, drag, hover, key");
    const QString what = parts[0];
    auto& state = open();
    if (what == u"open") {
        QSize size(1024, 576);
        if (parts.size() == 3) {
            std::vector<double> v;
            if (auto e = numbers(parts, 1, 2, v)) return e;
            if (v[0] < 0 || v[1] < 0 || v[0] > 16384 || v[1] > 16384)
                return QStringLiteral("«editor open» vuole una misura da 0 a 16384 punti");
            size = QSize(int(v[0]), int(v[1]));
        } else if (parts.size() != 1) {
            return QStringLiteral("«editor open» vuole nessuna misura o larghezza e altezza");
        }
        state.page = std::make_unique<ScreenLayoutPage>(*ctx.controller, &ctx.settings);
        // The page goes with the run's controller, before the application does.
        QObject::connect(ctx.controller.get(), &QObject::destroyed, [] { open().page.reset(); });
        state.page->setMinimumSize(0, 0);
        state.page->show();
        // The canvas gets exactly the offered size.
        state.page->canvas().setFixedSize(size);
        state.page->adjustSize();
        QApplication::processEvents();
        state.offered = size;
        return std::nullopt;
    }
    if (!state.page) return QStringLiteral("l'editor non è aperto: «editor open» prima");
    auto& editor = state.page->editor();
    auto& canvas = state.page->canvas();
    if (what == u"tool") {
        const auto tool = parts.size() == 2 ? ScreenLayoutEditor::toolFromRaw(parts[1]) : std::nullopt;
        if (!tool) return QStringLiteral("«editor tool» vuole select, rectangle o shape");
        editor.setTool(*tool);
    } else if (what == u"snap") {
        if (parts.size() != 2 || (parts[1] != u"on" && parts[1] != u"off"))
            return QStringLiteral("«editor snap» vuole on oppure off");
        editor.setSnap(parts[1] == u"on");
    } else if (what == u"click") {
        std::vector<double> v;
        if (auto e = numbers(parts, 1, 2, v)) return e;
        const QPointF at = widgetPoint(v[0], v[1]);
        sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    } else if (what == u"drag") {
        std::vector<double> v;
        if (auto e = numbers(parts, 1, 4, v)) return e;
        int steps = 4;
        if (parts.size() == 7 && parts[5] == u"steps") {
            bool ok = false;
            steps = parts[6].toInt(&ok);
            if (!ok || steps < 1 || steps > 1000) return QStringLiteral("«steps» vuole un numero da 1 a 1000");
        } else if (parts.size() != 5) {
            return QStringLiteral("«editor drag» vuole X0 Y0 X1 Y1 [steps N]");
        }
        const QPointF from = widgetPoint(v[0], v[1]), to = widgetPoint(v[2], v[3]);
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) sendMouse(QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (what == u"hover") {
        if (parts.size() == 2 && parts[1] == u"out") {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&canvas, &leave);
        } else {
            std::vector<double> v;
            if (auto e = numbers(parts, 1, 2, v)) return e;
            sendMouse(QEvent::MouseMove, widgetPoint(v[0], v[1]), Qt::NoButton);
        }
    } else if (what == u"key") {
        static const std::map<QString, int> keys = {
            {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Right"), Qt::Key_Right},   {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Down"), Qt::Key_Down},     {QStringLiteral("Delete"), Qt::Key_Delete},
            {QStringLiteral("Backspace"), Qt::Key_Backspace}, {QStringLiteral("Return"), Qt::Key_Return}};
        const auto it = parts.size() >= 2 ? keys.find(parts[1]) : keys.end();
        if (it == keys.end())
            return QStringLiteral("«editor key» vuole Escape, Left, Right, Up, Down, Delete, Backspace o Return");
        Qt::KeyboardModifiers mods;
        if (parts.size() == 3 && parts[2] == u"shift") mods = Qt::ShiftModifier;
        else if (parts.size() != 2) return QStringLiteral("«editor key» conosce solo «shift» dopo il tasto");
        // Keys reach the page only through the focused canvas.
        if (!editor.canvasFocused()) return std::nullopt;
        QKeyEvent e(QEvent::KeyPress, it->second, mods);
        QApplication::sendEvent(&canvas, &e);
    } else {
        return QStringLiteral("«editor» conosce open, tool, snap, click, drag, hover, key");
    }
    return std::nullopt;
}

Json point(NormPoint p) { return Json::array({p.x, p.y}); }

Json editorSection(probe::ScriptContext&) {
    auto& state = open();
    if (!state.page) return nullptr;
    auto& editor = state.page->editor();
    auto& canvas = state.page->canvas();
    Json polygon = Json::array();
    for (const auto& p : editor.polygon()) polygon.push_back(point(p));
    Json order = Json::array();
    for (const auto& s : editor.editorOrder()) order.push_back(s.name.toStdString());
    Json handles = Json::array();
    for (const auto& h : canvas.handles())
        handles.push_back({{"kind", h.kind == LayoutCanvas::Handle::Kind::dot ? "dot" : "square"},
                           {"x", h.center.x()},
                           {"y", h.center.y()}});
    const auto selected = editor.selectedScreen();
    const auto drawing = editor.drawing();
    const auto pointer = state.page->pointerText();
    const QSizeF drawn = canvas.drawnSize();
    return {{"tool", ScreenLayoutEditor::rawValue(editor.tool()).toStdString()},
            {"selected", selected ? Json(selected->name.toStdString()) : Json(nullptr)},
            {"polygon", polygon},
            {"drawing", drawing ? drawing->toJson() : Json(nullptr)},
            {"hint", state.page->hintText().toStdString()},
            {"pointer", pointer ? Json(pointer->toStdString()) : Json(nullptr)},
            {"order", order},
            {"focused", editor.canvasFocused()},
            {"canvas", Json::array({drawn.width(), drawn.height()})},
            {"handles", handles}};
}

Json layoutSection(probe::ScriptContext& ctx) {
    const ScreenLayout& l = ctx.controller->engine().layout();
    Json j = l.toJson();
    Json screens = Json::array();
    for (const auto& s : l.screens) {
        Json one = s.toJson();
        one.erase("id");
        const double w = std::round(s.frame.width * l.canvasWidth), h = std::round(s.frame.height * l.canvasHeight);
        one["label"] = QString(QString::number(qint64(w)) + QStringLiteral(" × ") + QString::number(qint64(h)) +
                               QStringLiteral(" px"))
                           .toStdString();
        screens.push_back(one);
    }
    j["screens"] = screens;
    return j;
}

const bool registered = probe::registerScriptVerb("editor", editorVerb) &&
                        probe::registerDumpSection("editor", editorSection) &&
                        probe::registerDumpSection("layout", layoutSection);

}  // namespace

#endif
