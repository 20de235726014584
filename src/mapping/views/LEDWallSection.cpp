/*
 * Edits the pixel map of one output through a column of fields, menus and buttons, and paints a
 * small picture of the result. The constructor builds the fixed widgets once and ties their
 * signals to editing_, which does the writing. Control comes back through refresh, which takes the
 * map from editing_ and copies it into the widgets; it runs when the editor state changes, after a
 * number field is finished, and after an automatic layout or a wall choice. The blocks for the
 * single parts are the variable portion: rebuildSlices recreates them when the list of part ids
 * differs from the one on screen, and refresh then fills them. The view, choosePreset and
 * chooseWall methods let a caller read and drive the same data without opening a menu.
 */
#include "mapping/views/LEDWallSection.h"

#include "control/ShowController.h"
#include "mapping/MappingEditorState.h"
#include "mapping/PixelMapPreview.h"
#include "mapping/views/SideSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

using namespace ledwall;

PixelMapPreviewView::PixelMapPreviewView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(150);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PixelMapPreviewView::setMap(const PixelMap& map) {
    // refresh hands over the map on every pass, so an equal one stops here and changes elsewhere
    // in the show cost no repaint.
    if (map == map_) return;
    map_ = map;
    update();
}

void PixelMapPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PixelMapPreview::paint(p, map_, QSizeF(size()));
}

namespace {

// Protects text that is still being typed: a field with focus and unsaved edits is left alone,
// while a field that merely has focus still follows the map. Equal text is not set again, because
// setText moves the cursor to the end and drops the undo history.
void setFieldText(QLineEdit* field, const QString& text) {
    if (field->hasFocus() && field->isModified()) return;
    if (field->text() != text) field->setText(text);
}

QLabel* smallLabel(const QString& text) {
    auto* l = captionLabel(text);
    l->setWordWrap(false);
    l->setFixedWidth(44);
    return l;
}

}  // namespace

// The output id is fixed for the life of the section, so another output needs another section.
// Both state and its show must outlive this widget, since state_ is a reference and editing_ is
// built on the show.
LEDWallSection::LEDWallSection(MappingEditorState& state, QUuid outputID, QWidget* parent)
    : QWidget(parent), state_(state), editing_(state.show(), outputID) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new SideSection(
        QStringLiteral("LED wall"),
        QStringLiteral("Il processore LED vuole i pixel della tela 1:1, senza ingrandimenti. Un wall più largo del "
                       "segnale si manda a strisce impilate, che il processore rimette in fila."),
        this);
    column->addWidget(section_);
    toggle_ = new QCheckBox(QStringLiteral("Uscita verso un processore LED (pixel map)"));
    // The clicked signal comes from the user and not from setChecked, so refresh can set the box
    // without writing the value back.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) { editing_.setEnabled(on); });
    section_->addWidget(toggle_);

    // Everything but the toggle lives in body_, so refresh hides all of it with one call when the
    // map is disabled.
    body_ = new QWidget;
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    section_->addWidget(body_);
    // Stacks a caption over a field. The tooltip goes on the wrapper, so it appears over the
    // caption as well as over children that have no tooltip of their own.
    const auto row = [body](const QString& label, QWidget* field, const QString& help = {}) {
        auto* l = new QLabel(label);
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(l);
        v->addWidget(field);
        if (!help.isEmpty()) w->setToolTip(help);
        body->addWidget(w);
    };

    signalW_ = numberField([this](double v) { editing_.setValue(MapField::outputWidth, v); });
    signalH_ = numberField([this](double v) { editing_.setValue(MapField::outputHeight, v); });
    presets_ = new QToolButton;
    presets_->setText(QStringLiteral("Preset"));
    presets_->setPopupMode(QToolButton::InstantPopup);
    presets_->setMenu(new QMenu(presets_));
    // The menus are filled as they open: an item is never deleted while it is being chosen.
    connect(presets_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = presets_->menu();
        menu->clear();
        const auto list = signalPresets(editing_.displaySize());
        for (size_t i = 0; i < list.size(); ++i) {
            // The separator goes in before the fifth entry, so it sets the first four apart; a
            // list of four or fewer gets none.
            if (i == 4) menu->addSeparator();
            // Copied into the action's lambda, because list is gone by the time the user picks an
            // item.
            const SignalPreset p = list[i];
            menu->addAction(p.title, this, [this, p] { editing_.choosePreset(p); });
        }
    });
    row(QStringLiteral("Segnale al processore"), sideBySide({signalW_, new QLabel(QStringLiteral("×")), signalH_, presets_, nullptr}),
        QStringLiteral("La risoluzione che il processore LED riceve sull'ingresso HDMI/DVI"));

    walls_ = new QToolButton;
    walls_->setPopupMode(QToolButton::InstantPopup);
    walls_->setMenu(new QMenu(walls_));
    connect(walls_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = walls_->menu();
        menu->clear();
        const auto list = wallChoices(state_.show().engine().layout());
        for (size_t i = 0; i < list.size(); ++i) {
            if (i == 1) menu->addSeparator();
            const WallChoice w = list[i];
            menu->addAction(w.title, this, [this, w] {
                // The direct refresh that follows shows the new wall label and fold note without
                // relying on the state's signal.
                editing_.chooseWall(w);
                refresh();
            });
        }
    });
    row(QStringLiteral("LED wall sulla tela"), sideBySide({walls_, nullptr}));

    // This order gives wall_[0] to wall_[3] their meaning. refresh fills them from an array in the
    // same order (x, y, width, height), so the two must change together.
    const RectField rf[] = {RectField::x, RectField::y, RectField::width, RectField::height};
    for (int i = 0; i < 4; ++i) {
        const RectField f = rf[i];
        wall_[i] = numberField([this, f](double v) { editing_.setWallValue(f, v); });
    }
    row(QStringLiteral("Posizione e grandezza (px)"),
        sideBySide({wall_[0], wall_[1], wall_[2], new QLabel(QStringLiteral("×")), wall_[3], nullptr}));

    cabinetW_ = numberField([this](double v) { editing_.setValue(MapField::cabinetWidth, v); });
    cabinetH_ = numberField([this](double v) { editing_.setValue(MapField::cabinetHeight, v); });
    row(QStringLiteral("Cabinet (px, facoltativo)"),
        sideBySide({cabinetW_, new QLabel(QStringLiteral("×")), cabinetH_, nullptr}),
        QStringLiteral("Pixel di un cabinet (es. 128×128 per un pannello 500 mm passo 3,9). Le strisce si tagliano "
                       "sui bordi dei cabinet."));

    auto* fold = new QPushButton(QStringLiteral("Disponi automaticamente"));
    connect(fold, &QPushButton::clicked, this, [this] { editing_.autoFold(); refresh(); });
    canvasButton_ = new QPushButton(QStringLiteral("Tela grande come il wall"));
    canvasButton_->setToolTip(
        QStringLiteral("Imposta la tela dello show alla risoluzione del LED wall: i contenuti si preparano a quella misura"));
    connect(canvasButton_, &QPushButton::clicked, this, [this] { editing_.canvasLikeWall(); });
    body->addWidget(sideBySide({fold, canvasButton_, nullptr}, 6));

    note_ = captionLabel({});
    body->addWidget(note_);
    preview_ = new PixelMapPreviewView;
    body->addWidget(preview_);
    slicesHost_ = new QVBoxLayout;
    slicesHost_->setSpacing(8);
    body->addLayout(slicesHost_);
    auto* add = new QPushButton(QStringLiteral("Aggiungi parte"));
    connect(add, &QPushButton::clicked, this, [this] { editing_.addPart(); });
    body->addWidget(sideBySide({add, nullptr}));
    warning_ = captionLabel({}, warningOrange());
    body->addWidget(warning_);

    // Connected last, as refresh uses the widgets without null checks and needs them all to exist,
    // down to warning_.
    connect(&state_, &MappingEditorState::changed, this, [this] { refresh(); });
    refresh();
}

// Makes a field that calls write with the parsed number once editing ends. editingFinished also
// fires when the focus just passes through, so the modified flag tells a real edit from a visit.
// The closing refresh puts the stored value back in the field: typing "abc" over 1920 skips write
// and shows 1920 again.
QLineEdit* LEDWallSection::numberField(std::function<void(double)> write) {
    auto* f = new QLineEdit;
    f->setFixedWidth(58);
    f->setAlignment(Qt::AlignRight);
    connect(f, &QLineEdit::editingFinished, this, [this, f, write = std::move(write)] {
        if (f->isModified()) {
            // Cleared before write, which can lead straight to refresh. After Return the field
            // still has the focus, and setFieldText would take a modified field for one in use and
            // keep the raw text. It also stops a second write of the same text when the focus
            // leaves later.
            f->setModified(false);
            // Text that is not a number leaves the value as it was.
            if (const auto v = parseNumber(f->text())) write(*v);
        }
        refresh();
    });
    return f;
}

// Keeps the blocks on screen in step with the map's parts. The ids are compared in order, so
// adding, removing or reordering parts recreates every block, while a changed name or number
// leaves the widgets, and the cursor in them, alone.
void LEDWallSection::rebuildSlices(const PixelMap& map) {
    std::vector<QUuid> ids;
    for (const auto& s : map.slices) ids.push_back(s.id);
    if (ids == sliceIDs_) return;
    // The ids and slices_ are brought up to date before the old blocks go. Hiding a field with the
    // focus can emit editingFinished and enter refresh again; with the same parts it then finds
    // matching ids and returns early, and slices_ holds no pointers to blocks awaiting deletion.
    sliceIDs_ = ids;
    slices_.clear();
    // Later: the block may hold the button or field whose signal brought us here.
    while (auto* item = slicesHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, so the old block is hidden now or it would still
            // show beside the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete its widget,
        // hence the two separate steps.
        delete item;
    }
    for (const auto& s : map.slices) {
        SliceFields sf{s.id, nullptr, {}};
        auto* block = new QWidget;
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        sf.name = new QLabel(s.name);
        QFont f = sf.name->font();
        f.setWeight(QFont::DemiBold);
        sf.name->setFont(f);
        auto* remove = new QToolButton;
        remove->setText(QStringLiteral("−"));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Togli questa parte"));
        remove->setObjectName(QStringLiteral("removePart"));
        // The handlers keep the part's id rather than its position or a reference, as the map
        // passed in may be gone when they run.
        const QUuid id = s.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { editing_.removePart(id); });
        v->addWidget(sideBySide({sf.name, nullptr, remove}));
        // Positions 0 to 3 form the canvas row and 4 to 5 the signal row below. refresh fills
        // sf.fields through an identical list, so a change of order here must be made there too.
        const SliceField fields[] = {SliceField::sourceX, SliceField::sourceY, SliceField::sourceWidth,
                                     SliceField::sourceHeight, SliceField::x, SliceField::y};
        for (int i = 0; i < 6; ++i) {
            const SliceField field = fields[i];
            sf.fields[i] = numberField([this, id, field](double val) { editing_.setSliceValue(id, field, val); });
        }
        v->addWidget(sideBySide({smallLabel(QStringLiteral("Tela")), sf.fields[0], sf.fields[1], sf.fields[2],
                                 new QLabel(QStringLiteral("×")), sf.fields[3], nullptr}));
        v->addWidget(sideBySide({smallLabel(QStringLiteral("Segnale")), sf.fields[4], sf.fields[5], nullptr}));
        slicesHost_->addWidget(block);
        slices_.push_back(sf);
    }
}

// Copies the map into the widgets and writes nothing back. It can run while a field is being
// edited, which is why texts go through setFieldText.
void LEDWallSection::refresh() {
    const PixelMap map = editing_.map();
    const ScreenLayout& layout = state_.show().engine().layout();
    toggle_->setChecked(map.enabled);
    body_->setVisible(map.enabled);
    setFieldText(signalW_, numberText(map.outputWidth));
    setFieldText(signalH_, numberText(map.outputHeight));
    walls_->setText(wallLabel(map.wall));
    const double rect[] = {map.wall.x, map.wall.y, map.wall.width, map.wall.height};
    for (int i = 0; i < 4; ++i) setFieldText(wall_[i], numberText(rect[i]));
    setFieldText(cabinetW_, numberText(map.cabinetWidth));
    setFieldText(cabinetH_, numberText(map.cabinetHeight));
    canvasButton_->setVisible(canvasButtonShown(layout, map));
    note_->setText(editing_.foldNote().value_or(QString()));
    note_->setVisible(editing_.foldNote().has_value());
    preview_->setMap(map);
    // Must come before the loop, so that slices_ points at live widgets for the parts now in the
    // map.
    rebuildSlices(map);
    for (auto& sf : slices_) {
        const auto it = std::find_if(map.slices.begin(), map.slices.end(), [&](const PixelSlice& s) { return s.id == sf.id; });
        if (it == map.slices.end()) continue;
        PixelSlice s = *it;
        sf.name->setText(s.name);
        const SliceField fields[] = {SliceField::sourceX, SliceField::sourceY, SliceField::sourceWidth,
                                     SliceField::sourceHeight, SliceField::x, SliceField::y};
        for (int i = 0; i < 6; ++i) setFieldText(sf.fields[i], numberText(field(s, fields[i])));
    }
    const auto warning = overflowWarning(map);
    warning_->setText(warning ? QStringLiteral("⚠ ") + *warning : QString());
    warning_->setVisible(warning.has_value());
}

// Gives the panel's contents as plain data, worked out from the map and layout instead of being
// read from widgets. The menu titles stay empty while the map is disabled, but the part names are
// listed either way.
LEDWallSection::View LEDWallSection::view() const {
    const PixelMap map = editing_.map();
    const ScreenLayout& layout = state_.show().engine().layout();
    View v;
    v.enabled = map.enabled;
    v.wallLabel = wallLabel(map.wall);
    v.foldNote = editing_.foldNote();
    v.warning = overflowWarning(map);
    v.buttons = buttons(layout, map);
    if (map.enabled) {
        for (const auto& p : signalPresets(editing_.displaySize())) v.presets << p.title;
        for (const auto& w : wallChoices(layout)) v.walls << w.title;
    }
    for (const auto& s : map.slices) v.sliceNames << s.name;
    return v;
}

// Looks the title up in a list made on the spot, as the menu does when it opens. The first match
// wins; with no match nothing is written and the result is false.
bool LEDWallSection::choosePreset(const QString& title) {
    for (const auto& p : signalPresets(editing_.displaySize()))
        if (p.title == title) {
            editing_.choosePreset(p);
            return true;
        }
    return false;
}

// Follows the same steps as the menu action, including the refresh, so both routes leave the panel
// in the same state.
bool LEDWallSection::chooseWall(const QString& title) {
    for (const auto& w : wallChoices(state_.show().engine().layout()))
        if (w.title == title) {
            editing_.chooseWall(w);
            refresh();
            return true;
        }
    return false;
}

}  // namespace zevor
