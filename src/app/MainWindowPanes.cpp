/*
 * Builds the two monitor pictures with the transition column between them, and the programming
 * area with cue views, inspector and an optional mixer panel. Controls call the controller c_, and
 * many are also attached to MidiLearn under a text key. Pictures, thumbnails, playback and mixer
 * come through ctx_, and the code copes with each of them being absent. buildMonitorSection() has
 * to set monitors_ before it calls buildTransitionColumn(), which uses it as parent and later as
 * the target of the keyboard focus. The cue views and the inspector share one playback object.
 */
#include "app/MainWindowInternals.h"

#include "app/CueSplitter.h"
#include "app/DurationField.h"
#include "app/TBar.h"
#include "control/ShowController.h"
#include "model/CueVocabulary.h"
#include "platform/Time.h"
#include "playback/PlaybackEngine.h"
#include "programming/CueListView.h"
#include "programming/GridPlayback.h"
#include "programming/InputGrid.h"
#include "programming/InspectorView.h"
#include "programming/LayerEditor.h"
#include "programming/StillThumbnails.h"
#include "shell/HeaderBar.h"
#include "shell/MidiLearn.h"
#include "shell/Texts.h"
#include "shell/Theme.h"
#include "shell/VerticalFader.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

using mainWindowParts::filled;
using mainWindowParts::panelButton;

namespace {

// A small stopwatch, drawn: icon fonts are not always installed.
QPixmap stopwatchIcon(int size) {
    // At size 16 the face runs from (1.5, 3.5) to (14.5, 14.5), so a pen 1.5 wide stays inside the
    // pixmap. The stem goes up from the face at x = 8, and the hands leave the centre (8, 9) for
    // (8, 6.5) and (11, 9).
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 220, 220), 1.5));
    const QRectF face(1.5, 3.5, size - 3.0, size - 5.0);
    p.drawEllipse(face);
    p.drawLine(QPointF(size / 2.0, 0.5), QPointF(size / 2.0, 3.5));
    p.drawLine(face.center(), QPointF(face.center().x(), face.top() + 3));
    p.drawLine(face.center(), QPointF(face.right() - 3.5, face.center().y()));
    return pm;
}

// A label's new text asks its parent's layout to compute again, and that one
// the whole window's: ten times a second for the clock. Held in a widget
// without a layout, the request stops here; MainWindow::setClockText passes
// one on only when the label's size can change.
class LabelHolder final : public QWidget {
public:
    // Takes the label over as its child, so the label is deleted with the holder; a pointer kept
    // elsewhere doesn't own it.
    LabelHolder(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) { label->setParent(this); }
    // The hints are passed through, because without a layout the holder would have no useful size
    // of its own and the column would give it no proper room.
    QSize sizeHint() const override { return label_->sizeHint(); }
    QSize minimumSizeHint() const override { return label_->minimumSizeHint(); }

protected:
    // There is no layout to place the label, so it is fitted to the holder here at each change of
    // size.
    void resizeEvent(QResizeEvent*) override { label_->setGeometry(rect()); }

private:
    QLabel* label_;
};

}  // namespace

// ---- monitor section and live surface ---------------------------------------------

QWidget* MainWindow::buildMonitorSection() {
    monitors_ = filled(Theme::background, this);
    // Takes the keyboard back from the fields of the live surface.
    monitors_->setFocusPolicy(Qt::ClickFocus);
    auto* l = new QHBoxLayout(monitors_);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(8);
    // Builds one monitor: a caption above a picture. caption is a reference to the member to fill,
    // so a single lambda serves both previewCaption_ and programCaption_.
    auto pane = [this](MonitorKind kind, HeaderBar*& caption) {
        auto* box = filled(Qt::black, monitors_);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        const bool program = kind == MonitorKind::program;
        caption = new HeaderBar(program ? texts::program : texts::preview,
                                program ? Theme::program : Theme::preview, Qt::black, box);
        caption->setToolTip(program ? texts::programTipCaption : texts::previewTipCaption);
        v->addWidget(caption);
        // The hook may be absent or return null; a plain black widget then fills the place, so the
        // layout stays the same.
        QWidget* picture = ctx_.makeStageMonitor ? ctx_.makeStageMonitor(kind) : nullptr;
        if (!picture) picture = filled(Qt::black);
        // box takes ownership here, whichever way the picture was made. The object name set below
        // tells the two pictures apart.
        picture->setParent(box);
        picture->setObjectName(program ? QStringLiteral("programPicture") : QStringLiteral("previewPicture"));
        picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        v->addWidget(picture, 1);
        return box;
    };
    // Both pictures have a stretch of 1 and share the width equally, while the column between them
    // keeps its fixed width of 230.
    l->addWidget(pane(MonitorKind::preview, previewCaption_), 1);
    l->addWidget(buildTransitionColumn(), 0);
    l->addWidget(pane(MonitorKind::program, programCaption_), 1);
    return monitors_;
}

QWidget* MainWindow::buildTransitionColumn() {
    auto* col = filled(Theme::panel, monitors_);
    col->setObjectName(QStringLiteral("transitionColumn"));
    col->setFixedWidth(230);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    go_ = new BigButton(texts::go, Theme::program, col);
    go_->setMinimumHeight(54);
    go_->setToolTip(texts::goTip);
    connect(go_, &QAbstractButton::clicked, this, [this] { c_.go(); });
    MidiLearn::attach(go_, QStringLiteral("go"), 8);
    v->addWidget(go_);

    auto* takes = new QHBoxLayout;
    takes->setSpacing(4);
    // button is a reference to a member, so assigning t.button in the loop sets cut_, mix_ and
    // black_ themselves.
    struct Take {
        PanelButton*& button;
        QString text, key, tip;
        TransitionKind kind;
    };
    Take list[] = {
        {cut_, texts::cut, QStringLiteral("cut"), texts::cutTip, TransitionKind::cut},
        {mix_, texts::mix, QStringLiteral("mix"), texts::mixTip, TransitionKind::crossfade},
        {black_, texts::throughBlack, QStringLiteral("throughBlack"), texts::throughBlackTip, TransitionKind::fadeThroughBlack},
    };
    for (auto& t : list) {
        t.button = panelButton(t.text, t.tip, col, 28);
        // Copied to a local for the lambda, which outlives the list and must not refer to t.
        TransitionKind kind = t.kind;
        connect(t.button, &QAbstractButton::clicked, this, [this, kind] { c_.take(kind); });
        MidiLearn::attach(t.button, t.key);
        takes->addWidget(t.button);
    }
    v->addLayout(takes);

    auto* durationRow = new QHBoxLayout;
    auto* watch = new QLabel(col);
    watch->setPixmap(stopwatchIcon(16));
    watch->setToolTip(texts::durationTip);
    auto* duration = new DurationField(col);
    // Two pointers to one field: the local one keeps the DurationField type, which is needed to
    // set committed below.
    duration_ = duration;
    duration_->setRange(0, 60);
    duration_->setDecimals(1);
    duration_->setSingleStep(0.1);
    duration_->setSuffix(texts::seconds);
    // The range and decimals are set first, so the value is fitted to them: 75 would show as 60.
    // The signal is connected only afterwards, so that filling the field doesn't write a fitted
    // value back to the controller.
    duration_->setValue(c_.quickDuration());
    duration_->setToolTip(texts::durationTip);
    connect(duration_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // Keeps NaN and infinity away from the controller.
        if (std::isfinite(v)) c_.setQuickDuration(v);
    });
    // Return commits and hands the keys back: the next Space is a GO.
    duration->committed = [this] { monitors_->setFocus(Qt::OtherFocusReason); };
    durationRow->addWidget(watch);
    durationRow->addWidget(duration_, 1);
    v->addLayout(durationRow);

    // The T-bar between the master and the fade buttons, under the standby's
    // arrows, where the tutorial's pictures show it; the arrows and the bar
    // together stay shorter than the master, so the column needs no more height.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(6);
    auto* sideCol = new QVBoxLayout;
    ftb_ = panelButton(texts::ftb, texts::ftbTip, col, 30);
    connect(ftb_, &QAbstractButton::clicked, this, [this] { c_.fadeOutAll(); });
    MidiLearn::attach(ftb_, QStringLiteral("fadeOut"));
    freeze_ = panelButton(texts::freeze, texts::freezeTip, col, 30);
    freeze_->setActiveColor(Theme::learnAssigned);
    // The present state is read from the engine, but the change goes through the controller.
    connect(freeze_, &QAbstractButton::clicked, this, [this] { c_.setFrozen(!c_.engine().frozen()); });
    MidiLearn::attach(freeze_, QStringLiteral("freeze"));
    series_ = new QCheckBox(texts::series, col);
    series_->setPalette(Theme::checkBoxPalette(series_->palette()));
    series_->setToolTip(texts::seriesTip);
    // toggled fires for setChecked() too, so code that sets this tick from the controller's state
    // has to block signals, or it calls setAdvanceInSeries() again.
    connect(series_, &QCheckBox::toggled, this, [this](bool on) { c_.setAdvanceInSeries(on); });
    // Made here together with the side column, but placed further down, above the T-bar in barCol.
    auto* standbyRow = new QHBoxLayout;
    previousStandby_ = panelButton(QStringLiteral("◀"), texts::previousStandbyTip, col, 26);
    nextStandby_ = panelButton(QStringLiteral("▶"), texts::nextStandbyTip, col, 26);
    connect(previousStandby_, &QAbstractButton::clicked, this, [this] { c_.moveStandby(-1); });
    connect(nextStandby_, &QAbstractButton::clicked, this, [this] { c_.moveStandby(1); });
    MidiLearn::attach(previousStandby_, QStringLiteral("previous"));
    MidiLearn::attach(nextStandby_, QStringLiteral("next"));
    standbyRow->setSpacing(4);
    standbyRow->addWidget(previousStandby_);
    standbyRow->addWidget(nextStandby_);
    sideCol->addWidget(ftb_);
    sideCol->addWidget(freeze_);
    sideCol->addWidget(series_);
    sideCol->addStretch(1);

    masterVideo_ = new VerticalFader(Theme::program, col);
    masterVideo_->setObjectName(QStringLiteral("masterVideo"));
    masterVideo_->setFixedWidth(38);  // the knob centred in a slot wider than itself
    masterVideo_->setToolTip(texts::masterVideoTip);
    // Set before the connection below, so the fader starts at the controller's value without
    // sending it back.
    masterVideo_->setValue(c_.masterVideo());
    connect(masterVideo_, &VerticalFader::valueEdited, this, [this](double v) { c_.setMasterVideo(v); });
    MidiLearn::attach(masterVideo_, QStringLiteral("masterVideo"));
    middle->addWidget(masterVideo_);

    tbar_ = new TBar(col);
    tbar_->setObjectName(QStringLiteral("tbar"));
    tbar_->setFixedWidth(73);
    // The bar gets three handlers and needs no knowledge of the controller. The first one returns
    // beginTBar()'s result to the bar; the second passes a position on, and the third closes the
    // movement.
    tbar_->setHandlers([this] { return c_.beginTBar(); }, [this](double p) { c_.setTBar(p); },
                       [this] { c_.endTBar(); });
    MidiLearn::attach(tbar_, QStringLiteral("tbar"));
    // A bar's throw, not the column's whole height.
    tbar_->setMaximumHeight(104);
    // Arrows on top and the bar below them. The bar takes the spare height up to its maximum of
    // 104.
    auto* barCol = new QVBoxLayout;
    barCol->addLayout(standbyRow);
    barCol->addWidget(tbar_, 1);
    barCol->addStretch(0);
    middle->addLayout(barCol);
    // Master and bar have fixed widths, so the stretch of 1 gives the rest of the row to the
    // buttons.
    middle->addLayout(sideCol, 1);
    v->addLayout(middle, 1);

    stop_ = new BigButton(texts::stop, Theme::danger, col);
    stop_->setMinimumHeight(40);
    stop_->setToolTip(texts::stopTip);
    connect(stop_, &QAbstractButton::clicked, this, [this] { c_.stopAll(); });
    MidiLearn::attach(stop_, QStringLiteral("stop"), 8);
    v->addWidget(stop_);

    // Shows the "no clock" text until a time is set.
    clock_ = new QLabel(texts::noClock, col);
    clock_->setObjectName(QStringLiteral("clock"));
    clock_->setAlignment(Qt::AlignCenter);
    QFont f = clock_->font();
    // Digits of equal width keep the label's size steady while the time runs, so a new text seldom
    // calls for a new layout.
    f.setFamily(QStringLiteral("monospace"));
    f.setPointSize(13);
    clock_->setFont(f);
    // The holder goes into the layout, not the label: added directly, the clock would set off the
    // layout of the whole window at each new text.
    v->addWidget(new LabelHolder(clock_, col));
    return col;
}

// ---- programming area -------------------------------------------------------------

QWidget* MainWindow::buildProgrammingArea() {
    programming_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle can't shrink a side to nothing; each one stops at its minimum size.
    programming_->setChildrenCollapsible(false);
    auto* cueArea = filled(Theme::background, programming_);
    cueArea->setObjectName(QStringLiteral("cueArea"));
    auto* v = new QVBoxLayout(cueArea);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new HeaderBar(texts::cues, Theme::panel, Qt::white, cueArea);
    auto* grid = new PanelButton(texts::grid, cueArea);
    auto* list = new PanelButton(texts::list, cueArea);
    for (auto* b : {grid, list}) {
        b->setMinimumButtonHeight(18);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* views = new QStackedWidget(cueArea);
    views->setObjectName(QStringLiteral("cueViews"));
    // Stays null without a playback engine, and the grid, the list and the inspector are then
    // given null.
    GridPlayback* playback = nullptr;
    if (ctx_.playback) playback = new EngineGridPlayback(*ctx_.playback, &systemWallClock(), views);
    // The provider from ctx_ comes first, so its pictures can be shared; otherwise the area makes
    // its own. The grid and the layer editor use the same one.
    ThumbnailProvider* thumbnails = ctx_.thumbnails ? ctx_.thumbnails : new StillThumbnails(nullptr, views);
    // The grid has to be added first and the list second, because syncView below selects them by
    // index, 0 and 1.
    views->addWidget(new InputGrid(c_, playback, thumbnails, ctx_.scheduler, views));
    // Stored now and called later, so the thumbnails pointer it captures has to stay valid as long
    // as the factory is held. Without an id there is no layer to edit, and it returns null.
    sheetFactories_[Sheet::layerEditor] = [this, thumbnails](const std::optional<QUuid>& id) -> QWidget* {
        return id ? new LayerEditor(c_, *id, thumbnails) : nullptr;
    };
    views->addWidget(new CueListView(c_, playback, views));
    // The stored setting decides which view shows, and both buttons and the stack follow it. Any
    // value other than "list", a missing one or no settings at all gives the grid.
    auto syncView = [this, grid, list, views] {
        const bool isList = ctx_.settings && ctx_.settings->text(QStringLiteral("inputViewMode")) == QStringLiteral("list");
        grid->setActive(!isList);
        list->setActive(isList);
        views->setCurrentIndex(isList ? 1 : 0);
    };
    // The click writes the setting first, and syncView then reads it back; the other order would
    // show the old view.
    connect(grid, &QAbstractButton::clicked, this, [this, syncView] {
        if (ctx_.settings) ctx_.settings->setValue(QStringLiteral("inputViewMode"), QStringLiteral("grid"));
        syncView();
    });
    connect(list, &QAbstractButton::clicked, this, [this, syncView] {
        if (ctx_.settings) ctx_.settings->setValue(QStringLiteral("inputViewMode"), QStringLiteral("list"));
        syncView();
    });
    syncView();
    header->addTrailing(grid);
    header->addTrailing(list);
    v->addWidget(header);
    v->addWidget(views, 1);

    inspector_ = filled(Theme::panel, programming_);
    inspector_->setObjectName(QStringLiteral("inspector"));
    // The inspector can be dragged between 300 and 440 wide; beyond that, width goes to the cues.
    inspector_->setMinimumWidth(300);
    inspector_->setMaximumWidth(440);
    auto* iv = new QVBoxLayout(inspector_);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->addWidget(new HeaderBar(texts::inspector, Theme::panelRaised, Qt::white, inspector_));
    iv->addWidget(new InspectorView(c_, playback, ctx_.settings, inspector_), 1);
    // What ends up on the left of the splitter: the cue area itself, or the CueSplitter that holds
    // it together with the mixer panel.
    QWidget* cueColumn = cueArea;
    if (ctx_.makeMixerPanel) {
        auto* split = new CueSplitter(cueArea, ctx_.settings, programming_);
        // The callback given to the mixer panel may be kept longer than the splitter lives. The
        // guard turns null when split is deleted, as in the else branch below, and the call then
        // does nothing.
        QPointer<CueSplitter> guard(split);
        if (QWidget* panel = ctx_.makeMixerPanel(split, [guard](int h) {
                if (guard) guard->askPanelHeight(h);
            })) {
            split->setPanel(panel);
            cueSplit_ = split;
            cueColumn = split;
        } else {
            // The hook gave no panel, so the extra splitter isn't needed. The cue area is moved
            // back first, because deleting a widget deletes its children too. cueColumn still
            // points at cueArea here.
            cueArea->setParent(programming_);
            delete split;
        }
    }
    // Widgets with the splitter as parent may already be in it; addWidget() moves them to the end,
    // so these two calls fix the order: cues at index 0, inspector at index 1. The stretch factors
    // below rely on it.
    programming_->addWidget(cueColumn);
    programming_->addWidget(inspector_);
    // When the window grows, the extra width goes to the cues and the inspector keeps its own.
    programming_->setStretchFactor(0, 1);
    programming_->setStretchFactor(1, 0);
    // Starting proportions, which the splitter scales to its real width: at 1340 the inspector
    // gets 340, about a quarter, within its limits.
    programming_->setSizes({1000, 340});
    return programming_;
}

}  // namespace zevor
