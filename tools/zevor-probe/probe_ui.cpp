// zevor-probe `run` verbs that drive the application's windows, built offscreen on the run's
// controller, settings, alerts, panels and clock: `ui open|close|click|type|pick|key`,
// `setting KEY JSON`; the dump sections "ui" and "settings". A window's content registers
// itself below with its `state`.
#include "ProbeUi.h"
#include "Script.h"

#include "app/WindowCatalogue.h"
#include "board/views/BoardConsoleView.h"
#include "programming/InspectorView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>

#include <algorithm>

namespace probe {

using namespace zevor;

namespace {

// Owns the widget: erasing the entry from the list deletes the window. `state` may be empty, and
// the dump then writes null for it.
struct OpenWindow {
    QString id;
    QString title;
    std::unique_ptr<QWidget> widget;
    WindowState state;
};

struct UiParts {
    // In order of opening. Searches go through them in this order, and `ui key` falls back to the
    // last one.
    std::vector<OpenWindow> windows;
    QStringList requests;
    // Set by `ui click` and `ui type`. It becomes null by itself when the control is deleted, for
    // example with its window.
    QPointer<QWidget> focus;
};

std::map<QString, WindowContent>& contents() {
    // Built on first use, so registrations made while static objects are being initialised work in
    // whatever order the source files come.
    static std::map<QString, WindowContent> m;
    return m;
}

UiParts& parts(ScriptContext& ctx) {
    auto& slot = ctx.parts["ui"];
    // Created by the first `ui` verb, dump or openWindow() of a run. Window requests are recorded
    // from that moment on.
    if (!slot) {
        auto p = std::make_shared<UiParts>();
        // The windows read the controller as they go.
        ctx.beforeControllerGoes.push_back([weak = std::weak_ptr<UiParts>(p)] {
            // Deletes the windows while the controller is still alive. The hook holds a weak
            // pointer, so it neither prolongs the life of the parts nor fails if they went first.
            if (auto ui = weak.lock()) ui->windows.clear();
        });
        // Every window the controller asks for, by flag or by id, in order.
        QObject::connect(ctx.controller.get(), &ShowController::windowRequested, ctx.controller.get(),
                         [weak = std::weak_ptr<UiParts>(p)](const QString& id) {
                             if (auto ui = weak.lock()) ui->requests << id;
                         });
        slot = p;
    }
    // The cast makes a temporary shared pointer, but the one in ctx.parts keeps the object alive,
    // so the reference stays valid as long as that slot does.
    return *std::static_pointer_cast<UiParts>(slot);
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone can leave deleteLater() objects pending when no event loop is
        // being returned to, so their deletion is forced. It may post further events, hence
        // several passes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// TEXT as written, or a JSON string when it starts with a quote (for texts with blanks).
std::optional<QString> textArgument(const QString& raw, QString& rest) {
    // `raw` and `rest` must be different strings, because clearing one would otherwise empty the
    // other.
    rest.clear();
    if (!raw.startsWith(QLatin1Char('"'))) {
        // Without a quote the text ends at the first blank: `Nome Sala` gives "Nome" and leaves
        // "Sala".
        const int blank = raw.indexOf(QLatin1Char(' '));
        rest = blank < 0 ? QString() : raw.mid(blank + 1).trimmed();
        return blank < 0 ? raw : raw.left(blank);
    }
    // Find the closing quote that ends a valid JSON string.
    for (int end = 1; end < raw.size(); ++end) {
        // A quote after a backslash belongs to the text and does not close it.
        if (raw[end] != QLatin1Char('"') || raw[end - 1] == QLatin1Char('\\')) continue;
        // Wrapped in brackets because QJsonDocument accepts only an array or an object at the top
        // level. For `"Via nero" 2` the closing quote is at index 9, the text is `Via nero` and
        // the rest is `2`.
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + raw.left(end + 1) + "]").toUtf8());
        if (!doc.isArray()) return std::nullopt;
        rest = raw.mid(end + 1).trimmed();
        return doc.array().at(0).toString();
    }
    return std::nullopt;
}

QString kindOf(const QWidget* w) {
    // Tested before the general button, since a QCheckBox is also a QAbstractButton. An empty kind
    // at the end keeps a widget out of controlsOf(). The line edit inside a spin box or an
    // editable combo box is a child widget and counts as a field of its own.
    if (qobject_cast<const QCheckBox*>(w)) return QStringLiteral("checkbox");
    if (qobject_cast<const QAbstractButton*>(w)) return QStringLiteral("button");
    if (qobject_cast<const QLineEdit*>(w)) return QStringLiteral("field");
    if (qobject_cast<const QComboBox*>(w)) return QStringLiteral("picker");
    if (qobject_cast<const QAbstractSpinBox*>(w)) return QStringLiteral("number");
    if (qobject_cast<const QListWidget*>(w)) return QStringLiteral("list");
    if (qobject_cast<const QLabel*>(w)) return QStringLiteral("text");
    return {};
}

QString textOf(const QWidget* w) {
    // Number boxes and lists have no text here, so they can be found only by tooltip or accessible
    // name.
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    return {};
}

// The controls of a window shown now, in reading order (top to bottom, then left to right).
std::vector<QWidget*> controlsOf(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window) && !kindOf(w).isEmpty()) out.push_back(w);
    // A control's place is its position in each parent from the window down, so what a scroll
    // area holds reads between what is above and below the area, however far it runs.
    auto place = [window](QWidget* w) {
        std::vector<std::pair<int, int>> key;
        // Climbs from the control to the window, so the pairs come out innermost first and are
        // reversed. With a scroll area at y 100, content at y 900 inside it has a key starting
        // with 100 and sorts before a label at y 300 in the window, although it lies further down.
        for (QWidget* at = w; at && at != window; at = at->parentWidget()) key.emplace_back(at->y(), at->x());
        std::reverse(key.begin(), key.end());
        return key;
    };
    // Pairs compare y first, then x, and a parent sorts before what it contains. Controls with
    // equal places keep the order of the widget tree.
    std::stable_sort(out.begin(), out.end(), [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
    return out;
}

bool names(const QWidget* w, const QString& text) {
    // The whole text must match, including case and any trailing ellipsis.
    return textOf(w) == text || w->toolTip() == text || w->accessibleName() == text;
}

// The Nth (from 1) shown control of the kinds that `accept` takes whose text, tooltip or
// accessible name is TEXT, in every open window.
QWidget* find(UiParts& ui, const QString& text, int n, const std::function<bool(QWidget*)>& accept) {
    // The count drops only when the two tests before it hold, so it runs over matches alone and
    // continues from one window to the next. With n = 2 the first match leaves 1 and the second
    // reaches 0.
    for (auto& w : ui.windows)
        for (QWidget* c : controlsOf(w.widget.get()))
            if (accept(c) && names(c, text) && --n == 0) return c;
    return nullptr;
}

void sendKey(QWidget* to, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Sent straight to the widget, so the window needs no real activation or keyboard focus. Press
    // and release both go out because buttons act on the release of Space.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &release);
}

std::optional<QString> open(ScriptContext& ctx, UiParts& ui, const QString& id) {
    const auto it = contents().find(id);
    if (it == contents().end()) {
        QStringList known;
        for (const auto& [k, v] : contents()) known << k;
        return QStringLiteral("«ui open»: nessuna finestra «") + id + QStringLiteral("» (note: ") + known.join(u", ") + u')';
    }
    // An id that is already open counts as success, so no id has two windows. openWindow() relies
    // on this to return the existing one.
    for (auto& w : ui.windows)
        if (w.id == id) return std::nullopt;  // open already: raised
    OpenWindow w;
    w.id = id;
    const WindowSpec* spec = windowSpec(id);
    w.title = spec ? spec->title : id;
    // The factory's plain pointer becomes owned here, so the widget must come without a parent
    // that would delete it as well.
    w.widget.reset(it->second.make(ctx));
    w.state = it->second.state;
    // The catalogue's minimum size wins when there is one. Otherwise the widget keeps its own size
    // but gets at least 400x300: 200x100 becomes 400x300, while 420x800 stays. The next line then
    // raises the result to the widget's own minimum.
    const QSize size = spec && spec->minimumSize ? *spec->minimumSize : w.widget->size().expandedTo(QSize(400, 300));
    w.widget->resize(size.expandedTo(w.widget->minimumSize()));
    w.widget->setWindowTitle(w.title);
    w.widget->show();
    ui.windows.push_back(std::move(w));
    settle();
    return std::nullopt;
}

std::optional<QString> uiVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    // As with the other verbs, a returned text is the error to report and nullopt means success.
    UiParts& ui = parts(ctx);
    const int blank = args.indexOf(QLatin1Char(' '));
    const QString word = blank < 0 ? args : args.left(blank);
    const QString rest = blank < 0 ? QString() : args.mid(blank + 1).trimmed();
    if (word == u"open") return open(ctx, ui, rest);
    if (word == u"close") {
        const auto it = std::find_if(ui.windows.begin(), ui.windows.end(), [&](const OpenWindow& w) { return w.id == rest; });
        if (it == ui.windows.end()) return QStringLiteral("«ui close»: la finestra «") + rest + QStringLiteral("» non è aperta");
        ui.windows.erase(it);
        settle();
        return std::nullopt;
    }
    if (word == u"click") {
        QString after;
        const auto text = textArgument(rest, after);
        if (!text) return QStringLiteral("«ui click» vuole un testo (tra virgolette se ha spazi)");
        bool ok = true;
        // An omitted number means the first match. A word or a number below 1 is refused, because
        // find() counts from 1.
        const int n = after.isEmpty() ? 1 : after.toInt(&ok);
        if (!ok || n < 1) return QStringLiteral("«ui click»: «") + after + QStringLiteral("» non è un numero da 1 in su");
        QWidget* target = find(ui, *text, n, [](QWidget* w) { return qobject_cast<QAbstractButton*>(w) != nullptr; });
        if (!target) return QStringLiteral("«ui click»: nessun controllo «") + *text + QStringLiteral("»");
        // click() does nothing on a disabled button, so without this test the step would seem to
        // succeed.
        if (!target->isEnabled()) return QStringLiteral("«ui click»: «") + *text + QStringLiteral("» è disattivato");
        // Remembered before the click, because the click may delete the button. The QPointer then
        // clears itself, whereas storing the pointer afterwards could keep a dead one.
        ui.focus = target;
        static_cast<QAbstractButton*>(target)->click();
        settle();
        return std::nullopt;
    }
    if (word == u"type") {
        QString after;
        const auto field = textArgument(rest, after);
        QString ignored;
        // Reads on from where the first argument ended, so either text can be quoted or plain.
        const auto text = textArgument(after, ignored);
        if (!field || !text) return QStringLiteral("«ui type» vuole il campo e il testo (tra virgolette se hanno spazi)");
        auto* edit = qobject_cast<QLineEdit*>(find(ui, *field, 1, [](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; }));
        if (!edit) {
            // The placeholder is tried only when no field matches by text, tooltip or accessible
            // name. The first visible one in order of opening is taken.
            for (auto& w : ui.windows)
                for (QLineEdit* e : w.widget->findChildren<QLineEdit*>())
                    if (!edit && e->isVisibleTo(w.widget.get()) && e->placeholderText() == *field) edit = e;
        }
        if (!edit) return QStringLiteral("«ui type»: nessun campo «") + *field + QStringLiteral("»");
        if (!edit->isEnabled()) return QStringLiteral("«ui type»: il campo «") + *field + QStringLiteral("» è disattivato");
        edit->setFocus();
        ui.focus = edit;
        // The selection makes the first typed character replace the old text. An empty text types
        // nothing, so Backspace has to delete the selection instead.
        edit->selectAll();
        if (text->isEmpty()) sendKey(edit, Qt::Key_Backspace);
        for (const QChar c : *text) {
            // A line edit inserts the event's text, so the key code need not match the character.
            // Sending one character at a time lets handlers of each edit run as they do with real
            // typing.
            sendKey(edit, Qt::Key_unknown, QString(c));
            settle();
        }
        settle();
        return std::nullopt;
    }
    if (word == u"pick") {
        QString after;
        const auto picker = textArgument(rest, after);
        QString ignored;
        const auto entry = textArgument(after, ignored);
        if (!picker || !entry) return QStringLiteral("«ui pick» vuole il selettore e la voce");
        auto* box = qobject_cast<QComboBox*>(find(ui, *picker, 1, [](QWidget* w) { return qobject_cast<QComboBox*>(w) != nullptr; }));
        if (!box) return QStringLiteral("«ui pick»: nessun selettore «") + *picker + QStringLiteral("»");
        const int index = box->findText(*entry);
        if (index < 0) return QStringLiteral("«ui pick»: «") + *picker + QStringLiteral("» non ha la voce «") + *entry + u'»';
        box->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user. It is emitted by hand so that code listening to it runs too, even when the entry
        // was already current.
        emit box->activated(index);
        settle();
        return std::nullopt;
    }
    if (word == u"key") {
        static const std::map<QString, int> keys = {{QStringLiteral("Return"), Qt::Key_Return},
                                                    {QStringLiteral("Enter"), Qt::Key_Enter},
                                                    {QStringLiteral("Escape"), Qt::Key_Escape},
                                                    {QStringLiteral("Tab"), Qt::Key_Tab},
                                                    {QStringLiteral("Space"), Qt::Key_Space},
                                                    {QStringLiteral("Backspace"), Qt::Key_Backspace},
                                                    {QStringLiteral("Delete"), Qt::Key_Delete},
                                                    {QStringLiteral("Up"), Qt::Key_Up},
                                                    {QStringLiteral("Down"), Qt::Key_Down},
                                                    {QStringLiteral("Left"), Qt::Key_Left},
                                                    {QStringLiteral("Right"), Qt::Key_Right}};
        const auto it = keys.find(rest);
        if (it == keys.end()) return QStringLiteral("«ui key» conosce Return, Enter, Escape, Tab, Space, Backspace, Delete e le frecce");
        if (ui.windows.empty()) return QStringLiteral("«ui key»: nessuna finestra aperta");
        // Without a remembered control the key goes to the window opened last.
        QWidget* to = ui.focus ? ui.focus.data() : ui.windows.back().widget.get();
        // Space carries its character so that a field inserts it. The other keys act through their
        // code alone.
        sendKey(to, it->second, it->second == Qt::Key_Space ? QStringLiteral(" ") : QString());
        settle();
        return std::nullopt;
    }
    return QStringLiteral("«ui» conosce open, close, click, type, pick, key");
}

std::optional<QString> settingVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    const int blank = args.indexOf(QLatin1Char(' '));
    if (blank < 0) return QStringLiteral("«setting» vuole la chiave e un valore JSON");
    const QString key = args.left(blank);
    const QJsonDocument doc = QJsonDocument::fromJson(("[" + args.mid(blank + 1).trimmed() + "]").toUtf8());
    // The brackets added above would turn `1,2` into a valid array of two, and an empty value into
    // an array of none. The size test refuses both.
    if (!doc.isArray() || doc.array().size() != 1)
        return QStringLiteral("«setting»: «") + args.mid(blank + 1).trimmed() + QStringLiteral("» non è un valore JSON");
    ctx.settings.setValue(key, doc.array().at(0).toVariant());
    return std::nullopt;
}

Json controlJson(QWidget* w) {
    Json c = {{"kind", kindOf(w).toStdString()},
              {"text", textOf(w).toStdString()},
              {"name", w->accessibleName().toStdString()},
              {"enabled", w->isEnabled()},
              {"tooltip", w->toolTip().toStdString()}};
    // Present only for buttons that can be checked, so a missing "checked" differs from false.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) c["checked"] = b->isChecked();
    // Whole and decimal boxes are separate Qt classes. Any other kind of spin box is listed as a
    // number without a value.
    if (auto* s = qobject_cast<QSpinBox*>(w)) c["value"] = s->value();
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) c["value"] = s->value();
    return c;
}

Json uiDump(ScriptContext& ctx) {
    // Creates the parts when needed, so a run that never used `ui` dumps empty lists.
    UiParts& ui = parts(ctx);
    Json windows = Json::array();
    for (auto& w : ui.windows) {
        Json controls = Json::array();
        for (QWidget* c : controlsOf(w.widget.get())) controls.push_back(controlJson(c));
        Json entry = {{"id", w.id.toStdString()}, {"title", w.title.toStdString()}, {"controls", controls}};
        entry["state"] = w.state ? w.state(w.widget.get()) : Json(nullptr);
        windows.push_back(entry);
    }
    Json requests = Json::array();
    for (const QString& id : ui.requests) requests.push_back(id.toStdString());
    return {{"windows", windows}, {"requests", requests}, {"clipboard", QGuiApplication::clipboard()->text().toStdString()}};
}

Json settingsDump(ScriptContext& ctx) {
    Json out = Json::object();
    for (const QString& key : ctx.settings.keys()) {
        // The key was just listed by the same settings, so the value is present and can be
        // dereferenced.
        const QVariant v = *ctx.settings.value(key);
        // Booleans, integers, decimals and string lists keep their JSON type. The rest is written
        // as QVariant's string form.
        switch (v.typeId()) {
        case QMetaType::Bool: out[key.toStdString()] = v.toBool(); break;
        case QMetaType::Int:
        case QMetaType::LongLong: out[key.toStdString()] = v.toLongLong(); break;
        case QMetaType::Double: out[key.toStdString()] = v.toDouble(); break;
        case QMetaType::QStringList: {
            Json list = Json::array();
            for (const QString& s : v.toStringList()) list.push_back(s.toStdString());
            out[key.toStdString()] = list;
            break;
        }
        default: out[key.toStdString()] = v.toString().toStdString();
        }
    }
    return out;
}

Json boardState(QWidget* widget) {
    // The cast is unchecked. It holds because this function is registered together with the
    // factory that makes a BoardConsoleView, and it must not be paired with another one.
    const auto s = static_cast<BoardConsoleView*>(widget)->state();
    Json boxes = Json::array();
    for (const auto& b : s.boxes)
        boxes.push_back({{"number", b.number}, {"line", b.line.toStdString()}, {"enabled", b.enabled}, {"armed", b.armed},
                         {"opened", b.opened}});
    Json prizes = Json::array();
    for (const auto& p : s.prizes)
        prizes.push_back({{"number", p.number}, {"label", p.label.toStdString()}, {"column", p.column}, {"row", p.row},
                          {"enabled", p.enabled}, {"out", p.out}, {"highlighted", p.highlighted}, {"armed", p.armed}});
    Json banner = Json::array();
    for (const QString& l : s.banner) banner.push_back(l.toStdString());
    return {{"cue", s.cue ? Json(s.cue->toStdString()) : Json(nullptr)},
            {"onAir", s.onAir},
            {"badge", s.badge.toStdString()},
            {"offerBadge", s.offerBadge.toStdString()},
            {"banner", banner},
            {"boxes", boxes},
            {"prizes", prizes},
            {"counter", s.counter.toStdString()}};
}

// The constant exists for its initialiser, which registers everything before main() runs. The
// chain stops at the first registration that returns false.
const bool registered = [] {
    registerWindowContent(QStringLiteral("board"), {[](ScriptContext& ctx) -> QWidget* { return new BoardConsoleView(*ctx.controller); },
                                                    boardState});
    // The main window's cue inspector, following the standby cue.
    registerWindowContent(QStringLiteral("inspector"), {[](ScriptContext& ctx) -> QWidget* {
                                                            auto* v = new InspectorView(*ctx.controller, nullptr,
                                                                                        ctx.controller->services().settings);
                                                            // open() keeps this size unless the catalogue gives
                                                            // the window a minimum of its own.
                                                            v->resize(420, 800);
                                                            return v;
                                                        },
                                                        nullptr});
    return registerScriptVerb("ui", uiVerb) && registerScriptVerb("setting", settingVerb) &&
           registerDumpSection("ui", uiDump) && registerDumpSection("settings", settingsDump);
}();

}  // namespace

bool registerWindowContent(const QString& id, WindowContent content) {
    // Registering an id again replaces its content for later openings. Windows already open keep
    // the state function they copied.
    contents()[id] = std::move(content);
    return true;
}

QWidget* openWindow(ScriptContext& ctx, const QString& id) {
    UiParts& ui = parts(ctx);
    // A value here is an error text, which is dropped: the caller only sees null. The returned
    // widget still belongs to the run and lives until `ui close` or the end of the controller.
    if (open(ctx, ui, id)) return nullptr;
    for (auto& w : ui.windows)
        if (w.id == id) return w.widget.get();
    return nullptr;
}

std::vector<QString> windowControlLines(QWidget* window) {
    std::vector<QString> out;
    for (QWidget* c : controlsOf(window)) {
        // Line breaks become blanks so that each control takes one line. replace() changes the
        // copy returned by textOf(), not the control. A checked box could read `checkbox «Loop»
        // [loop] attivo`.
        QString line = kindOf(c) + QStringLiteral(" «") + textOf(c).replace(QLatin1Char('\n'), QLatin1Char(' ')) + u'»';
        if (!c->accessibleName().isEmpty()) line += QStringLiteral(" [") + c->accessibleName() + u']';
        if (!c->isEnabled()) line += QStringLiteral(" disattivato");
        if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isCheckable() && b->isChecked()) line += QStringLiteral(" attivo");
        out.push_back(line);
    }
    return out;
}

}  // namespace probe
