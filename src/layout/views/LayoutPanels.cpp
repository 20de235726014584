/*
 * Builds the widgets of the layout page once, then keeps them in step with the editor's layout.
 * Input from a widget goes to a method of editor_; the editor's signals, or the engine's change
 * listener, then lead to sync() or one of its parts, which copies the layout back into the
 * widgets. That loop holds only because the copying must not count as input: it blocks signals or
 * relies on ones that fire for the operator alone. The build steps have to come before the first
 * sync(), which uses their widgets without null checks. Screen rows are the exception to building
 * once, since they are recreated when the list of screen ids changes.
 */
#include "layout/views/LayoutPanels.h"

#include "control/ShowController.h"
#include "mapping/TemplateExporter.h"
#include "layout/editor/ScreenLayoutEditor.h"
#include "layout/setup/StageSymbols.h"
#include "layout/views/ImportSheet.h"
#include "layout/views/LayoutColors.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace si = screenInspector;

namespace {

// Group separators are left out so that 1920 is shown as 1920 and not as 1.920 or 1,920, depending
// on the locale.
QLocale numberLocale() {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// Up to 15 significant digits and no padding zeros: 1920.0 gives 1920 and 1080.5 keeps its half,
// with the locale's decimal sign.
QString numberText(double v) { return numberLocale().toString(v, 'g', 15); }

// Tries the operator's locale first and the C locale second, and returns nothing when both fail,
// so callers can leave the stored value alone. In an Italian locale 12,5 is read by the first
// attempt, while 12.5 is refused there and read by the second.
std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double v = numberLocale().toDouble(text.trimmed(), &ok);
    // Qt accepts words such as inf and nan as numbers and reports success, so the finite check is
    // needed to keep them out of the layout.
    if (ok && std::isfinite(v)) return v;
    // A number typed with a point where the locale wants a comma.
    const double c = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(c)) return c;
    return std::nullopt;
}

QLabel* secondary(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    return l;
}

QLabel* caption(const QString& text, const char* color = "#9a9a9a") {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(color)));
    return l;
}

QLabel* sectionHeader(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QToolButton* flat(const QString& text, const QString& help = {}) {
    auto* b = new QToolButton;
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolTip(help);
    // A click must not take the keyboard focus, because losing focus is what makes a text field
    // finish its edit.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A flat button showing a drawn symbol in `colour`.
void showSymbol(QToolButton* b, const QString& symbol, const QColor& colour) {
    const QSize side(14, 14);
    b->setIconSize(side);
    b->setIcon(stageSymbols::tinted(stageSymbols::icon(symbol), side, colour));
}

// Sets a field's text unless the operator is typing in it.
void showText(QLineEdit* field, const QString& text) {
    // A sync can run at each keystroke, since renaming a screen changes the layout. Rewriting the
    // field then would move the cursor to the end, and equal text is skipped for the same reason.
    if (field->hasFocus() || field->text() == text) return;
    const QSignalBlocker quiet(field);
    field->setText(text);
}

// Returns the panel and hands its new column back through the reference, so the caller passes an
// empty pointer and fills it afterwards. The column belongs to the panel.
QWidget* box(QVBoxLayout*& layout) {
    auto* w = new QWidget;
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // panel colour set below would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, layoutColors::panel);
    w->setPalette(p);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    return w;
}

// A row that selects its screen on a click outside its controls.
class ScreenRow : public QWidget {
public:
    explicit ScreenRow(std::function<void()> clicked) : clicked_(std::move(clicked)) {}

protected:
    // Only presses that no child control has taken arrive here, which is why the buttons and the
    // name field of a row keep their own behaviour.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) clicked_();
    }

private:
    std::function<void()> clicked_;
};

}  // namespace

// The page becomes the QObject parent, so it deletes this object. The order matters: all the
// sections are built first, then the signals and the engine listener are connected, and the first
// sync() fills everything in.
LayoutPanels::LayoutPanels(ScreenLayoutPage& page) : QObject(&page), editor_(page.editor()), host_(&page) {
    // Only a default. The member is public and looked up again at each click, so a caller can put
    // its own action here after construction.
    exportTemplate = [this] {
        TemplateExporter::exportWithPanel(editor_.show(), TemplateExporter::Options{}, TemplateExporter::PanelServices{});
    };
    buildHeader(page);
    QVBoxLayout* form = page.form();
    // Before the stretch the page keeps at the end.
    form->insertWidget(0, buildScreens());
    form->insertWidget(1, buildInspector());
    form->insertWidget(2, buildReference());
    sheet_ = new ImportSheet(editor_, &page);
    connect(&editor_, &ScreenLayoutEditor::changed, this, &LayoutPanels::sync);
    connect(&editor_, &ScreenLayoutEditor::referenceChanged, this, &LayoutPanels::syncReference);
    connect(&editor_, &ScreenLayoutEditor::importChanged, this, &LayoutPanels::syncSheet);
    // The engine may report changes that came from the editor and are already on screen, or that
    // did not touch the layout. Comparing with the copy taken by the last sync() skips those; a
    // layout changed elsewhere differs from the copy and is shown.
    listener_ = editor_.show().engine().addChangeListener([this] {
        if (shown_ && *shown_ == editor_.layout()) return;
        sync();
    });
    // A controller going first takes its engine and the listener with it.
    connect(&editor_.show(), &QObject::destroyed, this, [this] { listener_ = -1; });
    sync();
}

LayoutPanels::~LayoutPanels() {
    // The listener captures this, so it must be gone from the engine before the object is. A value
    // of -1 means the controller was destroyed first, and then neither it nor its engine may be
    // touched.
    if (listener_ >= 0) editor_.show().engine().removeChangeListener(listener_);
}

void LayoutPanels::buildHeader(ScreenLayoutPage& page) {
    QHBoxLayout* row = page.headerRow();
    int at = 0;
    // Inserts from the left, ahead of what the page already has in the row. After the eight calls
    // below, at is 8, which is then the index of the page's own first item.
    auto put = [&](QWidget* w) { row->insertWidget(at++, w); };
    auto* title = new QLabel(QStringLiteral("Modifica a mano"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    put(title);
    auto* bar = new QFrame;
    bar->setFrameShape(QFrame::VLine);
    bar->setFixedHeight(18);
    put(bar);
    put(new QLabel(QStringLiteral("Tela")));
    // Makes one canvas size field; store is the editor call that takes the parsed number. Both
    // fields share the same finish handling.
    auto field = [&](const char* name, auto store) {
        auto* f = new QLineEdit;
        f->setObjectName(QString::fromLatin1(name));
        f->setFixedWidth(70);
        f->setAlignment(Qt::AlignRight);
        // The focus has to go before sync(), because showText() skips a focused field. After that
        // the field shows the stored value: a valid entry in its normal form, or the old number
        // again if the text could not be read.
        connect(f, &QLineEdit::editingFinished, this, [this, f, store] {
            if (const auto v = parseNumber(f->text())) store(*v);
            f->clearFocus();
            sync();
        });
        return f;
    };
    canvasW_ = field("canvasWidth", [this](double v) { editor_.setCanvasWidth(v); });
    canvasH_ = field("canvasHeight", [this](double v) { editor_.setCanvasHeight(v); });
    put(canvasW_);
    put(new QLabel(QStringLiteral("×")));
    put(canvasH_);
    put(secondary(QStringLiteral("px")));
    presets_ = new QToolButton;
    presets_->setText(QStringLiteral("Modelli"));
    presets_->setFixedWidth(100);
    presets_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(presets_);
    const auto& presets = ScreenLayout::presets();
    // The index is captured by value, since the loop variable is gone by the time an entry is
    // chosen. It is the position in presets(), which the editor expects.
    for (size_t i = 0; i < presets.size(); ++i)
        menu->addAction(presets[i].name, this, [this, i] { editor_.choosePreset(int(i)); });
    presets_->setMenu(menu);
    put(presets_);
    auto* import = new QPushButton(QStringLiteral("Importa Photoshop / SVG / immagine…"));
    import->setObjectName(QStringLiteral("importButton"));
    import->setToolTip(QStringLiteral(
        "Da un file .psd ogni livello diventa uno schermo (i livelli forma con il loro contorno). Un'immagine diventa "
        "il riferimento su cui disegnare."));
    connect(import, &QPushButton::clicked, this, [this] { editor_.importFile(); });
    auto* templ = new QPushButton(QStringLiteral("Template per i creativi…"));
    templ->setObjectName(QStringLiteral("templateButton"));
    templ->setToolTip(QStringLiteral(
        "Crea una cartella con la guida della tela (schermi, uscite, sovrapposizioni, LED wall), la maschera, un file "
        "per schermo e le misure, da dare a chi prepara i contenuti"));
    // The action may have been emptied by a caller, and calling an empty std::function throws.
    connect(templ, &QPushButton::clicked, this, [this] {
        if (exportTemplate) exportTemplate();
    });
    // The file actions go under the rest when the row is too narrow for them.
    auto* files = new QWidget;
    files->setObjectName(QStringLiteral("headerFiles"));
    auto* filesRow = new QHBoxLayout(files);
    filesRow->setContentsMargins(0, 0, 0, 0);
    filesRow->setSpacing(10);
    filesRow->addWidget(import);
    filesRow->addWidget(templ);
    // After the page's stretch, before its closing button.
    auto* guide = new QPushButton(QStringLiteral("Guida"));
    guide->setObjectName(QStringLiteral("guideButton"));
    connect(guide, &QPushButton::clicked, this, [this] { editor_.show().openGuide(GuideTopic::stage); });
    // Here at is 8, the stretch's index, so 9 puts the button just past it and pushes the closing
    // button one place on.
    row->insertWidget(at + 1, guide);
    for (auto* b : {static_cast<QWidget*>(import), static_cast<QWidget*>(templ), static_cast<QWidget*>(guide)})
        b->setFocusPolicy(Qt::NoFocus);
    page.addWrappingHeaderGroup(files);
}

QWidget* LayoutPanels::buildScreens() {
    QVBoxLayout* col = nullptr;
    screensBox_ = box(col);
    screensBox_->setObjectName(QStringLiteral("screensSection"));
    screensHeader_ = sectionHeader(QString());
    col->addWidget(screensHeader_);
    // Stays empty here. syncRows() puts one host widget with all the rows into it and replaces
    // that widget when the list changes.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(2);
    col->addLayout(rowsLayout_);
    auto* draw = new QHBoxLayout;
    auto* rect = new QPushButton(QStringLiteral("Disegna rettangolo"));
    auto* shape = new QPushButton(QStringLiteral("Disegna forma"));
    // The drawing buttons only switch the editor's tool. No screen is made by this click, unlike
    // the circle button, which adds one at once.
    connect(rect, &QPushButton::clicked, this, [this] { editor_.setTool(ScreenLayoutEditor::Tool::rectangle); });
    connect(shape, &QPushButton::clicked, this, [this] { editor_.setTool(ScreenLayoutEditor::Tool::shape); });
    draw->addWidget(rect);
    draw->addWidget(shape);
    col->addLayout(draw);
    auto* more = new QHBoxLayout;
    auto* circle = new QPushButton(QStringLiteral("Aggiungi cerchio"));
    circle->setToolTip(QStringLiteral("Un cerchio al centro della tela: spostalo e ridimensionalo come le altre forme"));
    auto* svg = new QPushButton(QStringLiteral("Importa SVG…"));
    svg->setToolTip(QStringLiteral("Rettangoli, cerchi, poligoni e tracciati di un file SVG diventano schermi"));
    connect(circle, &QPushButton::clicked, this, [this] { editor_.addCircle(); });
    connect(svg, &QPushButton::clicked, this, [this] { editor_.importFile(); });
    more->addWidget(circle);
    more->addWidget(svg);
    col->addLayout(more);
    for (auto* b : {rect, shape, circle, svg}) b->setFocusPolicy(Qt::NoFocus);
    col->addWidget(caption(QStringLiteral(
        "Ogni schermo ha il suo program. Nella barra SCHERMI sotto i monitor scegli lo schermo in preview: GO, Cut, Mix "
        "e FTB mandano lì.")));
    return screensBox_;
}

QWidget* LayoutPanels::buildInspector() {
    QVBoxLayout* col = nullptr;
    inspector_ = box(col);
    inspector_->setObjectName(QStringLiteral("inspectorSection"));
    inspectorHeader_ = sectionHeader(QString());
    col->addWidget(inspectorHeader_);
    auto* grid = new QFormLayout;
    const QString labels[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Larghezza"), QStringLiteral("Altezza")};
    for (int i = 0; i < 4; ++i) {
        auto* f = new QLineEdit;
        f->setFixedWidth(80);
        f->setAlignment(Qt::AlignRight);
        f->setObjectName(QStringLiteral("pixel") + QString::number(i));
        // The loop index is cast straight to the field, so the labels, the enum and the arrays in
        // syncInspector() must all keep the order X, Y, width, height.
        const auto field = si::FrameField(i);
        // Works like the canvas fields: focus is dropped first so that the refresh can write into
        // this field too, which also restores the old number after unreadable text.
        connect(f, &QLineEdit::editingFinished, this, [this, f, field] {
            if (const auto v = parseNumber(f->text())) editor_.setFramePixels(field, *v);
            f->clearFocus();
            syncInspector();
        });
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(f);
        line->addWidget(secondary(QStringLiteral("px")));
        line->addStretch(1);
        grid->addRow(labels[i], line);
        pixels_[size_t(i)] = f;
    }
    // A fixed width and equal digit widths keep the slider beside the text from shifting as the
    // value changes.
    auto mono = [](QLabel* l, int width) {
        QFont f = l->font();
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        l->setFont(f);
        l->setFixedWidth(width);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    opacity_ = new QSlider(Qt::Horizontal);
    // The slider counts in thousandths because it holds whole numbers: position 735 is sent as
    // 0.735, and syncInspector() turns 0.735 back into 735.
    opacity_->setRange(0, 1000);
    opacity_->setToolTip(QStringLiteral("Quanto si vede quello che va su questo schermo"));
    opacityText_ = mono(new QLabel, 40);
    connect(opacity_, &QSlider::valueChanged, this, [this](int v) { editor_.setOpacity(v / 1000.0); });
    auto* opRow = new QHBoxLayout;
    opRow->addWidget(opacity_, 1);
    opRow->addWidget(opacityText_);
    grid->addRow(QStringLiteral("Opacità"), opRow);
    feather_ = new QSlider(Qt::Horizontal);
    // Whole units, passed on without scaling. A finer stored value is rounded only for the
    // handle's position.
    feather_->setRange(0, 200);
    feather_->setToolTip(
        QStringLiteral("Ammorbidisce i bordi della forma verso l'interno: niente spigoli netti sulla scenografia"));
    featherText_ = mono(new QLabel, 52);
    connect(feather_, &QSlider::valueChanged, this, [this](int v) { editor_.setFeather(v); });
    auto* feRow = new QHBoxLayout;
    feRow->addWidget(feather_, 1);
    feRow->addWidget(featherText_);
    grid->addRow(QStringLiteral("Bordo sfumato"), feRow);
    col->addLayout(grid);
    locked_ = new QCheckBox(QStringLiteral("Bloccato"));
    locked_->setToolTip(QStringLiteral("Non si sposta e non si deforma per sbaglio nell'editor"));
    connect(locked_, &QCheckBox::toggled, this, [this](bool on) { editor_.setLocked(on); });
    col->addWidget(locked_);
    color_ = new QComboBox;
    color_->setObjectName(QStringLiteral("colorPicker"));
    // Entries are added in palette order, so an entry's index is also the colour index given to
    // setColor().
    for (int i = 0; i < int(StageScreen::palette().size()); ++i) {
        color_->addItem(si::colorEntry(i));
        color_->setItemData(i, QBrush(StageScreen::palette()[size_t(i)]), Qt::ForegroundRole);
    }
    // Emitted only when the operator picks an entry, not when syncInspector() sets the current
    // one.
    connect(color_, &QComboBox::activated, this, [this](int i) { editor_.setColor(i); });
    auto* colorRow = new QFormLayout;
    colorRow->addRow(QStringLiteral("Colore"), color_);
    col->addLayout(colorRow);
    shapeText_ = new QLabel;
    col->addWidget(shapeText_);
    shapeButton_ = new QPushButton;
    shapeButton_->setFocusPolicy(Qt::NoFocus);
    // The choice is made from the selected screen at the moment of the click and not from the
    // button's caption. With nothing selected the click does nothing.
    connect(shapeButton_, &QPushButton::clicked, this, [this] {
        const auto s = editor_.selectedScreen();
        if (!s) return;
        if (si::isShaped(*s))
            editor_.makeRectangular();
        else
            editor_.convertToShape();
    });
    col->addWidget(shapeButton_);
    auto* orderRow = new QHBoxLayout;
    orderRow->setSpacing(4);
    orderRow->addWidget(new QLabel(QStringLiteral("Ordine")));
    // The first and last are blank because those two buttons get a drawn symbol in the loop
    // instead of a character.
    const QString glyphs[] = {QString(), QStringLiteral("↑"), QStringLiteral("↓"), QString()};
    const QString helps[] = {QStringLiteral("Porta in primo piano"), QStringLiteral("Porta avanti"),
                             QStringLiteral("Porta indietro"), QStringLiteral("Porta in fondo")};
    for (int i = 0; i < 4; ++i) {
        auto* b = flat(glyphs[i], helps[i]);
        if (i == 0 || i == 3)
            showSymbol(b, i == 0 ? QStringLiteral("arrow.up.to.line") : QStringLiteral("arrow.down.to.line"),
                       b->palette().color(QPalette::ButtonText));
        b->setAccessibleName(helps[i]);
        // The position doubles as the enum value, and orderEnabled() is read by the same position
        // later, so the four buttons cannot be rearranged on their own.
        const auto which = si::Order(i);
        connect(b, &QToolButton::clicked, this, [this, which] { editor_.order(which); });
        orderRow->addWidget(b);
        order_[size_t(i)] = b;
    }
    orderRow->addStretch(1);
    col->addLayout(orderRow);
    auto* dup = new QPushButton(QStringLiteral("Duplica"));
    dup->setFocusPolicy(Qt::NoFocus);
    connect(dup, &QPushButton::clicked, this, [this] { editor_.duplicateSelected(); });
    col->addWidget(dup);
    showOn_ = new QToolButton;
    showOn_->setText(QStringLiteral("Mostra su un proiettore"));
    showOn_->setToolTip(QStringLiteral("L'uscita scelta mostrerà esattamente questo schermo"));
    showOn_->setPopupMode(QToolButton::InstantPopup);
    showOn_->setMenu(new QMenu(showOn_));
    // The menu is refilled each time it opens, so it lists the outputs and names of that moment.
    // Each entry keeps a copy of the output's id rather than a reference into a list that may
    // change while the menu is open.
    connect(showOn_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* m = showOn_->menu();
        m->clear();
        for (const auto& o : editor_.show().engine().outputs()) {
            const QUuid id = o.id;
            m->addAction(o.name, this, [this, id] { editor_.showSelectedOn(id); });
        }
    });
    col->addWidget(showOn_);
    auto* target = new QPushButton(QStringLiteral("Metti in preview (destinazione)"));
    target->setFocusPolicy(Qt::NoFocus);
    connect(target, &QPushButton::clicked, this, [this] { editor_.targetSelected(); });
    col->addWidget(target);
    return inspector_;
}

QWidget* LayoutPanels::buildReference() {
    QVBoxLayout* col = nullptr;
    referenceBox_ = box(col);
    referenceBox_->setObjectName(QStringLiteral("referenceSection"));
    col->addWidget(sectionHeader(QStringLiteral("Immagine di riferimento")));
    refHint_ = caption(QStringLiteral(
        "Importa (o trascina sulla tela) una pianta, un render o un file Photoshop per disegnare gli schermi sopra."));
    col->addWidget(refHint_);
    // Holds everything that makes sense only with a picture, so that syncReference() can swap it
    // for the hint with one call.
    refControls_ = new QWidget;
    auto* c = new QVBoxLayout(refControls_);
    c->setContentsMargins(0, 0, 0, 0);
    refFile_ = new QLabel;
    c->addWidget(refFile_);
    refMissing_ = caption(QStringLiteral("Immagine non trovata o non leggibile."), "#db2e2e");
    c->addWidget(refMissing_);
    refNote_ = caption(QStringLiteral(
        "È solo una traccia per disegnare: non va mai sui proiettori. Se sposti uno schermo, sotto resta visibile la "
        "sua posizione originale nel file."));
    c->addWidget(refNote_);
    refShow_ = new QCheckBox(QStringLiteral("Mostra"));
    connect(refShow_, &QCheckBox::toggled, this, [this](bool on) { editor_.setShowReference(on); });
    c->addWidget(refShow_);
    refOpacity_ = new QSlider(Qt::Horizontal);
    // The lowest position is 50, or 0.05, so the slider cannot make the picture vanish; hiding it
    // is left to the check box above.
    refOpacity_->setRange(50, 1000);
    connect(refOpacity_, &QSlider::valueChanged, this, [this](int v) { editor_.setReferenceOpacity(v / 1000.0); });
    auto* opRow = new QFormLayout;
    opRow->addRow(QStringLiteral("Opacità"), refOpacity_);
    c->addLayout(opRow);
    refRemove_ = new QPushButton(QStringLiteral("Togli riferimento"));
    refRemove_->setStyleSheet(QStringLiteral("color: #db2e2e;"));
    connect(refRemove_, &QPushButton::clicked, this, [this] { editor_.removeReference(); });
    c->addWidget(refRemove_);
    col->addWidget(refControls_);
    return referenceBox_;
}

void LayoutPanels::sync() {
    const auto& l = editor_.layout();
    // A full copy and not a pointer, because the listener must compare the layout as it was shown
    // with the layout as it has become.
    shown_ = std::make_unique<ScreenLayout>(l);
    showText(canvasW_, numberText(l.canvasWidth));
    showText(canvasH_, numberText(l.canvasHeight));
    syncRows();
    syncInspector();
    syncReference();
}

// Works in two stages: rebuild the row widgets only if the ids or their order differ, then refresh
// the contents of every row. A rename or a lock change therefore keeps the widgets, along with the
// focus and cursor of a name being typed.
void LayoutPanels::syncRows() {
    const auto& screens = editor_.layout().screens;
    screensHeader_->setText(editor_.screensHeader());
    bool same = rows_.size() == screens.size();
    // The sizes are compared first, so indexing both lists is in range. Screens A, B turned into
    // B, A differ at the first id and force a rebuild even though the count is unchanged.
    for (size_t i = 0; same && i < screens.size(); ++i) same = rows_[i].id == screens[i].id;
    QWidget* fresh = nullptr;
    if (!same) {
        if (rowsHost_) {
            // A row being typed in may be the sender of this very change.
            rowsHost_->hide();
            rowsHost_->deleteLater();
            rowsHost_ = nullptr;
        }
        // The entries hold plain pointers to widgets owned by the old host, so they must be
        // dropped before the event loop deletes it.
        rows_.clear();
        // The rows go into a new list that is shown once it is full: each row
        // added to a list on screen would queue a call of its own, and every
        // later look-up among the queued events would walk them all.
        fresh = new QWidget;
        fresh->setObjectName(QStringLiteral("screenRows"));
        auto* list = new QVBoxLayout(fresh);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(2);
        for (const auto& s : screens) {
            // The handlers below keep this copy of the id. The reference s points into the layout
            // and may not outlive the next change.
            const QUuid id = s.id;
            Row r;
            r.id = id;
            auto* row = new ScreenRow([this, id] { editor_.selectRow(id); });
            row->setObjectName(QStringLiteral("screenRow"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 2, 4, 2);
            auto* icon = new QLabel;
            icon->setObjectName(QStringLiteral("icon"));
            line->addWidget(icon);
            r.name = new QLineEdit;
            r.name->setPlaceholderText(QStringLiteral("Nome"));
            r.name->setFrame(false);
            // textEdited is emitted for typing only, so a name written by showText() is not sent
            // back as a rename.
            connect(r.name, &QLineEdit::textEdited, this, [this, id](const QString& t) { editor_.rename(id, t); });
            line->addWidget(r.name, 1);
            r.lock = flat(QString());
            r.eye = flat(QString());
            r.trash = flat(QString());
            showSymbol(r.trash, QStringLiteral("trash"), r.trash->palette().color(QPalette::ButtonText));
            r.trash->setAccessibleName(QStringLiteral("Elimina"));
            connect(r.lock, &QToolButton::clicked, this, [this, id] { editor_.toggleLocked(id); });
            connect(r.eye, &QToolButton::clicked, this, [this, id] { editor_.toggleEnabled(id); });
            connect(r.trash, &QToolButton::clicked, this, [this, id] { editor_.removeScreen(id); });
            line->addWidget(r.lock);
            line->addWidget(r.eye);
            line->addWidget(r.trash);
            r.row = row;
            list->addWidget(row);
            rows_.push_back(r);
        }
    }
    // From here rows_ and screens have the same length and order, whether the rows were kept or
    // rebuilt, so one index serves both.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const auto& s = screens[i];
        Row& r = rows_[i];
        const bool shaped = si::isShaped(s);
        r.row->findChild<QLabel*>(QStringLiteral("icon"))
            ->setText(QStringLiteral("<span style='color:%1'>%2</span>")
                          .arg(s.color().name(), shaped ? QStringLiteral("⬟") : QStringLiteral("■")));
        showText(r.name, s.name);
        showSymbol(r.lock, s.locked ? QStringLiteral("lock") : QStringLiteral("lock.open"),
                   s.locked ? QColor(255, 165, 0) : QColor(0x9a, 0x9a, 0x9a));
        r.lock->setToolTip(ScreenLayoutEditor::lockHelp(s.locked));
        showSymbol(r.eye, s.enabled ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
                   r.eye->palette().color(QPalette::ButtonText));
        r.eye->setToolTip(ScreenLayoutEditor::eyeHelp(s.enabled));
        const bool selected = editor_.selectedID() == s.id;
        QColor tint = s.color();
        tint.setAlphaF(0.25f);
        // A QWidget subclass does not draw a style sheet background unless this attribute is set;
        // the highlight of the selected row depends on it.
        r.row->setAttribute(Qt::WA_StyledBackground, true);
        // The selector names the row object so that the tint does not spread to the name field and
        // buttons inside it. A row that is not selected gets an empty sheet, which removes an
        // earlier highlight.
        r.row->setStyleSheet(selected ? QStringLiteral("#screenRow { background: rgba(%1,%2,%3,%4); border-radius: 4px; }")
                                            .arg(tint.red())
                                            .arg(tint.green())
                                            .arg(tint.blue())
                                            .arg(tint.alphaF())
                                      : QString());
        r.row->setProperty("selected", selected);
    }
    if (fresh) {
        // Remembered so that the next rebuild can hide and delete it. Adding it to the layout also
        // gives it a parent, which it has lacked until now.
        rowsHost_ = fresh;
        rowsLayout_->addWidget(fresh);
    }
}

// With no screen selected the whole section is hidden and its controls keep their last values,
// which is harmless to the layout since nothing is sent from here.
void LayoutPanels::syncInspector() {
    const auto s = editor_.selectedScreen();
    inspector_->setVisible(s.has_value());
    if (!s) return;
    const auto& l = editor_.layout();
    inspectorHeader_->setText(si::header(*s));
    const double values[] = {s->frame.x, s->frame.y, s->frame.width, s->frame.height};
    // Each frame value is paired with the canvas length along its own axis: x and width with the
    // canvas width, y and height with the canvas height.
    const double sizes[] = {l.canvasWidth, l.canvasHeight, l.canvasWidth, l.canvasHeight};
    for (int i = 0; i < 4; ++i)
        showText(pixels_[size_t(i)], numberLocale().toString(si::shownPixels(values[i], sizes[i])));
    {
        // Setting these controls would otherwise fire their handlers, which write to the editor.
        // The rounded slider positions would replace the exact values, and the resulting change
        // would start another sync in the middle of this one.
        const QSignalBlocker q1(opacity_), q2(feather_), q3(locked_), q4(color_);
        // The position is rounded while the text further down uses the exact value: 0.7354 puts
        // the handle at 735.
        opacity_->setValue(int(std::lround(s->opacity * 1000)));
        feather_->setValue(int(si::roundedHalfAway(s->feather)));
        locked_->setChecked(s->locked);
        const int n = int(StageScreen::palette().size());
        // Brings any stored index into the palette's range, negative ones included, because %
        // keeps the sign in C++. If n were 8, -1 would give (-1 + 8) % 8 = 7, and 9 would give 1.
        // The palette must not be empty.
        color_->setCurrentIndex(((s->colorIndex % n) + n) % n);
    }
    opacityText_->setText(si::percentText(s->opacity));
    featherText_->setText(si::featherText(s->feather));
    // The point count dereferences the optional shape, so it is read only in this branch.
    if (si::isShaped(*s)) {
        shapeText_->setVisible(true);
        shapeText_->setText(QStringLiteral("Forma: ") + QString::number(s->shape->size()) + QStringLiteral(" punti"));
        shapeButton_->setText(QStringLiteral("Rendi rettangolare"));
        shapeButton_->setToolTip(QString());
    } else {
        shapeText_->setVisible(false);
        shapeButton_->setText(QStringLiteral("Converti in forma (4 punti da spostare)"));
        shapeButton_->setToolTip(QStringLiteral("Per LED trapezoidali, teli inclinati, scenografie sagomate"));
    }
    const auto enabled = editor_.orderEnabled();
    for (size_t i = 0; i < 4; ++i) order_[i]->setEnabled(enabled[i]);
}

// Runs as part of sync() and also alone on referenceChanged, in which case the rows, the inspector
// and the shown_ copy stay as they are.
void LayoutPanels::syncReference() {
    const auto& l = editor_.layout();
    refHint_->setVisible(!l.referencePath);
    refControls_->setVisible(l.referencePath.has_value());
    if (!l.referencePath) return;
    refFile_->setText(QStringLiteral("File: ") + QFileInfo(*l.referencePath).fileName());
    const QStringList lines = editor_.referenceLines();
    // The editor reports a missing picture as one of its text lines, and it is recognised here by
    // exact wording. That text, this one and the label's must be changed together.
    refMissing_->setVisible(lines.contains(QStringLiteral("Immagine non trovata o non leggibile.")));
    const QSignalBlocker q1(refShow_), q2(refOpacity_);
    // The show flag comes from the editor while the opacity comes from the layout.
    refShow_->setChecked(editor_.showReference());
    refOpacity_->setValue(int(std::lround(l.referenceOpacity * 1000)));
}

// Reads the text back from the widgets, so it reports what the last syncReference() displayed.
// Only the presence of a reference is asked of the layout; without one the hint is the single
// line.
QStringList LayoutPanels::referenceLines() const {
    QStringList out;
    const auto& l = editor_.layout();
    if (!l.referencePath) return {refHint_->text()};
    out << refFile_->text();
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false
    // whenever the page is not on screen, and the line would then be lost.
    if (!refMissing_->isHidden()) out << refMissing_->text();
    out << refNote_->text();
    out << QStringLiteral("Mostra: ") + (refShow_->isChecked() ? QStringLiteral("sì") : QStringLiteral("no"));
    out << QStringLiteral("Opacità: ") + numberText(refOpacity_->value() / 1000.0);
    out << refRemove_->text();
    return out;
}

void LayoutPanels::syncSheet() {
    if (!sheet_) return;
    // Opens the sheet only for a waiting import, and not again if the signal repeats while it is
    // already up. Closing is not handled here.
    if (editor_.pendingImport() && !sheet_->isVisible()) sheet_->open();
}

}  // namespace zevor

namespace zevor {
// Null once the sheet has been destroyed, because the QPointer clears itself.
ImportSheet* LayoutPanels::importSheet() const { return sheet_.data(); }
}  // namespace zevor
