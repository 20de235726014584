/*
 * Builds the projection window and keeps it in step with the show's study. A control's edit goes
 * through editor_ to the controller; projectionChanged then brings refresh(), which copies the
 * study back into the widgets, rebuilds or refreshes the cards and ends in selectionMoved() and
 * pushRoom(). What the wall shows, beams, shadows and camera are the view's own state, so their
 * handlers go straight to pushRoom(). That method gathers everything into one snapshot and hands
 * it to the room only when it differs from the last. The bar and sidebar must exist before the
 * first refresh(), which uses their widgets unchecked.
 */
#include "study/views/ProjectionStudyView.h"

#include "control/PlaybackApi.h"
#include "control/ShowController.h"
#include "mapping/views/SectionBox.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/Sections.h"
#include "shell/PanelButton.h"
#include "study/Texts.h"
#include "study/views/MeterField.h"
#include "study/views/ProjectorCard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor::study {

namespace {

const QColor kSecondary(150, 150, 150);

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kSecondary);
    l->setPalette(pal);
    return l;
}

const char* const kStageKeys[] = {"wallWidth", "wallBottom", "performerDistance", "performerHeight",
                                  "audienceDistance"};

// Walks the widgets in layout order, the splitter's panes and the scroll area's content included.
void walk(const QWidget* top, const QWidget* w, const std::function<void(const QWidget*)>& visit);

// Spacers and stretches are neither widget nor layout, so they fall through both tests; nested
// layouts are entered in place, which keeps the reading order.
void walkLayout(const QWidget* top, const QLayout* layout, const std::function<void(const QWidget*)>& visit) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            walk(top, w, visit);
        else if (QLayout* inner = item->layout())
            walkLayout(top, inner, visit);
    }
}

void walk(const QWidget* top, const QWidget* w, const std::function<void(const QWidget*)>& visit) {
    // isVisibleTo() asks whether w would show if top did, so the walk also works on a window not
    // yet on screen. The top widget itself is exempt, or a hidden window would yield nothing.
    if (w != top && !w->isVisibleTo(top)) return;
    visit(w);
    // A splitter places its panes itself and has no layout holding them, so the layout step at the
    // end would miss them.
    if (auto* splitter = qobject_cast<const QSplitter*>(w)) {
        for (int i = 0; i < splitter->count(); ++i) walk(top, splitter->widget(i), visit);
        return;
    }
    // The content belongs to the scroll area's viewport, not to a layout, so it has to be fetched
    // by hand.
    if (auto* scroll = qobject_cast<const QScrollArea*>(w)) {
        if (scroll->widget()) walk(top, scroll->widget(), visit);
        return;
    }
    // The callers read these controls' text from the control itself, so the walk does not go into
    // the parts they are built from.
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w)) return;
    if (w->layout()) walkLayout(top, w->layout(), visit);
}

}  // namespace

// The editor reads and writes the show's study through two functions that hold the controller by
// reference. The controller must outlive this view: the destructor calls it too.
ProjectionStudyView::ProjectionStudyView(ShowController& show, RoomMaker makeRoom, QWidget* parent)
    : QWidget(parent),
      show_(show),
      editor_([&show]() -> const ProjectionStudy& { return show.projection(); },
              [&show](const ProjectionStudy& s) { show.setProjection(s); }) {
    setWindowTitle(texts::kWindowTitle);
    editor_.setLocale(QLocale());
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    box->addWidget(split);

    auto* left = new QWidget(split);
    left->setMinimumWidth(560);
    auto* stack = new QVBoxLayout(left);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeBar());
    // room_ stays null when there is no maker or the maker returns null. A plain widget then fills
    // the pane, and pushRoom() checks room_ before it calls it.
    room_ = makeRoom ? makeRoom(left) : nullptr;
    QWidget* pane = room_ ? static_cast<QWidget*>(room_) : new QWidget(left);
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack->addWidget(pane, 1);
    split->addWidget(left);

    QWidget* side = makeSidebar();
    split->addWidget(side);
    // Extra width goes to the room, since only the left pane has a stretch factor; the sizes set
    // below are just the starting widths.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({980, 420});

    connect(&show_, &ShowController::projectionChanged, this, &ProjectionStudyView::refresh);
    connect(&show_, &ShowController::screensChanged, this, &ProjectionStudyView::engineChanged);
    // The screen's width is what is set first: its field has the keyboard when the window opens.
    fields_[QStringLiteral("wallWidth")]->field()->setFocus();
    // The listener is a plain callback, not a Qt connection, so Qt does not drop it with the view.
    // The guarded pointer turns a call that comes after the view's end into a no-op.
    QPointer<ProjectionStudyView> self(this);
    listener_ = show_.engine().addChangeListener([self] {
        if (self) self->engineChanged();
    });
    // Comes last because it fills widgets made above; it also gives the room its first inputs.
    refresh();
}

ProjectionStudyView::~ProjectionStudyView() {
    // The id stays at -1 until a listener is registered, so there is nothing to remove in that
    // case.
    if (listener_ >= 0) show_.engine().removeChangeListener(listener_);
}

QWidget* ProjectionStudyView::makeBar() {
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    QFont small = bar->font();
    // One point smaller but never under 7: 9 gives 8, while 7.5 gives 7. A font sized in pixels
    // reports -1 here and also ends at 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    bar->setFont(small);

    row->addWidget(new QLabel(texts::kWallContent, bar));
    QStringList segments;
    // The segments follow the order of kWallContents, so the picked index leads straight back to
    // the entry in the handler below.
    for (WallContent c : kWallContents) segments << wallContentText(c);
    content_ = new SegmentedControl(segments, bar);
    content_->setCurrentIndex(0);
    content_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(content_);
    beams_ = new QCheckBox(texts::kBeams, bar);
    // Set before the handlers are connected, so building the bar does not push anything to the
    // room. The value matches the starting value of showBeams_.
    beams_->setChecked(true);
    row->addWidget(beams_);
    shadows_ = new QCheckBox(texts::kShadows, bar);
    shadows_->setChecked(true);
    row->addWidget(shadows_);
    row->addStretch(1);
    row->addWidget(secondaryLabel(texts::kView, bar));
    const std::pair<const char*, QString> buttons[] = {
        {"pubblico", texts::kAudience}, {"alto", texts::kTop}, {"lato", texts::kSide},
        {"proiettore", texts::kFromProjector}};
    // Each button is filed under its key; the connections below, selectionMoved() and viewButton()
    // all find it by that same text.
    for (const auto& [key, label] : buttons) {
        auto* b = new QPushButton(label, bar);
        // A mouse click does not take the focus, so changing the view leaves a half-typed number
        // in its field instead of committing it. Tab still reaches the button.
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b);
        views_[QString::fromLatin1(key)] = b;
    }

    connect(content_, &SegmentedControl::picked, this, [this](int i) {
        wallContent_ = kWallContents[size_t(i)];
        pushRoom();
    });
    connect(beams_, &QCheckBox::toggled, this, [this](bool on) {
        showBeams_ = on;
        pushRoom();
    });
    connect(shadows_, &QCheckBox::toggled, this, [this](bool on) {
        showShadows_ = on;
        pushRoom();
    });
    connect(views_[QStringLiteral("pubblico")], &QPushButton::clicked, this, [this] { ask(AudienceView{}); });
    connect(views_[QStringLiteral("alto")], &QPushButton::clicked, this, [this] { ask(TopView{}); });
    connect(views_[QStringLiteral("lato")], &QPushButton::clicked, this, [this] { ask(SideView{}); });
    connect(views_[QStringLiteral("proiettore")], &QPushButton::clicked, this, [this] {
        // The selection is dereferenced only once it is known to be a projector. selectionMoved()
        // hides this button otherwise, but the check does not rely on that.
        if (editor_.selectionIsProjector()) ask(ProjectorView{*editor_.selection()});
    });
    return bar;
}

QWidget* ProjectionStudyView::makeSidebar() {
    auto* scroll = new QScrollArea(this);
    // The form is fitted to the width of the scroll area, so it only needs to scroll vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(360);
    scroll->setMaximumWidth(520);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);

    stage_ = new SectionBox(texts::kStage, form);
    const std::pair<const char*, QString> meters[] = {
        {"wallWidth", texts::kWallWidth},
        {"wallBottom", texts::kWallBottom},
        {"performerDistance", texts::kPerformerDistance},
        {"performerHeight", texts::kPerformerHeight},
        {"audienceDistance", texts::kAudienceDistance}};
    for (const auto& [key, label] : meters) {
        const QString k = QString::fromLatin1(key);
        // The range is dereferenced without a test, so each key in this table must be one that
        // stageFieldRange() knows.
        auto* m = new MeterField(label, *stageFieldRange(k), stage_);
        fields_[k] = m;
        // The key is captured by value because the handler outlives this loop. Only real changes
        // arrive here, already inside the range.
        connect(m, &MeterField::edited, this, [this, k](double v) { editor_.setStageField(k, v); });
    }
    // The rows are placed one by one because the height and the gain picker sit between the
    // fields, and fields_ iterates in alphabetical order, not in this one.
    QVBoxLayout* body = stage_->body();
    body->addWidget(fields_[QStringLiteral("wallWidth")]);
    auto* heightRow = new QHBoxLayout;
    heightRow->addWidget(new QLabel(texts::kWallHeight, stage_));
    heightRow->addStretch(1);
    // The height is a label, not a field: refresh() writes it from the editor's text and the user
    // cannot edit it.
    height_ = secondaryLabel(QString(), stage_);
    heightRow->addWidget(height_);
    body->addLayout(heightRow);
    body->addWidget(fields_[QStringLiteral("wallBottom")]);
    auto* gainRow = new QHBoxLayout;
    gainRow->addWidget(new QLabel(texts::kGain, stage_));
    gain_ = new QComboBox(stage_);
    gainRow->addWidget(gain_, 1);
    body->addLayout(gainRow);
    body->addWidget(fields_[QStringLiteral("performerDistance")]);
    body->addWidget(fields_[QStringLiteral("performerHeight")]);
    body->addWidget(fields_[QStringLiteral("audienceDistance")]);
    // activated comes only from a user's choice, so refresh() setting the index does not write the
    // gain back.
    connect(gain_, &QComboBox::activated, this, [this](int i) {
        // The choices are asked for again at the moment of the pick, so the index is checked
        // against the current list before use.
        const auto choices = editor_.gainChoices();
        if (i >= 0 && i < int(choices.size())) editor_.setGain(choices[size_t(i)].value);
    });
    column->addWidget(stage_);

    projectors_ = new SectionBox(texts::kProjectors, form);
    cardList_ = new QVBoxLayout;
    cardList_->setSpacing(8);
    projectors_->body()->addLayout(cardList_);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(Icons::icon(QStringLiteral("plus"), palette().color(QPalette::ButtonText)),
                           texts::kAddProjector, projectors_);
    forEach_ = new QPushButton(texts::kForEachOutput, projectors_);
    forEach_->setToolTip(texts::kForEachOutputHelp);
    buttons->addWidget(add_);
    buttons->addWidget(forEach_);
    buttons->addStretch(1);
    projectors_->body()->addLayout(buttons);
    projectors_->setFooter(texts::kFooter);
    // No signal tells the view that the selection moved, so a handler that may change it calls
    // selectionMoved() itself.
    connect(add_, &QPushButton::clicked, this, [this] {
        editor_.addProjector();
        selectionMoved();
    });
    connect(forEach_, &QPushButton::clicked, this, [this] {
        editor_.addForOutputs();
        selectionMoved();
    });
    column->addWidget(projectors_);
    column->addStretch(1);
    scroll->setWidget(form);
    return scroll;
}

void ProjectionStudyView::setLocale(const QLocale& locale) {
    editor_.setLocale(locale);
    for (auto& [key, field] : fields_) field->setLocale(locale);
    // Emptying the remembered labels makes refresh() see a difference and fill the gain picker
    // again in the new locale.
    gainLabels_.clear();
    refresh();
}

QPushButton* ProjectionStudyView::viewButton(const QString& which) const {
    // find() rather than [], which would add a null entry for an unknown key; such a key gives a
    // null pointer.
    auto it = views_.find(which);
    return it == views_.end() ? nullptr : it->second;
}

MeterField* ProjectionStudyView::stageField(const QString& key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

// The engine's listener does not say what changed, so outputs and layout are compared with those
// of the last refresh() and other changes end here.
void ProjectionStudyView::engineChanged() {
    const PlaybackApi& engine = show_.engine();
    if (engine.outputs() == seenOutputs_ && engine.layout() == seenLayout_) return;
    refresh();
}

void ProjectionStudyView::refresh() {
    const PlaybackApi& engine = show_.engine();
    seenOutputs_ = engine.outputs();
    seenLayout_ = engine.layout();
    // The editor gets the current outputs and canvas before anything is read from it, so the
    // texts, cards and button states below do not rest on old ones.
    editor_.setOutputs(seenOutputs_);
    editor_.setCanvas(seenLayout_.canvasWidth, seenLayout_.canvasHeight);

    // setValue() does not announce the value, so filling the fields causes no write back to the
    // study.
    for (auto& [key, field] : fields_) {
        field->setLocale(editor_.locale());
        field->setValue(editor_.stageValue(key));
    }
    height_->setText(editor_.heightText());
    const auto choices = editor_.gainChoices();
    QStringList labels;
    // Stays -1 when the stored gain equals none of the choices, and the picker then shows no
    // entry. If the third choice matches, it becomes 2.
    int current = -1;
    for (size_t i = 0; i < choices.size(); ++i) {
        labels << choices[i].label;
        if (choices[i].value == editor_.study().screenGain) current = int(i);
    }
    {
        // Clearing, filling and choosing an index all emit currentIndexChanged; blocking keeps a
        // refresh silent for whoever listens to the picker.
        QSignalBlocker quiet(gain_);
        // The list is refilled only when its labels differ, so an unrelated edit does not empty it
        // under the user.
        if (labels != gainLabels_) {
            gainLabels_ = labels;
            gain_->clear();
            gain_->addItems(labels);
        }
        gain_->setCurrentIndex(current);
    }

    // The ids are compared in order. With cards A, B and a study of A, B, C, or of B, A, the cards
    // are rebuilt; renaming A keeps the ids, so the cards are refreshed in place and a field being
    // edited keeps its focus.
    std::vector<QUuid> ids;
    for (const auto& p : editor_.study().projectors) ids.push_back(p.id);
    std::vector<QUuid> shown;
    for (const ProjectorCard* c : cards_) shown.push_back(c->id());
    if (ids != shown)
        rebuildCards();
    else
        for (ProjectorCard* c : cards_) c->refresh();
    forEach_->setEnabled(!editor_.outputsWithoutProjector().empty());
    // Runs after the cards are settled, so new ones get their selected state too, and it pushes
    // the room once with everything up to date.
    selectionMoved();
}

void ProjectionStudyView::rebuildCards() {
    for (ProjectorCard* c : cards_) {
        cardList_->removeWidget(c);
        // Deletion waits for the event loop; until then the old card would still be drawn, outside
        // the layout.
        c->hide();
        c->deleteLater();  // a card's own button may be what asked for this
    }
    cards_.clear();
    for (const auto& p : editor_.study().projectors) {
        auto* card = new ProjectorCard(editor_, p.id, projectors_);
        // The handlers hold a copy of the id, since p refers into the study's list, which an edit
        // may replace.
        const QUuid id = p.id;
        card->onSelect = [this, id] {
            editor_.select(id);
            selectionMoved();
        };
        // Selecting comes first, so the room knows the new selection before it is asked to look
        // from that projector.
        card->onViewFrom = [this, id] {
            editor_.select(id);
            selectionMoved();
            ask(ProjectorView{id});
        };
        card->onDelete = [this, id] {
            editor_.deleteProjector(id);
            selectionMoved();
        };
        cardList_->addWidget(card);
        card->show();  // at once, not on the layout's next turn
        cards_.push_back(card);
    }
}

void ProjectionStudyView::selectionMoved() {
    // With nothing selected no id matches, so this also clears the mark from the card that had it.
    for (ProjectorCard* c : cards_) c->setSelected(editor_.selection() == c->id());
    views_[QStringLiteral("proiettore")]->setVisible(editor_.selectionIsProjector());
    pushRoom();
}

void ProjectionStudyView::ask(View view) {
    // The request stays in camera_ and travels with each later snapshot; as long as it is
    // unchanged it gives no reason for an update.
    camera_ = CameraRequest::make(view);
    pushRoom();
}

// The first call gets through even if the inputs equal the defaults, because roomUpdates_ is still
// 0. Anything new the room depends on must be added to both the snapshot and the comparison, or
// its changes would be dropped.
void ProjectionStudyView::pushRoom() {
    StudyViewInputs next;
    next.study = editor_.study();
    next.layout = show_.engine().layout();
    next.outputs = show_.engine().outputs();
    next.selection = editor_.selection();
    next.content = wallContent_;
    next.showBeams = showBeams_;
    next.showShadows = showShadows_;
    next.camera = camera_;
    // The room rebuilds from its inputs; handing it the same ones again does nothing.
    if (roomUpdates_ > 0 && next.study == inputs_.study && next.layout == inputs_.layout &&
        next.outputs == inputs_.outputs && next.selection == inputs_.selection && next.content == inputs_.content &&
        next.showBeams == inputs_.showBeams && next.showShadows == inputs_.showShadows &&
        next.camera == inputs_.camera)
        return;
    // Inputs and count are kept even without a room, which is how roomInputs() and roomUpdates()
    // work with the plain pane.
    inputs_ = std::move(next);
    ++roomUpdates_;
    if (room_) room_->update(inputs_);
}

QStringList ProjectionStudyView::visibleTexts() const {
    QStringList out;
    walk(this, this, [&out](const QWidget* w) {
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        else if (auto* e = qobject_cast<const QLineEdit*>(w))
            text = e->text().isEmpty() ? e->placeholderText() : e->text();
        else if (auto* c = qobject_cast<const QComboBox*>(w))
            text = c->currentText();
        // Buttons with only an icon and labels with only a pixmap have no text and leave no entry.
        if (!text.isEmpty()) out << text;
    });
    return out;
}

std::vector<ProjectionStudyView::ButtonState> ProjectionStudyView::visibleButtons() const {
    std::vector<ButtonState> out;
    walk(this, this, [&out](const QWidget* w) {
        // A check box is also a QAbstractButton, so it has to be turned away before the next test.
        if (qobject_cast<const QCheckBox*>(w)) return;
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            if (!b->text().isEmpty()) out.push_back({b->text(), b->isEnabled()});
    });
    return out;
}

}  // namespace zevor::study
