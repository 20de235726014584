// `zevor-probe run` verbs for the layout editor page, offscreen: `editor
// open [W H]`, `editor tool|snap|click|drag|hover|key …`; the dump sections
// "editor" (the page's state, null while closed) and "layout" (the engine's
// layout as the show file writes it, screens without ids, with their labels).
#include "Script.h"


#include "layout/views/ImportSheet.h"
#include "layout/views/LayoutCanvas.h"
#include "layout/views/LayoutPanels.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <map>
#include <memory>

namespace {

using namespace zevor;

// Holds the one editor page of the process; an empty pointer means the editor is closed, which the
// verbs and dump sections test before use.
struct EditorPage {
    std::unique_ptr<ScreenLayoutPage> page;
    QSize offered{1024, 576};
};

// A function-local static, created on first use, gives the verbs and the dump sections the same
// page without passing it around.
EditorPage& open() {
    static EditorPage p;
    return p;
}

// Script coordinates count from the top left of the drawn layout, not of the widget. If the
// drawing starts at (12, 30), the script's (100, 50) is the widget's (112, 80). The page must be
// open.
QPointF widgetPoint(double x, double y) {
    return open().page->canvas().drawnRect().topLeft() + QPointF(x, y);
}

// Qt separates the button that caused an event from the buttons held after it: a move has no
// causing button, a press holds the left one, a release holds none. sendEvent delivers at once, so
// the editor has reacted when this returns.
void sendMouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    auto& canvas = open().page->canvas();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &e);
}

// Declared ahead because editorVerb passes it the words it does not handle itself.
std::optional<QString> panelVerb(probe::ScriptContext& ctx, const QString& args, const QStringList& parts,
                                 ScreenLayoutPage& page);

// Handles opening and the canvas input, and leaves the rest to panelVerb. Mouse and key input goes
// through real Qt events to the canvas, so it takes the same path as a user's.
std::optional<QString> editorVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("«editor» conosce open, tool, snap, click, drag, hover, key");
    const QString what = parts[0];
    auto& state = open();
    if (what == u"open") {
        QSize size(1024, 576);
        // Either no size or both sides: one word keeps 1024 by 576, three words give the size, and
        // any other count is refused.
        if (parts.size() == 3) {
            std::vector<double> v;
            if (auto e = probe::lineNumbers(parts, 1, 2, v)) return e;
            // Zero is allowed, so a script can try a canvas with no area. Fractions are cut below:
            // 800.9 becomes 800.
            if (v[0] < 0 || v[1] < 0 || v[0] > 16384 || v[1] > 16384)
                return QStringLiteral("«editor open» vuole una misura da 0 a 16384 punti");
            size = QSize(int(v[0]), int(v[1]));
        } else if (parts.size() != 1) {
            return QStringLiteral("«editor open» vuole nessuna misura o larghezza e altezza");
        }
        // Opening again replaces the page: the new one is built first, then the assignment
        // destroys the old one. References taken from the earlier page must not be kept.
        state.page = std::make_unique<ScreenLayoutPage>(*ctx.controller, &ctx.settings);
        // The page goes with the run's controller, before the application does.
        QObject::connect(ctx.controller.get(), &QObject::destroyed, [] { open().page.reset(); });
        state.page->setMinimumSize(0, 0);
        state.page->show();
        // The canvas gets exactly the offered size.
        state.page->canvas().setFixedSize(size);
        state.page->adjustSize();
        // Lets pending layout and show events run now, so the positions read by the next script
        // line are settled.
        QApplication::processEvents();
        state.offered = size;
        return std::nullopt;
    }
    // From here on every subcommand needs the page, so this one test protects the references taken
    // below.
    if (!state.page) return QStringLiteral("l'editor non è aperto: «editor open» prima");
    auto& editor = state.page->editor();
    auto& canvas = state.page->canvas();
    if (what == u"tool") {
        // A wrong number of words and an unknown tool both end as an empty optional, which one
        // message then covers.
        const auto tool = parts.size() == 2 ? ScreenLayoutEditor::toolFromRaw(parts[1]) : std::nullopt;
        if (!tool) return QStringLiteral("«editor tool» vuole select, rectangle o shape");
        editor.setTool(*tool);
    } else if (what == u"snap") {
        if (parts.size() != 2 || (parts[1] != u"on" && parts[1] != u"off"))
            return QStringLiteral("«editor snap» vuole on oppure off");
        editor.setSnap(parts[1] == u"on");
    } else if (what == u"click") {
        std::vector<double> v;
        if (auto e = probe::lineNumbers(parts, 1, 2, v)) return e;
        // Computed once, so press and release land on the same point even if the press changes
        // what is drawn.
        const QPointF at = widgetPoint(v[0], v[1]);
        sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    } else if (what == u"drag") {
        std::vector<double> v;
        int steps = 4;
        // The count of moves stays 4 unless the line gives another; the four numbers are the start
        // and end points.
        if (auto e = probe::dragArguments(parts, QStringLiteral("editor"), v, steps)) return e;
        const QPointF from = widgetPoint(v[0], v[1]), to = widgetPoint(v[2], v[3]);
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The moves run in equal parts and the last one falls on the end point: from x 0 to 100 in
        // 4 steps they are at 25, 50, 75 and 100. The cast to double matters, as an integer i /
        // steps would be 0 until the last step.
        for (int i = 1; i <= steps; ++i) sendMouse(QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (what == u"hover") {
        // `hover out` sends the Leave event a real pointer causes, since no move inside the canvas
        // can express that.
        if (parts.size() == 2 && parts[1] == u"out") {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&canvas, &leave);
        } else {
            std::vector<double> v;
            if (auto e = probe::lineNumbers(parts, 1, 2, v)) return e;
            // No button is held, which is what sets a hover apart from a drag.
            sendMouse(QEvent::MouseMove, widgetPoint(v[0], v[1]), Qt::NoButton);
        }
    } else if (what == u"key") {
        static const std::map<QString, int> keys = {
            {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Right"), Qt::Key_Right},   {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Down"), Qt::Key_Down},     {QStringLiteral("Delete"), Qt::Key_Delete},
            {QStringLiteral("Backspace"), Qt::Key_Backspace}, {QStringLiteral("Return"), Qt::Key_Return}};
        // A missing key name takes the same route as an unknown one, through the end iterator.
        const auto it = parts.size() >= 2 ? keys.find(parts[1]) : keys.end();
        if (it == keys.end())
            return QStringLiteral("«editor key» vuole Escape, Left, Right, Up, Down, Delete, Backspace o Return");
        Qt::KeyboardModifiers mods;
        // Two words mean a plain key and three must end in "shift"; other combinations are refused
        // before anything is sent.
        if (parts.size() == 3 && parts[2] == u"shift") mods = Qt::ShiftModifier;
        else if (parts.size() != 2) return QStringLiteral("«editor key» conosce solo «shift» dopo il tasto");
        // Keys reach the page only through the focused canvas.
        if (!editor.canvasFocused()) return std::nullopt;
        // Sent straight to the canvas. When the canvas had no focus the function has already
        // returned without an error, so the script goes on as if the key went elsewhere.
        QKeyEvent e(QEvent::KeyPress, it->second, mods);
        QApplication::sendEvent(&canvas, &e);
    } else {
        return panelVerb(ctx, args, parts, *state.page);
    }
    return std::nullopt;
}

Json point(NormPoint p) { return Json::array({p.x, p.y}); }

// Gathers what the editor and canvas hold at the moment of the dump. Null for the whole section
// means closed, while null for "selected", "drawing" or "pointer" means an open page without that
// item.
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
    Json onAir = Json::array();
    // Walks the layout and asks for each ID in the live set, so the names come out in layout order
    // and live IDs without a screen are left out.
    for (const auto& s : editor.layout().screens)
        if (canvas.liveScreens().count(s.id)) onAir.push_back(s.name.toStdString());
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
            {"handles", handles},
            {"onAir", onAir}};
}

// Reads the engine's layout and not the page, so it works with the editor closed.
Json layoutSection(probe::ScriptContext& ctx) {
    const ScreenLayout& l = ctx.controller->engine().layout();
    Json j = l.toJson();
    Json screens = Json::array();
    for (const auto& s : l.screens) {
        Json one = s.toJson();
        one.erase("id");
        // Frames are stored as fractions of the canvas: a width of 0.5 on a canvas of 1920 gives
        // 960. Rounding absorbs small errors in the fraction before the cast to an integer, which
        // would otherwise cut 959.9999 to 959.
        const double w = std::round(s.frame.width * l.canvasWidth), h = std::round(s.frame.height * l.canvasHeight);
        one["label"] = QString(QString::number(qint64(w)) + QStringLiteral(" × ") + QString::number(qint64(h)) +
                               QStringLiteral(" px"))
                           .toStdString();
        screens.push_back(one);
    }
    // Replaces the array that toJson wrote with the one carrying labels.
    j["screens"] = screens;
    return j;
}


// ---- header, form sections and import sheet ----------------------------------------------------

std::optional<bool> onOff(const QString& word) {
    // Any other word gives an empty optional, so callers can test the word and read its value with
    // the same function.
    if (word == u"on") return true;
    if (word == u"off") return false;
    return std::nullopt;
}

// The panel's rows carry no name to compare here, so row i is taken to belong to screen i; the
// bound on both sizes guards against lists of different length. With duplicate names the first
// wins. The pointer leads into the panel's list and is meant for immediate use.
const LayoutPanels::Row* rowNamed(LayoutPanels& panels, const ScreenLayoutEditor& editor, const QString& name) {
    const auto& screens = editor.layout().screens;
    for (size_t i = 0; i < screens.size() && i < panels.rows().size(); ++i)
        if (screens[i].name == name) return &panels.rows()[i];
    return nullptr;
}

// Words 1…n−2 name the thing, the last word says what to do.
std::pair<QString, QString> nameAndLast(const QStringList& parts) {
    // Names may contain spaces: `row Left Wall lock` gives "Left Wall" and "lock". Fewer than
    // three words cannot hold both parts and give two empty strings.
    if (parts.size() < 3) return {};
    return {parts.mid(1, parts.size() - 2).join(QLatin1Char(' ')), parts.last()};
}

// setText does not emit editingFinished, so it is emitted by hand to commit the text as leaving
// the field would. The empty result lets callers end with this call.
std::optional<QString> commitField(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->editingFinished();
    return std::nullopt;
}

std::optional<QString> clickIfEnabled(QAbstractButton* b) {
    // click() on a disabled button does nothing without telling anyone; the check turns that into
    // a script error. The message names the button by its tooltip, or by its text if it has none.
    if (!b->isEnabled()) return QStringLiteral("il pulsante «") + (b->toolTip().isEmpty() ? b->text() : b->toolTip()) +
                                QStringLiteral("» è disattivato");
    b->click();
    return std::nullopt;
}

// Works through the form widgets where it can, so their own handlers run, and calls the editor for
// the rest. The order of the blocks matters: what needs no selected screen comes first, then one
// shared test, then what acts on the selection.
std::optional<QString> panelVerb(probe::ScriptContext& ctx, const QString& args, const QStringList& parts,
                                 ScreenLayoutPage& page) {
    auto& editor = page.editor();
    auto& panels = page.panels();
    const QString what = parts[0];
    // Taken from the raw line, not from the split words, so runs of spaces inside a name survive.
    // It counts on the line beginning with the subcommand itself.
    const QString rest = args.mid(what.size()).trimmed();
    // Finds a button by its visible label, so a change of label in the page must be repeated in
    // the calls below.
    auto findButton = [&](const QString& text) -> QPushButton* {
        for (auto* b : page.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    };
    if (what == u"canvas") {
        std::vector<double> v;
        if (auto e = probe::lineNumbers(parts, 1, 2, v)) return e;
        // Up to 15 significant digits keep a value such as 1920.125 whole, where the default of
        // six would cut it. Width and height are committed one after the other, as two separate
        // edits.
        commitField(panels.canvasWidthField(), QLocale().toString(v[0], 'g', 15));
        return commitField(panels.canvasHeightField(), QLocale().toString(v[1], 'g', 15));
    }
    if (what == u"preset") {
        // The range follows the menu itself, so presets added there can be used at once; `preset
        // 1` triggers the entry at index 0.
        const auto actions = panels.presetsButton()->menu()->actions();
        bool ok = false;
        const int n = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
        if (!ok || n < 1 || n > actions.size())
            return QStringLiteral("«editor preset» vuole un numero da 1 a ") + QString::number(actions.size());
        actions[n - 1]->trigger();
        return std::nullopt;
    }
    if (what == u"circle") return clickIfEnabled(findButton(QStringLiteral("Aggiungi cerchio")));
    if (what == u"row") {
        // `select` goes to the editor directly, while lock, eye and delete click the row's own
        // buttons.
        const auto [name, action] = nameAndLast(parts);
        const auto* row = rowNamed(panels, editor, name);
        if (!row) return QStringLiteral("nessuno schermo si chiama «") + name + QStringLiteral("»");
        if (action == u"select") editor.selectRow(row->id);
        else if (action == u"lock") row->lock->click();
        else if (action == u"eye") row->eye->click();
        else if (action == u"delete") row->trash->click();
        else return QStringLiteral("«editor row» vuole select, lock, eye o delete dopo il nome");
        return std::nullopt;
    }
    if (what == u"rename") {
        // The longest screen name the line starts with; the rest is the new name.
        const LayoutPanels::Row* best = nullptr;
        // Starts below zero so that a match of any length can win. With screens "Left" and "Left
        // Wall", the line "Left Wall Rear" matches both; the longer name wins and the new name is
        // "Rear", not "Wall Rear".
        qsizetype bestLength = -1;
        QString text;
        const auto& screens = editor.layout().screens;
        for (size_t i = 0; i < screens.size() && i < panels.rows().size(); ++i) {
            const QString& n = screens[i].name;
            // The space after the name keeps "Left" from matching "Leftmost". A line with only the
            // old name matches as well and gives an empty new name.
            if ((rest == n || rest.startsWith(n + QLatin1Char(' '))) && n.size() > bestLength) {
                best = &panels.rows()[i];
                bestLength = n.size();
                text = rest.mid(n.size() + 1);
            }
        }
        if (!best) return QStringLiteral("«editor rename» vuole il nome di uno schermo e il nuovo nome");
        // Setting text from code does not emit textEdited, which Qt keeps for typing, so the
        // signal is emitted next to make the change count as an edit.
        best->name->setText(text);
        emit best->name->textEdited(text);
        return std::nullopt;
    }
    if (what == u"ref") {
        if (parts.size() == 3 && parts[1] == u"show" && onOff(parts[2])) {
            // Box and editor are both set, so they agree whether or not the box's signal is
            // connected to the editor.
            panels.referenceShow()->setChecked(*onOff(parts[2]));
            editor.setShowReference(*onOff(parts[2]));
            return std::nullopt;
        }
        if (parts.size() == 3 && parts[1] == u"opacity") {
            std::vector<double> v;
            // Reads one number from the third word; a malformed one returns the error before the
            // editor is touched.
            if (auto e = probe::lineNumbers(parts, 2, 1, v)) return e;
            editor.setReferenceOpacity(v[0]);
            return std::nullopt;
        }
        if (parts.size() == 2 && parts[1] == u"remove") {
            editor.removeReference();
            return std::nullopt;
        }
        return QStringLiteral("«editor ref» vuole show on|off, opacity V o remove");
    }
    if (what == u"import") {
        if (rest.isEmpty()) return QStringLiteral("«editor import» vuole un file");
        // The name goes on as typed, spaces included; it is not resolved against the run's folder
        // here.
        editor.importURL(rest);
        return std::nullopt;
    }
    ImportSheet* sheet = panels.importSheet();
    // The pending import lives in the editor and the sheet in the panels. The subcommands below
    // need both, so either one missing is reported as no import in progress.
    const bool sheetOpen = editor.pendingImport().has_value();
    if (what.startsWith(QStringLiteral("import-"))) {
        if (!sheetOpen || !sheet) return QStringLiteral("nessuna importazione in corso: «editor import FILE» prima");
        if (what == u"import-pick") {
            const auto [name, word] = nameAndLast(parts);
            const auto on = onOff(word);
            if (!on) return QStringLiteral("«editor import-pick» vuole il nome e on oppure off");
            // Each box carries the layer's name as its tooltip, which is what the script's name is
            // compared with; the first match is set and ends the search.
            for (const auto& [id, box] : sheet->checks())
                if (box->toolTip() == name) {
                    box->setChecked(*on);
                    return std::nullopt;
                }
            return QStringLiteral("il file non ha un livello «") + name + QStringLiteral("»");
        }
        if (what == u"import-all") return clickIfEnabled(sheet->allButton());
        if (what == u"import-none") return clickIfEnabled(sheet->noneButton());
        if (what == u"import-resize") {
            const auto on = parts.size() == 2 ? onOff(parts[1]) : std::nullopt;
            if (!on) return QStringLiteral("«editor import-resize» vuole on oppure off");
            sheet->resizeBox()->setChecked(*on);
            return std::nullopt;
        }
        if (what == u"import-confirm") {
            // value() gives an empty string when the word is missing, so a bare `import-confirm`
            // reaches the messages below instead of reading past the list.
            const QString how = parts.value(1);
            // Asks for the button descriptions with the pending import and whether the layout has
            // screens, then pairs them by index with the sheet's widgets. The pairing holds only
            // while the sheet builds its buttons from the same list in the same order.
            const auto buttons = layoutImport::buttons(*editor.pendingImport(), !editor.layout().screens.empty());
            for (size_t i = 0; i < buttons.size() && i < sheet->buttons().size(); ++i) {
                const auto role = buttons[i].role;
                // "add" stands for two roles, add and reference, so a script need not know which
                // of them the sheet offers.
                const bool match = (how == u"cancel" && role == ImportButton::Role::cancel) ||
                                   (how == u"replace" && role == ImportButton::Role::replace) ||
                                   (how == u"add" && (role == ImportButton::Role::add || role == ImportButton::Role::reference));
                if (match) return clickIfEnabled(sheet->buttons()[i]);
            }
            // Separates a word the verb does not know from a known one that this sheet has no
            // button for.
            if (how != u"cancel" && how != u"replace" && how != u"add")
                return QStringLiteral("«editor import-confirm» vuole replace, add o cancel");
            return QStringLiteral("il foglio non offre «") + how + QStringLiteral("»");
        }
    }
    // Tested once for the whole group, so the code below can read the selected screen without
    // checking again.
    const bool selected = editor.selectedScreen().has_value();
    if ((what == u"set" || what == u"shape" || what == u"order" || what == u"duplicate" || what == u"show-on" ||
         what == u"target") &&
        !selected)
        return QStringLiteral("nessuno schermo selezionato");
    if (what == u"set") {
        // The position in this list is the number passed to pixelField: x is 0 and height is 3, so
        // the order must not change.
        static const QStringList fields = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                                           QStringLiteral("height")};
        const QString field = parts.value(1);
        if (fields.contains(field) && parts.size() == 3) {
            std::vector<double> v;
            if (auto e = probe::lineNumbers(parts, 2, 1, v)) return e;
            return commitField(panels.pixelField(int(fields.indexOf(field))), QLocale().toString(v[0], 'g', 15));
        }
        // These two go to the editor's setters, without passing through a widget.
        if (field == u"opacity" || field == u"feather") {
            std::vector<double> v;
            if (auto e = probe::lineNumbers(parts, 2, 1, v)) return e;
            if (field == u"opacity") editor.setOpacity(v[0]);
            else editor.setFeather(v[0]);
            return std::nullopt;
        }
        if (field == u"locked" && parts.size() == 3 && onOff(parts[2])) {
            // setChecked emits toggled only when the state changes, so repeating the current value
            // has no effect.
            panels.lockedBox()->setChecked(*onOff(parts[2]));
            return std::nullopt;
        }
        if (field == u"color" && parts.size() == 3) {
            bool ok = false;
            const int n = parts[2].toInt(&ok);
            if (!ok || n < 1 || n > panels.colorPicker()->count()) return QStringLiteral("«editor set color» vuole un numero da 1 a 8");
            // Choosing an index from code does not emit activated, which Qt keeps for the user's
            // choice; hence the emit that follows. Numbers count from 1 in scripts and from 0 in
            // the picker.
            panels.colorPicker()->setCurrentIndex(n - 1);
            emit panels.colorPicker()->activated(n - 1);
            return std::nullopt;
        }
        return QStringLiteral("«editor set» vuole x, y, width, height, opacity, feather, locked o color");
    }
    if (what == u"shape") {
        // One button does both conversions, so it is clicked only when the screen is not yet in
        // the state asked for. Without this test `shape rect` on a rectangle would turn it into a
        // shape.
        const bool shaped = screenInspector::isShaped(*editor.selectedScreen());
        if ((parts.value(1) == u"convert" && !shaped) || (parts.value(1) == u"rect" && shaped))
            return clickIfEnabled(panels.shapeButton());
        // Already as requested: a success with no click, so scripts can repeat the line.
        if (parts.value(1) == u"convert" || parts.value(1) == u"rect") return std::nullopt;
        return QStringLiteral("«editor shape» vuole convert o rect");
    }
    if (what == u"order") {
        // The position is the button's number, from 0 for front to 3 for back; the inspector dump
        // lists its "order" flags by the same numbers.
        static const QStringList orders = {QStringLiteral("front"), QStringLiteral("forward"),
                                           QStringLiteral("backward"), QStringLiteral("back")};
        const auto i = orders.indexOf(parts.value(1));
        if (i < 0) return QStringLiteral("«editor order» vuole front, forward, backward o back");
        return clickIfEnabled(panels.orderButton(int(i)));
    }
    if (what == u"duplicate") return clickIfEnabled(findButton(QStringLiteral("Duplica")));
    if (what == u"target") return clickIfEnabled(findButton(QStringLiteral("Metti in preview (destinazione)")));
    if (what == u"show-on") {
        QMenu* menu = panels.showOnButton()->menu();
        // Emitted by hand because the menu is not really opened; entries filled in by a handler of
        // this signal exist only afterwards, so it must come before the actions are read.
        emit menu->aboutToShow();
        for (auto* a : menu->actions())
            if (a->text() == rest) {
                a->trigger();
                return std::nullopt;
            }
        return QStringLiteral("nessuna uscita si chiama «") + rest + QStringLiteral("»");
    }
    (void)ctx;
    // Unknown words end here, including an unknown `import-` word while a sheet is open.
    return QStringLiteral(
        "«editor» conosce open, tool, snap, click, drag, hover, key, canvas, preset, circle, row, rename, ref, import, "
        "import-pick, import-all, import-none, import-resize, import-confirm, set, shape, order, duplicate, show-on, "
        "target");
}

// Null when the page is closed or no import waits for an answer. The layers come from the pending
// import, while the button states and the resize label are read from the sheet's widgets.
Json importSection(probe::ScriptContext&) {
    auto& state = open();
    if (!state.page || !state.page->editor().pendingImport()) return nullptr;
    auto& editor = state.page->editor();
    const ImportPreview& p = *editor.pendingImport();
    Json screens = Json::array();
    for (const auto& s : p.screens) {
        Json outline = Json::array();
        for (const auto& pt : s.outline()) outline.push_back(point(pt));
        screens.push_back({{"name", s.name.toStdString()},
                           {"outline", outline},
                           {"colorIndex", s.colorIndex},
                           {"chosen", p.chosen.count(s.id) > 0}});
    }
    Json notes = Json::array();
    Json buttons = Json::array();
    Json resizeLabel = nullptr;
    // Without a sheet the notes and buttons stay empty arrays and the label null, though the
    // layers above are still listed.
    if (auto* sheet = state.page->panels().importSheet()) {
        for (const auto& n : layoutImport::notes(p)) notes.push_back(n.toStdString());
        for (auto* b : sheet->buttons()) buttons.push_back({{"label", b->text().toStdString()}, {"enabled", b->isEnabled()}});
        resizeLabel = sheet->resizeBox()->text().toStdString();
    }
    return {{"file", p.fileName().toStdString()}, {"width", p.width},     {"height", p.height}, {"screens", screens},
            {"resizeCanvas", p.resizeCanvas},     {"resizeLabel", resizeLabel}, {"notes", notes},
            {"buttons", buttons}};
}

// Needs an open page and a selected screen. Most values are the texts the panel displays, so the
// dump shows what the user would read, formatting included.
Json inspectorSection(probe::ScriptContext&) {
    auto& state = open();
    if (!state.page || !state.page->editor().selectedScreen()) return nullptr;
    auto& panels = state.page->panels();
    auto& editor = state.page->editor();
    Json rows = Json::object();
    // Labels stand in the order of pixelField's indices, the same order `editor set` uses.
    const char* labels[] = {"X", "Y", "Larghezza", "Altezza"};
    for (int i = 0; i < 4; ++i) rows[labels[i]] = panels.pixelField(i)->text().toStdString();
    rows["Opacità"] = panels.opacityText()->text().toStdString();
    rows["Bordo sfumato"] = panels.featherText()->text().toStdString();
    Json order = Json::array();
    for (int i = 0; i < 4; ++i) order.push_back(panels.orderButton(i)->isEnabled());
    Json outputs = Json::array();
    // Names come from the engine's outputs and not from the `show-on` menu, so no aboutToShow is
    // needed.
    for (const auto& o : editor.show().engine().outputs()) outputs.push_back(o.name.toStdString());
    const auto s = editor.selectedScreen();
    return {{"header", panels.inspectorHeader()->text().toStdString()},
            {"rows", rows},
            {"shape", screenInspector::isShaped(*s) ? Json(panels.shapeText()->text().toStdString()) : Json(nullptr)},
            {"shapeButton", panels.shapeButton()->text().toStdString()},
            {"locked", panels.lockedBox()->isChecked()},
            {"color", panels.colorPicker()->currentText().toStdString()},
            {"order", order},
            {"outputs", outputs}};
}

Json screensSection(probe::ScriptContext&) {
    auto& state = open();
    if (!state.page) return nullptr;
    auto& panels = state.page->panels();
    Json rows = Json::array();
    // Names and help texts are read from the row widgets and not from the layout, so a panel that
    // was not refreshed shows up here. "selected" is a property on the row, and one that was never
    // set reads as false.
    for (const auto& r : panels.rows())
        rows.push_back({{"name", r.name->text().toStdString()},
                        {"selected", r.row->property("selected").toBool()},
                        {"lockHelp", r.lock->toolTip().toStdString()},
                        {"eyeHelp", r.eye->toolTip().toStdString()}});
    return {{"header", panels.screensHeader()->text().toStdString()}, {"rows", rows}};
}

Json referenceSection(probe::ScriptContext&) {
    auto& state = open();
    if (!state.page) return nullptr;
    // An open page without a reference text gives an empty array, which differs from the null of a
    // closed page.
    Json lines = Json::array();
    for (const auto& l : state.page->panels().referenceLines()) lines.push_back(l.toStdString());
    return lines;
}

// One verb and the six sections that read the page or the layout; each name here is the key a dump
// uses for its section.
const bool registered = probe::registerScriptVerb("editor", editorVerb) &&
                        probe::registerDumpSection("import", importSection) &&
                        probe::registerDumpSection("inspector", inspectorSection) &&
                        probe::registerDumpSection("screensSection", screensSection) &&
                        probe::registerDumpSection("reference", referenceSection) &&
                        probe::registerDumpSection("editor", editorSection) &&
                        probe::registerDumpSection("layout", layoutSection);

}  // namespace

