// `zevor-probe run` words under `mapping` for the corner, fine-adjustment,
// warp-control, surface and mask sections and the overlays' clicks, and their
// fields in the dump section "mapping". Every word works the window's own
// widgets, so a script does what an operator's clicks do.
#include "verb_mapping.h"

#include "shell/PanelButton.h"
#include "mapping/MappingEditorState.h"
#include "mapping/NudgeRules.h"
#include "mapping/views/ItemSections.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingEditorWindow.h"
#include "mapping/views/SectionBox.h"
#include "mapping/views/WarpSections.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace probe {

namespace {

using namespace zevor;
using M = MappingMode;

// The cast gives null when the mode has no section of this type. currentControls() allows for
// that; the words and fields that use the result directly need the window's sections to be in
// place, so they are meant for a window set up by openWindow().
CornerSection* cornerSection(MappingEditorWindow& w) {
    return qobject_cast<CornerSection*>(w.modeSection(M::corners));
}
SurfaceSection* surfaceSection(MappingEditorWindow& w) {
    return qobject_cast<SurfaceSection*>(w.modeSection(M::surfaces));
}
MaskSection* maskSection(MappingEditorWindow& w) { return qobject_cast<MaskSection*>(w.modeSection(M::masks)); }
// Searched for by type among all the window's children, so it doesn't depend on the mode; the
// first match is taken.
NudgeSection* nudgeSection(MappingEditorWindow& w) { return w.findChild<NudgeSection*>(); }

// The warp controls of the current mode: the corner section's, or the
// selected surface's while its section shows.
WarpControls* currentControls(MappingEditorWindow& w) {
    switch (w.state().mode()) {
    case M::corners:
        if (auto* c = cornerSection(w)) return &c->controls();
        return nullptr;
    case M::surfaces:
        // The section object exists even while no shape is shown. Without this test a script could
        // change controls that an operator doesn't see at that moment.
        if (auto* s = surfaceSection(w); s && s->view().shapeShown) return &s->controls();
        return nullptr;
    default: return nullptr;
    }
}

// Text after parts[from], quotes around it dropped.
QString quoted(const QStringList& parts, int from) {
    // The line was split at spaces with empty parts dropped, so the text is put together again
    // with single ones: the parts "Schermo and left" become Schermo left. A run of several spaces
    // inside the quotes comes back as one.
    QString t = parts.mid(from).join(QLatin1Char(' '));
    // At least two characters, or a lone quotation mark would count as both the opening and the
    // closing one.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) t = t.mid(1, t.size() - 2);
    return t;
}

// Empty both when the part is missing and when it isn't a whole number, so callers need one test
// only.
std::optional<int> number(const QStringList& parts, int at) {
    if (parts.size() <= at) return std::nullopt;
    bool ok = false;
    const int n = parts[at].toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// A click is a press and a release at one point. The left button is held during the press and no
// longer at the release, while both events name it as their cause. The point is in the widget's
// own coordinates.
void clickAt(QWidget& to, QPointF at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, to.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&to, &e);
    }
}

// The events go straight to the row, so a button or field lying in it doesn't receive them. A
// point near the corner is enough.
void clickRow(QWidget& row) { clickAt(row, QPointF(2, 2)); }

// Types the text over what the field holds, one keystroke at a time.
void typeInto(QLineEdit& field, const QString& text) {
    field.setFocus();
    // With everything selected, one Backspace empties the field; in an empty field it does
    // nothing. An empty text therefore just clears it.
    field.selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&field, &erase);
    for (const QChar c : text) {
        // The field inserts the event's text, so no key code is needed. Typing raises textEdited,
        // which setText() would not, so the code listening for a user's edits runs. No Return is
        // sent at the end.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&field, &key);
    }
}

// Fires the action without opening the menu. The text must match exactly, case included, and the
// first match is taken. The menu must not be null.
bool trigger(QMenu* menu, const QString& item) {
    for (QAction* a : menu->actions()) {
        if (a->text() != item) continue;
        a->trigger();
        return true;
    }
    return false;
}

// Checks first because click() on a disabled button does nothing and the script would take that
// for success. isHidden() looks at the button's own flag: one inside a hidden section still
// passes, so callers whose button belongs to a single mode test the mode themselves.
std::optional<QString> press(QAbstractButton* b, const char* what) {
    if (!b || b->isHidden()) return QString::fromUtf8(what) + QStringLiteral(" non c'è ora");
    if (!b->isEnabled()) return QString::fromUtf8(what) + QStringLiteral(" non è attivo");
    b->click();
    return std::nullopt;
}

// Turns a row number counted from 1 into an index: with 3 rows, "3" gives 2 and "4" is refused,
// and with no rows every number is. The index is left alone on failure. The error text lacks its
// beginning, which the callers put in front.
std::optional<QString> rowIndex(const QStringList& parts, int at, size_t count, int& index) {
    const auto n = number(parts, at);
    if (!n || *n < 1 || size_t(*n) > count)
        return QStringLiteral("vuole un numero di riga da 1 a ") + QString::number(count);
    index = *n - 1;
    return std::nullopt;
}

// ---- words ---------------------------------------------------------------------------

std::optional<QString> nudgeWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    const auto* d = parts.size() == 2 ? NudgeRules::directionNamed(parts[1]) : nullptr;
    if (!d) return QStringLiteral("«mapping nudge» vuole up, down, left o right");
    // The direction is checked above, so the name can be used to ask for the arrow. What remains
    // to fail is the button itself, hidden or disabled.
    return press(nudgeSection(w)->arrow(parts[1]), "la freccia");
}

std::optional<QString> stepWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    const auto n = number(parts, 1);
    // The number is tested for presence before isStep() reads it; the order matters.
    if (parts.size() != 2 || !n || !NudgeRules::isStep(*n)) return QStringLiteral("«mapping step» vuole 1, 5 o 20");
    return press(nudgeSection(w)->stepButton(*n), "il passo");
}

std::optional<QString> cornerWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    CornerSection* c = cornerSection(w);
    const int rows = int(c->view().rows.size());
    // The section exists in other modes too, so the mode is tested beside the rows. No rows means
    // that there are no corner rows to click, as with a warp of another kind.
    if (w.state().mode() != M::corners || rows == 0)
        return QStringLiteral("le righe degli angoli si vedono solo in «Deformazione» con 4 angoli");
    int i = 0;
    if (auto e = rowIndex(parts, 1, size_t(rows), i)) return QStringLiteral("«mapping corner» ") + *e;
    clickRow(*c->row(i));
    return std::nullopt;
}

std::optional<QString> resetWord(ScriptContext&, MappingEditorWindow& w, const QStringList&) {
    // press() wouldn't notice that the whole section is out of view, so the mode is tested here.
    if (w.state().mode() != M::corners) return QStringLiteral("«mapping reset» vale in «Deformazione»");
    return press(cornerSection(w)->resetButton(), "«Ripristina»");
}

std::optional<QString> meshWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    WarpControls* c = currentControls(w);
    // Null controls and controls without a grid get the same answer: both mean that nothing here
    // can be edited now.
    if (!c || !c->view().mesh) return QStringLiteral("non c'è una griglia da modificare ora");
    const QString what = parts.value(1);
    // Comes before the number is read, since "reset" has none.
    if (what == u"reset") return press(c->resetGridButton(), "«Riporta la griglia ai 4 angoli»");
    const auto n = number(parts, 2);
    if (parts.size() != 3 || !n) return QStringLiteral("«mapping mesh» vuole columns N, rows N, curvature N o reset");
    if (what == u"columns" || what == u"rows") {
        QSpinBox* box = what == u"columns" ? c->columnsStepper() : c->rowsStepper();
        // setValue() would quietly pull a number outside the range to the nearest limit, so
        // "columns 12" would appear to work. The limits come from the stepper itself.
        if (*n < box->minimum() || *n > box->maximum()) return QStringLiteral("la griglia va da 2 a 9");
        box->setValue(*n);
        return std::nullopt;
    }
    if (what == u"curvature") {
        QComboBox* box = c->curvaturePicker();
        // Looks for the value stored with an entry, not for its position, so "curvature 1" needn't
        // be the second entry.
        const int i = box->findData(*n);
        if (i < 0) return QStringLiteral("«curvature» vuole da 1 a 4");
        box->setCurrentIndex(i);
        // Setting the index from code doesn't raise activated, which Qt keeps for a user's choice.
        // It is emitted by hand so that what listens for that choice runs.
        emit box->activated(i);
        return std::nullopt;
    }
    return QStringLiteral("«mapping mesh» vuole columns N, rows N, curvature N o reset");
}

// add, remove, fit and side press buttons, so a hidden or disabled one gives an error. shape goes
// through the menu and fails when no entry has that name.
std::optional<QString> polygonWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    WarpControls* c = currentControls(w);
    if (!c || !c->view().polygon) return QStringLiteral("non c'è un poligono da modificare ora");
    const QString what = parts.value(1);
    if (what == u"add") return press(c->addPointButton(), "«Aggiungi punto»");
    if (what == u"remove") return press(c->removePointButton(), "«Togli punto»");
    if (what == u"fit") return press(c->fitButton(), "«Immagine uguale alla forma sull'uscita»");
    // sideButton() takes true for the image and false for the output. The words are checked first,
    // so anything else ends at the usage text and isn't taken for "output".
    if (what == u"side" && parts.size() == 3 && (parts[2] == u"output" || parts[2] == u"image"))
        return press(c->sideButton(parts[2] == u"image"), "il lato");
    // At least three parts, not exactly three: a quoted name with spaces spans several.
    if (what == u"shape" && parts.size() >= 3) {
        if (!trigger(c->shapesMenu(), quoted(parts, 2))) return QStringLiteral("forma sconosciuta: ") + quoted(parts, 2);
        return std::nullopt;
    }
    return QStringLiteral("«mapping polygon» vuole add, remove, fit, side output|image o shape \"NOME\"");
}

std::optional<QString> surfaceWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    if (w.state().mode() != M::surfaces) return QStringLiteral("«mapping surface» vale in «Superfici»");
    SurfaceSection* s = surfaceSection(w);
    const QString what = parts.value(1);
    // Handled before the row is read, because what follows "add" is the text of a menu entry and
    // not a number.
    if (what == u"add") {
        if (!trigger(s->addMenu(), quoted(parts, 2)))
            return QStringLiteral("«Aggiungi superficie» non ha «") + quoted(parts, 2) + QStringLiteral("»");
        return std::nullopt;
    }
    const size_t count = s->view().rows.size();
    int i = 0;
    // Every remaining word needs a row, so it is checked once here. An unknown word without a
    // valid row thus gets the message about the row.
    if (auto e = rowIndex(parts, 2, count, i)) return QStringLiteral("«mapping surface ") + what + QStringLiteral("» ") + *e;
    if (what == u"select") {
        clickRow(*s->row(i));
    } else if (what == u"delete") {
        s->deleteButton(i)->click();
    } else if (what == u"rect") {
        // The section has one reset button rather than one for each row, so the row is selected
        // first. If the button can't be pressed, the selection has changed all the same.
        clickRow(*s->row(i));
        return press(s->resetButton(), "«Riporta a rettangolo»");
    } else if (what == u"name" && parts.size() >= 4) {
        // The text starts at parts[3], after "surface", "name" and the row. Quotes with nothing
        // between them count as a part and clear the name.
        typeInto(*s->nameField(i), quoted(parts, 3));
    } else {
        return QStringLiteral("«mapping surface» vuole add \"VOCE\", select N, delete N, rect N o name N \"TESTO\"");
    }
    return std::nullopt;
}

std::optional<QString> maskWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    if (w.state().mode() != M::masks) return QStringLiteral("«mapping mask» vale in «Maschere»");
    MaskSection* s = maskSection(w);
    const QString what = parts.value(1);
    if (what == u"add") {
        if (!trigger(s->addMenu(), quoted(parts, 2)))
            return QStringLiteral("«Aggiungi maschera» non ha «") + quoted(parts, 2) + QStringLiteral("»");
        return std::nullopt;
    }
    // These buttons belong to the section and not to a row, so the word takes no row number and
    // comes before the row check.
    if (what == u"point") {
        if (parts.value(2) == u"add") return press(s->addPointButton(), "«Aggiungi punto»");
        if (parts.value(2) == u"remove") return press(s->removePointButton(), "«Togli punto»");
        return QStringLiteral("«mapping mask point» vuole add o remove");
    }
    const size_t count = s->view().rows.size();
    int i = 0;
    if (auto e = rowIndex(parts, 2, count, i)) return QStringLiteral("«mapping mask ") + what + QStringLiteral("» ") + *e;
    if (what == u"select") {
        clickRow(*s->row(i));
    } else if (what == u"delete") {
        s->deleteButton(i)->click();
    } else if (what == u"toggle") {
        // Flips the mask's switch, whatever its state: sent twice, it is back where it was. The
        // "enabled" value in the dump tells which one holds.
        s->toggle(i)->click();
    } else if (what == u"name" && parts.size() >= 4) {
        typeInto(*s->nameField(i), quoted(parts, 3));
    } else {
        return QStringLiteral("«mapping mask» vuole add \"VOCE\", select N, delete N, toggle N, name N \"TESTO\" "
                              "o point add|remove");
    }
    return std::nullopt;
}

std::optional<QString> clickWord(ScriptContext&, MappingEditorWindow& w, const QStringList& parts) {
    bool okX = false, okY = false;
    const double x = parts.value(1).toDouble(&okX), y = parts.value(2).toDouble(&okY);
    if (parts.size() != 3 || !okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return QStringLiteral("«mapping click» vuole X Y");
    // X and Y count from the overlay's top left corner, as for "drag", so positions taken for one
    // word serve the other.
    QWidget* overlay = w.canvas().modeOverlay(w.state().mode());
    if (!overlay) return QStringLiteral("in questo modo la tela non prende clic");
    clickAt(*overlay, QPointF(x, y));
    return std::nullopt;
}

// ---- dump fields ---------------------------------------------------------------------

Json texts(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// Written without rounding, since normalised coordinates change by small fractions.
Json points(const std::vector<NormPoint>& pts) {
    Json out = Json::array();
    for (const auto& p : pts) out.push_back(Json::array({p.x, p.y}));
    return out;
}

// Null when the current mode has no controls in use. The keys for the grid and for the polygon are
// there only while the view shows that kind, so a missing key means it doesn't apply, not that it
// is zero.
Json controlsField(ScriptContext&, MappingEditorWindow& w) {
    WarpControls* c = currentControls(w);
    if (!c) return nullptr;
    const auto v = c->view();
    Json out = {{"kindPicker", v.kindPicker}, {"kind", v.kind.toStdString()}};
    if (v.mesh) {
        out["columns"] = v.columns;
        out["rows"] = v.rows;
        out["curvature"] = v.curvature.toStdString();
        out["pieces"] = v.pieces;
        out["piecesWarning"] = v.piecesWarning;
    }
    if (v.polygon) {
        out["points"] = v.points;
        out["removeLabel"] = v.removeLabel.toStdString();
        out["removeEnabled"] = v.removeEnabled;
    }
    return out;
}

Json footerField(ScriptContext&, MappingEditorWindow& w) {
    QString footer;
    switch (w.state().mode()) {
    // Only the corner footer comes from the section's view; the other two are fixed texts asked of
    // MappingEdits. The projector mode has none and gives null.
    case M::corners: footer = cornerSection(w)->view().footer; break;
    case M::surfaces: footer = MappingEdits::surfaceFooter(); break;
    case M::masks: footer = MappingEdits::maskFooter(); break;
    case M::projector: return nullptr;
    }
    return footer.toStdString();
}

Json surfacesField(ScriptContext&, MappingEditorWindow& w) {
    const auto v = surfaceSection(w)->view();
    // The view's rows hold the texts and the selection, the stored surfaces hold the corners. The
    // two are paired by position, so they must be in the same order; the loop stops at the shorter
    // list.
    const auto stored = w.state().current().mapping.surfaces;
    Json out = Json::array();
    for (size_t i = 0; i < v.rows.size() && i < stored.size(); ++i)
        out.push_back({{"name", v.rows[i].name.toStdString()},
                       {"cues", v.rows[i].cues.toStdString()},
                       {"corners", points(stored[i].corners)},
                       {"selected", v.rows[i].selected}});
    return out;
}

Json masksField(ScriptContext&, MappingEditorWindow& w) {
    const auto v = maskSection(w)->view();
    // Paired by position with the view's rows, as in surfacesField().
    const auto stored = w.state().current().mapping.masks;
    Json out = Json::array();
    for (size_t i = 0; i < v.rows.size() && i < stored.size(); ++i)
        out.push_back({{"name", v.rows[i].name.toStdString()},
                       {"enabled", v.rows[i].enabled},
                       {"countText", v.rows[i].countText.toStdString()},
                       {"points", points(stored[i].points)},
                       {"selected", v.rows[i].selected}});
    return out;
}

Json maskButtonsField(ScriptContext&, MappingEditorWindow& w) {
    const auto v = maskSection(w)->view();
    // Null while the view shows no point buttons, so a reader can tell that from a remove button
    // that is there but disabled.
    if (!v.buttons) return nullptr;
    return {{"removeLabel", v.removeLabel.toStdString()}, {"removeEnabled", v.removeEnabled}};
}

// Runs while the program's statics are set up, possibly before those of verb_mapping.cpp. That
// works because the maps behind the two register functions are built on first use.
const bool registered = [] {
    registerMappingVerb("nudge", nudgeWord);
    registerMappingVerb("step", stepWord);
    registerMappingVerb("corner", cornerWord);
    registerMappingVerb("reset", resetWord);
    registerMappingVerb("mesh", meshWord);
    registerMappingVerb("polygon", polygonWord);
    registerMappingVerb("surface", surfaceWord);
    registerMappingVerb("mask", maskWord);
    registerMappingVerb("click", clickWord);
    // The corner fields are read whatever the mode is, so every dump with an open window has them.
    registerMappingField("cornerRows", [](ScriptContext&, MappingEditorWindow& w) {
        return texts(cornerSection(w)->view().rows);
    });
    registerMappingField("cornerSelected", [](ScriptContext&, MappingEditorWindow& w) -> Json {
        const int i = cornerSection(w)->view().selectedRow;
        // Counted from 1, the number that "corner" takes: the view's 0 is written as 1, and a
        // negative row, meaning none selected, as null.
        return i < 0 ? Json(nullptr) : Json(i + 1);
    });
    registerMappingField("cornerWarning",
                         [](ScriptContext&, MappingEditorWindow& w) -> Json { return cornerSection(w)->view().warning; });
    registerMappingField("resetEnabled", [](ScriptContext&, MappingEditorWindow& w) -> Json {
        return cornerSection(w)->view().resetEnabled;
    });
    registerMappingField("nudgeLabel", [](ScriptContext&, MappingEditorWindow& w) -> Json {
        return nudgeSection(w)->view().label.toStdString();
    });
    registerMappingField("nudgeHelp", [](ScriptContext&, MappingEditorWindow& w) -> Json {
        return nudgeSection(w)->view().help.toStdString();
    });
    registerMappingField("footer", footerField);
    registerMappingField("controls", controlsField);
    registerMappingField("surfaces", surfacesField);
    registerMappingField("masks", masksField);
    registerMappingField("maskButtons", maskButtonsField);
    registerMappingField("selectedPoint",
                         [](ScriptContext&, MappingEditorWindow& w) -> Json { return w.state().selectedPoint(); });
    return true;
}();

}  // namespace

}  // namespace probe
