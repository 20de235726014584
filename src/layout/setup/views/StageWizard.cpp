/*
 * Runs the guided setup as a chain of pages inside a fixed frame with a header, a scroll area and
 * a footer. The model holds the plan and the current step; the page functions read it, and their
 * controls write to it by index. After a change that alters what a page is made of, rebuild throws
 * the page away and makes a new one. For mere text edits, refresh updates the frame around the
 * living controls. Nothing reaches the show until create hands the finished layout and outputs to
 * the controller.
 */
#include "layout/setup/views/StageWizard.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "layout/setup/StageSymbols.h"
#include "layout/setup/views/ChoiceCard.h"
#include "layout/setup/views/SetupStyle.h"
#include "layout/views/StagePreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace {

using Step = StageWizardModel::Step;
using Combine = StageSetupPlan::Combine;

// One capsule per page: the current one wide, those done and current orange.
class Capsules : public QWidget {
public:
    explicit Capsules(const StageWizardModel& model) : model_(model) { setFixedHeight(6); }
    // The width is the same on each page, as just one capsule is wide. With 4 steps it is 28 + 3 ×
    // 14 + 3 × 6 = 88. The max keeps the terms from going negative when there are no steps.
    QSize sizeHint() const override {
        const int n = int(model_.steps().size());
        return {28 + 14 * std::max(0, n - 1) + 6 * std::max(0, n - 1), 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int n = int(model_.steps().size()), at = model_.index();
        double x = 0;
        // With 4 steps and the second one current, the capsules start at 0, 20, 54 and 74, and the
        // last ends at 88, the width sizeHint gives.
        for (int i = 0; i < n; ++i) {
            const double w = i == at ? 28 : 14;
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            p.fillPath(capsule, i <= at ? Theme::preview : Theme::control);
            x += w + 6;
        }
    }

private:
    // A reference, not a copy: each repaint reads the model's present step, so refresh only has to
    // ask for an update. The model must live at least as long as this widget.
    const StageWizardModel& model_;
};

QWidget* question(const QString& title, const QString& text) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = setupStyle::label(title, 30, true);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* body = setupStyle::label(text, 15, false, true);
    body->setWordWrap(true);
    column->addWidget(body);
    return box;
}

QWidget* panelBox(QLayout* layout, const QColor& fill) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("panelBox"));
    // The rule names the object, so it colours this frame only. A bare QFrame rule would also
    // reach the labels inside, since QLabel is a QFrame.
    box->setStyleSheet(QStringLiteral("QFrame#panelBox { background: %1; border-radius: 10px; }").arg(fill.name()));
    box->setLayout(layout);
    return box;
}

QLabel* dot(int paletteIndex, int side) {
    auto* l = new QLabel;
    l->setFixedSize(side, side);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // An index past the end wraps round: in a palette of 8 colours, index 9 draws colour 1.
    p.setBrush(StageScreen::palette()[size_t(paletteIndex) % StageScreen::palette().size()]);
    p.drawEllipse(QRectF(0, 0, side, side));
    // Painting has to end before the label takes the pixmap, as a pixmap must not be copied or
    // changed while a painter is open on it.
    p.end();
    l->setPixmap(pm);
    return l;
}

QToolButton* symbolButton(const QString& symbol, const QString& fallback, const QString& help) {
    auto* b = new QToolButton;
    const QIcon icon = stageSymbols::icon(symbol);
    if (!icon.isNull()) b->setIcon(icon);
    b->setText(fallback);
    // Without a drawn icon the button falls back to its text, so it never shows up blank. The help
    // text also serves as the accessible name, which an icon alone would lack.
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    b->setToolTip(help);
    b->setAccessibleName(help);
    return b;
}

QWidget* projectorIcons(int n) {
    auto* w = new QWidget;
    // Three icons of 18 with two gaps of 3 take 60, so rows with one to three projectors reserve
    // the same width and their buttons line up.
    w->setMinimumWidth(60);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (int i = 0; i < n; ++i) row->addWidget(setupStyle::projectorIcon());
    row->addStretch(1);
    return w;
}

}  // namespace

StageWizard::StageWizard(ShowController& show, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), show_(show), alive_(&show), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("stageWizard"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 12, 20, 12);
    header->setSpacing(6);
    header->addWidget(setupStyle::label(QStringLiteral("CONFIGURA IL PALCO"), 11, true, true));
    header->addStretch(1);
    capsules_ = new Capsules(model_);
    header->addWidget(capsules_);
    header->addSpacing(6);
    progress_ = setupStyle::label(QString(), 11, false, true);
    progress_->setObjectName(QStringLiteral("wizardProgress"));
    header->addWidget(progress_);
    auto* guide = symbolButton(QStringLiteral("questionmark.circle"), QStringLiteral("?"), QStringLiteral("Guida"));
    guide->setAutoRaise(true);
    // A click on the guide leaves the focus in the page, and Tab passes it by.
    guide->setFocusPolicy(Qt::NoFocus);
    connect(guide, &QToolButton::clicked, this, [this] { show_.openGuide(GuideTopic::stage); });
    header->addWidget(guide);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("wizardHeader"));
    bar->setAutoFillBackground(true);
    {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, Theme::panel);
        bar->setPalette(p);
    }
    bar->setLayout(header);
    column->addWidget(bar);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that came and went with the page's height would change the viewport's width, and
    // resolutionColumns counts its cards from that width.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll_, 1);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #474747;"));
    column->addWidget(line);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    back_ = new QPushButton;
    back_->setObjectName(QStringLiteral("wizardBack"));
    back_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
    footer->addWidget(back_);
    footer->addStretch(1);
    problem_ = setupStyle::label(QString(), 12);
    problem_->setObjectName(QStringLiteral("wizardProblem"));
    {
        QPalette p = problem_->palette();
        p.setColor(QPalette::WindowText, Theme::preview);
        problem_->setPalette(p);
    }
    footer->addWidget(problem_);
    next_ = new QPushButton(QStringLiteral("Avanti"));
    next_->setObjectName(QStringLiteral("wizardNext"));
    next_->setIcon(stageSymbols::icon(QStringLiteral("chevron.right")));
    // Puts the chevron after the word instead of before it.
    next_->setLayoutDirection(Qt::RightToLeft);
    next_->setAutoDefault(false);
    setupStyle::prominent(next_, Theme::preview);
    connect(next_, &QPushButton::clicked, this, [this] { goOn(); });
    footer->addWidget(next_);
    create_ = new QPushButton(QStringLiteral("Crea il palco"));
    create_->setObjectName(QStringLiteral("wizardCreate"));
    create_->setIcon(stageSymbols::icon(QStringLiteral("checkmark")));
    create_->setAutoDefault(false);
    setupStyle::prominent(create_, Theme::program);
    connect(create_, &QPushButton::clicked, this, [this] { create(); });
    footer->addWidget(create_);
    column->addLayout(footer);

    // The summary's warning follows the stage; the displays page the display list.
    listener_ = show_.engine().addChangeListener([this] {
        // warning_ is null on the other pages, because clearPageControls resets it. Here only its
        // visibility follows the stage; its text is fixed when the page is made.
        if (model_.step() == Step::summary && warning_) {
            const auto w = StageWizardModel::warning(show_.engine().layout(), show_.engine().outputs().size());
            warning_->setVisible(w.has_value());
        }
    });
    connect(&show_, &ShowController::screensChanged, this, [this] {
        // Other pages don't show the display list, and displaysPage reads it afresh when it's
        // reached, so a change there needs no work.
        if (model_.step() == Step::displays) rebuild();
    });
    // Comes last because rebuild and refresh use the scroll area, the header's labels and the
    // footer's buttons without checking that they exist.
    rebuild();
}

StageWizard::~StageWizard() {
    // The listener captures the wizard and has to go with it. If the controller is gone already,
    // alive_ is null and there is nothing left to remove it from.
    if (alive_) show_.engine().removeChangeListener(listener_);
}

// Serves both the footer's button and Escape. The model answers false when there is no earlier
// page to return to, and then going back means leaving the wizard.
void StageWizard::goBack() {
    if (!model_.back()) {
        // The plan is dropped; nothing is applied.
        if (onClose_) onClose_();
        return;
    }
    rebuild();
}

// Serves the next button and the Return key alike. On the summary, where the next button is
// hidden, Return does what the create button does.
void StageWizard::goOn() {
    if (model_.step() == Step::summary) {
        create();
        return;
    }
    // Needed although the button is disabled in this case: Return comes through handleKey and
    // never passes the button.
    if (!model_.nextEnabled()) return;
    model_.advance(show_.screens());
    rebuild();
}

void StageWizard::create() {
    // Once only: a second Return before the window moves on builds nothing.
    auto built = model_.create();
    if (!built) return;
    // The result is handed over before onClose_ runs, so whoever takes over from the wizard finds
    // the new stage in place.
    show_.applyStageSetup(built->layout, std::move(built->outputs));
    if (onClose_) onClose_();
}

// Returns true only for keys it used, so the caller can pass the rest on. The keypad modifier is
// let through because the Enter key of a number pad arrives with it; Shift+Return, for one, is
// refused.
bool StageWizard::handleKey(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Escape) {
            goBack();
            return true;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            goOn();
            return true;
        }
    }
    return false;
}

int StageWizard::resolutionColumns() const {
    // As many cards of at least 220 points, 12 apart, as the page's width holds.
    const int page = std::min(980, std::max(0, scroll_->viewport()->width() - 120));
    // n cards need n × 220 + (n − 1) × 12 points, which is n × 232 − 12, hence the 12 added before
    // dividing. A viewport 1100 wide gives a page of 980 and 992 / 232, so 4 columns; one 700 wide
    // gives 580 and 2 columns. At least 1 is returned, as resolutionPage divides by the result.
    // The 120 taken off above is the side margin of 60, twice, that rebuild sets.
    return std::max(1, (page + 12) / (220 + 12));
}

void StageWizard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the number of columns differs from the one resolutionPage last used.
    // Within the same number the grid stretches its cards by itself.
    if (model_.step() == Step::resolution && resolutionColumns() != shownColumns_) rebuild();
}

void StageWizard::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

// Forgets all pointers into the page that is about to go. The engine listener and refresh test
// some of them for null to learn whether their control is on show, so a page control added later
// has to be reset here too.
void StageWizard::clearPageControls() {
    screenRows_.clear();
    addScreen_ = nullptr;
    count_ = nullptr;
    combineCards_.clear();
    resolutionCards_.clear();
    width_ = height_ = nullptr;
    pickers_.clear();
    displaysNote_ = nullptr;
    refresh_ = nullptr;
    preview_ = nullptr;
    lines_.clear();
    warning_ = nullptr;
}

void StageWizard::rebuild() {
    // Has to be read before the old page is hidden, because hiding it moves the focus away.
    // Without focus in the wizard, a rebuild set off from elsewhere must not pull the keyboard
    // over.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    clearPageControls();
    // The old page may hold the control whose signal got here: it goes later.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    QWidget* content = nullptr;
    switch (model_.step()) {
    case Step::screens: content = screensPage(); break;
    case Step::combine: content = combinePage(); break;
    case Step::resolution: content = resolutionPage(); break;
    case Step::displays: content = displaysPage(); break;
    case Step::summary: content = summaryPage(); break;
    }
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(60, 30, 60, 30);
    // The content takes nearly all the width, with a stretch of 100 against 1 on each side, until
    // it reaches 980. Beyond that the two side stretches share the rest and keep it centred.
    content->setMaximumWidth(980);
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    // Placing the holder in the scroll area also puts it in the window's focus chain, so this must
    // come before the walk below.
    scroll_->setWidget(holder);
    // Tab walks the page's controls first, then the footer's.
    QWidget* last = nullptr;
    // Follows the chain from the holder for as long as it stays inside it and remembers the last
    // Tab stop. A page without any leaves last null, and then only the footer's own order is set.
    for (QWidget* w = holder->nextInFocusChain(); w && holder->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) last = w;
    if (last) QWidget::setTabOrder(last, back_);
    QWidget::setTabOrder(back_, next_);
    QWidget::setTabOrder(next_, create_);
    // Only now do the new page's count label and add button exist, and refresh is what fills the
    // one and enables the other.
    refresh();
    if (hadFocus) {
        // Keys keep reaching the wizard: the first control of the new page once it is
        // on screen, else the wizard itself.
        setFocus(Qt::OtherFocusReason);
        // The timer is bound to the content, so it's dropped if that page is destroyed first.
        // Waiting one turn of the event loop matters, since the loop below only accepts controls
        // that are visible by then.
        QTimer::singleShot(0, content, [this, content] {
            for (QWidget* w = content->nextInFocusChain(); w && content->isAncestorOf(w); w = w->nextInFocusChain())
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    // With the Tab reason a line edit selects its whole text, so typing replaces
                    // it.
                    w->setFocus(Qt::TabFocusReason);
                    return;
                }
        });
    }
}

// Updates the frame without touching the page's own controls, apart from the add button and the
// count. The text fields and the slider call this instead of rebuild, which would take the control
// away while it's in use and lose the cursor or the drag.
void StageWizard::refresh() {
    progress_->setText(model_.progressText());
    // The number of steps may have changed with the plan, and with it the size hint of the
    // capsules.
    capsules_->updateGeometry();
    capsules_->update();
    back_->setText(model_.backLabel());
    // A problem does two things: its text appears in the footer, and next and create are both
    // disabled. Without one the label is hidden.
    const auto problem = model_.problem();
    problem_->setText(problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
    const bool summary = model_.step() == Step::summary;
    next_->setVisible(!summary);
    next_->setEnabled(!problem);
    create_->setVisible(summary);
    create_->setEnabled(!problem);
    // These two exist on the screens page only; elsewhere they are null.
    if (addScreen_) addScreen_->setEnabled(model_.plusEnabled());
    if (count_) count_->setText(model_.countText());
}

// ---- pages ------------------------------------------------------------------------------------------

QWidget* StageWizard::screensPage() {
    // One row for each canvas of the plan. The handlers keep the row's index, not the canvas. That
    // holds because adding or removing a canvas always ends in rebuild, which makes new rows with
    // new indexes.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(question(QStringLiteral("Quali schermi hai?"),
                               QStringLiteral("Uno schermo è una zona che riceve le sue immagini, indipendente dalle "
                                              "altre (fondale, LED, laterali…). Aggiungine quanti ne servono e di' "
                                              "quanti proiettori usa ognuno. Potrai aggiungerne altri anche dopo.")));
    auto* list = new QVBoxLayout;
    list->setSpacing(10);
    const auto& canvases = model_.plan().canvases;
    for (size_t k = 0; k < canvases.size(); ++k) {
        const auto& c = canvases[k];
        const int i = int(k);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        // The colour goes by the canvas's id, not by its row, with the same lookup summaryPage
        // uses for its dots.
        row->addWidget(dot(model_.paletteIndex(c.id), 12));
        ScreenRow r{};
        r.name = new QLineEdit(c.name);
        r.name->setPlaceholderText(QStringLiteral("Nome"));
        r.name->setAccessibleName(QStringLiteral("Nome"));
        r.name->setFont(setupStyle::font(15));
        r.name->setFixedWidth(260);
        // textEdited fires for typing only, not for setText. That's why the suggestions menu below
        // has to write the name to the model itself.
        connect(r.name, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            model_.setName(i, text);
            refresh();
        });
        row->addWidget(r.name);
        r.names = new QToolButton;
        r.names->setText(QStringLiteral("Nomi"));
        r.names->setFixedWidth(90);
        r.names->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(r.names);
        // The menu belongs to the tool button of the same row, so the captured field is there for
        // as long as an entry can be chosen.
        for (const QString& suggested : StageSetupPlan::suggestedNames())
            menu->addAction(suggested, this, [this, i, suggested, field = r.name] {
                model_.setName(i, suggested);
                field->setText(suggested);
                refresh();
            });
        r.names->setMenu(menu);
        row->addWidget(r.names);
        row->addSpacing(10);
        row->addWidget(setupStyle::label(QStringLiteral("Proiettori"), 13, false, true));
        r.minus = symbolButton(QStringLiteral("minus"), QStringLiteral("−"), QStringLiteral("Un proiettore in meno"));
        r.minus->setEnabled(model_.minusEnabled(i));
        // A full rebuild, since the change touches more than this number: the icons, and the plus
        // and minus buttons that depend on the plan.
        connect(r.minus, &QToolButton::clicked, this, [this, i] {
            model_.changeProjectors(i, -1);
            rebuild();
        });
        row->addWidget(r.minus);
        r.count = setupStyle::label(QString::number(c.projectors), 17, true);
        r.count->setFixedWidth(34);
        r.count->setAlignment(Qt::AlignCenter);
        row->addWidget(r.count);
        r.plus = symbolButton(QStringLiteral("plus"), QStringLiteral("+"), QStringLiteral("Un proiettore in più"));
        // Takes no index: the limit holds for the whole plan, so the plus buttons of all rows and
        // the add-screen button go off together.
        r.plus->setEnabled(model_.plusEnabled());
        connect(r.plus, &QToolButton::clicked, this, [this, i] {
            model_.changeProjectors(i, +1);
            rebuild();
        });
        row->addWidget(r.plus);
        r.icons = projectorIcons(c.projectors);
        row->addWidget(r.icons);
        row->addStretch(1);
        r.remove = symbolButton(QStringLiteral("trash"), QStringLiteral("Togli"), QStringLiteral("Togli questo schermo"));
        r.remove->setAutoRaise(true);
        r.remove->setEnabled(model_.removeEnabled());
        connect(r.remove, &QToolButton::clicked, this, [this, i] {
            model_.removeCanvas(i);
            rebuild();
        });
        row->addWidget(r.remove);
        list->addWidget(panelBox(row, Theme::panel));
        screenRows_.push_back(r);
    }
    column->addLayout(list);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(16);
    addScreen_ = new QPushButton(QStringLiteral("Aggiungi schermo"));
    addScreen_->setObjectName(QStringLiteral("wizardAddScreen"));
    addScreen_->setIcon(stageSymbols::icon(QStringLiteral("plus.rectangle.on.rectangle")));
    addScreen_->setAutoDefault(false);
    connect(addScreen_, &QPushButton::clicked, this, [this] {
        model_.addCanvas();
        rebuild();
    });
    bar->addWidget(addScreen_);
    count_ = setupStyle::label(QString(), 13, false, true);
    count_->setObjectName(QStringLiteral("wizardCount"));
    bar->addWidget(count_);
    bar->addStretch(1);
    column->addLayout(bar);
    column->addStretch(1);
    return page;
}

QWidget* StageWizard::combinePage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(question(QStringLiteral("Come lavorano insieme i proiettori?"),
                               QStringLiteral("Per ogni schermo con più proiettori, scegli come sono messi.")));
    const auto& canvases = model_.plan().canvases;
    for (size_t k = 0; k < canvases.size(); ++k) {
        const auto& c = canvases[k];
        // A single projector has nothing to combine with. The index i still counts the skipped
        // canvases: with 1, 3 and 2 projectors the boxes stand for canvases 1 and 2, though their
        // entries sit at 0 and 1 in combineCards_.
        if (c.projectors < 2) continue;
        const int i = int(k);
        auto* box = new QVBoxLayout;
        box->setContentsMargins(14, 14, 14, 14);
        box->setSpacing(10);
        box->addWidget(setupStyle::label(c.name + QStringLiteral(" — ") + QString::number(c.projectors) +
                                             QStringLiteral(" proiettori"),
                                         15, true));
        // Starts without overlap controls. A stacked canvas leaves those pointers null, so check
        // them before use.
        CombineCard entry{i, {}, nullptr, nullptr, nullptr};
        auto* cards = new QHBoxLayout;
        cards->setSpacing(12);
        for (const auto& option : StageWizardModel::combineCards()) {
            auto* card = new ChoiceCard(option.symbol, option.title, option.text, c.combine == option.combine);
            card->setMinimumHeight(110);
            // The card doesn't mark itself as selected. The rebuild does that from the plan, and
            // also adds or drops the overlap row when the choice moves from or to stacked.
            connect(card, &QAbstractButton::clicked, this, [this, i, combine = option.combine] {
                model_.setCombine(i, combine);
                rebuild();
            });
            cards->addWidget(card, 1);
            entry.cards.push_back(card);
        }
        box->addLayout(cards);
        if (c.combine != Combine::stacked) {
            auto* overlapRow = new QHBoxLayout;
            overlapRow->addWidget(setupStyle::label(QStringLiteral("Sovrapposizione tra proiettori vicini")));
            entry.overlap = new QSlider(Qt::Horizontal);
            entry.overlap->setRange(0, 40);
            entry.overlap->setSingleStep(1);
            entry.overlap->setFixedWidth(260);
            // Set after the range and before the signal is connected. The slider would otherwise
            // clamp to its default range, and its first valueChanged would write the whole number
            // back over the plan's own value.
            entry.overlap->setValue(int(c.overlap));
            entry.overlap->setAccessibleName(QStringLiteral("Sovrapposizione"));
            overlapRow->addWidget(entry.overlap);
            entry.overlapText = setupStyle::label(StageWizardModel::overlapText(c));
            entry.overlapText->setFixedWidth(44);
            overlapRow->addWidget(entry.overlapText);
            overlapRow->addStretch(1);
            box->addLayout(overlapRow);
            entry.note = setupStyle::label(StageWizardModel::overlapNote(c), 12, false, true);
            entry.note->setWordWrap(true);
            box->addWidget(entry.note);
            connect(entry.overlap, &QSlider::valueChanged, this,
                    [this, i, text = entry.overlapText, note = entry.note](int v) {
                        model_.setOverlap(i, v);
                        // Looked up again by index after the change, so both texts describe the
                        // overlap just set.
                        const auto& canvas = model_.plan().canvases[size_t(i)];
                        text->setText(StageWizardModel::overlapText(canvas));
                        note->setText(StageWizardModel::overlapNote(canvas));
                        refresh();
                    });
        }
        column->addWidget(panelBox(box, Theme::panel));
        combineCards_.push_back(entry);
    }
    column->addStretch(1);
    return page;
}

QWidget* StageWizard::resolutionPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(question(QStringLiteral("Che risoluzione hanno i proiettori?"),
                               QStringLiteral("La trovi nel menu del proiettore o sulla sua scheda tecnica. Se hanno "
                                              "risoluzioni diverse, scegli la più comune: si potrà ritoccare dopo.")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const int columns = resolutionColumns();
    // Remembered for resizeEvent, which compares it with the columns that fit the new width.
    shownColumns_ = columns;
    const auto selected = model_.selectedPreset();
    const auto& presets = StageWizardModel::resolutions();
    // Runs one step past the presets: the last card stands for a custom size, and presets[k] is
    // not read for it.
    for (size_t k = 0; k <= presets.size(); ++k) {
        const bool custom = k == presets.size();
        auto* card = custom ? new ChoiceCard(QStringLiteral("slider.horizontal.3"), QStringLiteral("Altra risoluzione"),
                                             std::nullopt, model_.customResolution())
                            : new ChoiceCard(QStringLiteral("rectangle"), presets[k].label, std::nullopt,
                                             selected && *selected == int(k));
        card->setFixedHeight(64);
        card->setMinimumWidth(220);
        connect(card, &QAbstractButton::clicked, this, [this, k, custom] {
            if (custom) model_.chooseCustom();
            else model_.choosePreset(int(k));
            rebuild();
        });
        // Fills the grid row by row: with 4 columns, card 5 lands in row 1, column 1, both counted
        // from 0.
        grid->addWidget(card, int(k) / columns, int(k) % columns);
        resolutionCards_.push_back(card);
    }
    column->addLayout(grid);
    // The two fields exist only while the custom size is chosen. Picking a card rebuilds the page,
    // which adds or removes them.
    if (model_.customResolution()) {
        auto* row = new QHBoxLayout;
        width_ = new QLineEdit(model_.widthText());
        width_->setObjectName(QStringLiteral("wizardWidth"));
        width_->setAccessibleName(QStringLiteral("Larghezza"));
        width_->setPlaceholderText(QStringLiteral("Larghezza"));
        width_->setFixedWidth(90);
        height_ = new QLineEdit(model_.heightText());
        height_->setObjectName(QStringLiteral("wizardHeight"));
        height_->setAccessibleName(QStringLiteral("Altezza"));
        height_->setPlaceholderText(QStringLiteral("Altezza"));
        height_->setFixedWidth(90);
        // Either field sends both texts, as the model takes width and height together. Both are
        // created before the handler is connected, so neither pointer is null when it runs.
        const auto edited = [this] {
            model_.setSizeText(width_->text(), height_->text());
            refresh();
        };
        connect(width_, &QLineEdit::textEdited, this, edited);
        connect(height_, &QLineEdit::textEdited, this, edited);
        row->addWidget(width_);
        row->addWidget(setupStyle::label(QStringLiteral("×")));
        row->addWidget(height_);
        row->addWidget(setupStyle::label(QStringLiteral("px"), 13, false, true));
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    return page;
}

QWidget* StageWizard::displaysPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(question(QStringLiteral("A quale uscita del computer è collegato ogni proiettore?"),
                               QStringLiteral("Se un proiettore non è ancora collegato scegli «In finestra»: vedrai la "
                                              "sua immagine in una finestra per provare. Si può cambiare in qualsiasi "
                                              "momento.")));
    const auto& screens = show_.screens();
    const auto choices = StageWizardModel::displayChoices(screens);
    // One flat list over all canvases. The position g in it is the key under which the model keeps
    // each projector's display.
    const auto projectors = model_.plan().projectorList();
    for (size_t g = 0; g < projectors.size(); ++g) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(setupStyle::projectorIcon(22));
        auto* name = setupStyle::label(projectors[g].name, 17);
        name->setFixedWidth(300);
        row->addWidget(name);
        auto* picker = new QComboBox;
        picker->setFixedWidth(380);
        picker->setAccessibleName(QStringLiteral("Display di ") + projectors[g].name);
        // The first entry carries an invalid QVariant, meaning no display. The display entries
        // follow, shifted by one: screens[0] goes with choices[1]. So choices must hold one more
        // text than there are screens.
        picker->addItem(choices[0], QVariant());
        for (size_t s = 0; s < screens.size(); ++s) picker->addItem(choices[s + 1], QVariant(qulonglong(screens[s].id)));
        const auto current = model_.display(int(g));
        // Stays at 0, the entry without a display, when the model has none for this projector.
        int index = 0;
        if (current) {
            index = picker->findData(QVariant(qulonglong(*current)));
            if (index < 0) {
                // A display chosen earlier that is not connected now stays chosen.
                picker->addItem(QStringLiteral("Display %1 (non collegato)").arg(*current), QVariant(qulonglong(*current)));
                index = picker->count() - 1;
            }
        }
        picker->setCurrentIndex(index);
        // activated fires only when the user picks an entry, so filling the list and setting the
        // current index never write to the model.
        connect(picker, &QComboBox::activated, this, [this, g, picker](int i) {
            const QVariant v = picker->itemData(i);
            model_.setDisplay(int(g), v.isValid() ? std::optional<uint32_t>(uint32_t(v.toULongLong())) : std::nullopt);
        });
        row->addWidget(picker);
        row->addStretch(1);
        column->addLayout(row);
        pickers_.push_back(picker);
    }
    if (const auto note = StageWizardModel::displaysNote(screens)) {
        // The drawn "info.circle" before the text: the font has no such sign.
        auto* noteRow = new QHBoxLayout;
        noteRow->setSpacing(6);
        auto* symbol = new QLabel;
        symbol->setObjectName(QStringLiteral("wizardDisplaysNoteSymbol"));
        const QSize side(14, 14);
        symbol->setPixmap(stageSymbols::tinted(stageSymbols::icon(QStringLiteral("info.circle")), side, setupStyle::secondary));
        symbol->setFixedSize(side);
        noteRow->addWidget(symbol, 0, Qt::AlignTop);
        displaysNote_ = setupStyle::label(*note, 13, false, true);
        displaysNote_->setObjectName(QStringLiteral("wizardDisplaysNote"));
        displaysNote_->setWordWrap(true);
        noteRow->addWidget(displaysNote_, 1);
        column->addLayout(noteRow);
    }
    refresh_ = new QPushButton(QStringLiteral("Aggiorna elenco display"));
    refresh_->setAutoDefault(false);
    // Nothing is redrawn here. If the list changes, the controller's screensChanged signal
    // rebuilds this page through the handler set up in the constructor.
    connect(refresh_, &QPushButton::clicked, this, [this] { show_.refreshScreens(); });
    column->addWidget(refresh_, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

QWidget* StageWizard::summaryPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(question(QStringLiteral("Ecco il tuo palco"),
                               QStringLiteral("Controlla e premi «Crea il palco». Potrai sempre rifare la "
                                              "configurazione o ritoccare a mano.")));
    preview_ = new StagePreview;
    preview_->setFixedHeight(300);
    // Builds the stage from the plan just for this picture; the show keeps its present one until
    // create runs.
    const auto built = model_.plan().build();
    preview_->setStage(built.layout, built.outputs);
    column->addWidget(preview_);
    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    const auto texts = model_.summaryLines();
    const auto& canvases = model_.plan().canvases;
    for (size_t k = 0; k < canvases.size(); ++k) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(dot(model_.paletteIndex(canvases[k].id), 10));
        // Cuts the name off the front so it can be set in bold by itself. This relies on
        // summaryLines giving one line for each canvas, in the same order, each starting with that
        // canvas's name.
        const QString rest = texts[k].mid(canvases[k].name.size());
        // Names are free text and the label reads rich text, so both parts are escaped: a name
        // like A<B would otherwise be taken for the start of a tag.
        auto* line = new QLabel(QStringLiteral("<b>") + canvases[k].name.toHtmlEscaped() + QStringLiteral("</b>") +
                                rest.toHtmlEscaped());
        line->setTextFormat(Qt::RichText);
        line->setFont(setupStyle::font(13));
        // Keeps the line without markup, since text() on this label returns the HTML.
        line->setProperty("plainText", texts[k]);
        row->addWidget(line);
        row->addStretch(1);
        list->addLayout(row);
        lines_.push_back(line);
    }
    column->addLayout(list);
    // Judges the stage now in use, not the plan shown above.
    const auto w = StageWizardModel::warning(show_.engine().layout(), show_.engine().outputs().size());
    warning_ = setupStyle::label(QStringLiteral("⚠ ") + StageWizardModel::warningText(), 13);
    warning_->setObjectName(QStringLiteral("wizardWarning"));
    warning_->setWordWrap(true);
    {
        QPalette p = warning_->palette();
        p.setColor(QPalette::WindowText, Theme::preview);
        warning_->setPalette(p);
    }
    // The label is made even when there is nothing to warn about, so that the engine listener can
    // show it later without rebuilding the page.
    warning_->setVisible(w.has_value());
    column->addWidget(warning_);
    column->addStretch(1);
    return page;
}

}  // namespace zevor
