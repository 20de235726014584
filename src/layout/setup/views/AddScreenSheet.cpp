/*
 * Builds the window for adding one screen and keeps it in step with the form behind it. Each
 * control ends in a change to form_ followed by sync(), which writes the form back into the
 * widgets and judges it against the show's current layout. The show's change listener calls sync()
 * too, so the problem text and the add button follow changes made elsewhere. Only add() alters the
 * show: it checks the form once more, hands the values to the controller and closes the sheet. The
 * destructor takes the listener out again if the controller still exists.
 */
#include "layout/setup/views/AddScreenSheet.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "layout/setup/views/SetupStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

using Combine = StageSetupPlan::Combine;

// The fixed width lines up the controls of the name and projector rows.
QLabel* rowLabel(const QString& text) {
    auto* l = setupStyle::label(text);
    l->setFixedWidth(90);
    return l;
}

// Digits of equal width keep the count and the percentage from shifting their neighbours as they
// change. The style hint guides the font choice if no family of that name is found.
QFont monospacedDigits(double points) {
    QFont f = setupStyle::font(points);
    f.setStyleHint(QFont::Monospace);
    f.setFamily(QStringLiteral("monospace"));
    return f;
}

}  // namespace

// Creates every widget before the first sync(), which uses them without null checks, and registers
// the listener last, so no change of the show can reach a half-built sheet.
AddScreenSheet::AddScreenSheet(ShowController& show, std::vector<QString> existing, QWidget* parent)
    : QDialog(parent), show_(show), form_(std::move(existing)) {
    setObjectName(QStringLiteral("addScreenSheet"));
    setWindowTitle(QStringLiteral("Aggiungi schermo"));
    // Blocks the parent window only; other windows can still edit the show, hence the listener
    // below.
    setWindowModality(Qt::WindowModal);
    setupStyle::darken(this);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto* title = setupStyle::label(QStringLiteral("Aggiungi schermo"), 20, true);
    title->setMinimumHeight(title->sizeHint().height());
    column->addWidget(title);
    auto* intro = setupStyle::label(QStringLiteral("Va a destra degli altri sulla tela. Gli schermi, i proiettori e il "
                                                   "mapping che hai restano come sono."),
                                    13, false, true);
    intro->setWordWrap(true);
    // Wrapped texts take the height of all their lines at the sheet's width.
    const int textWidth = kWidth - 48;
    // The text width is the sheet's 560 less two margins of 24, so 512. Changing the column's
    // margins means changing the 48 here and in sync().
    intro->setMinimumHeight(intro->heightForWidth(textWidth));
    column->addWidget(intro);

    // Name.
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(rowLabel(QStringLiteral("Nome")));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("sheetName"));
    name_->setPlaceholderText(QStringLiteral("Nome"));
    name_->setFixedWidth(260);
    name_->setAccessibleName(QStringLiteral("Nome"));
    // textEdited comes only from the user's typing, not from setText(), so setName() can write the
    // field without coming back here.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        form_.canvas.name = text;
        sync();
    });
    nameRow->addWidget(name_);
    names_ = new QToolButton;
    names_->setText(QStringLiteral("Nomi"));
    names_->setFixedWidth(90);
    names_->setPopupMode(QToolButton::InstantPopup);
    namesMenu_ = new QMenu(names_);
    // The action keeps its own copy of the name, because the loop's reference is gone by the time
    // the menu is used.
    for (const QString& suggested : StageSetupPlan::suggestedNames())
        namesMenu_->addAction(suggested, this, [this, suggested] { pickName(suggested); });
    names_->setMenu(namesMenu_);
    nameRow->addWidget(names_);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    // Projectors.
    auto* projectorRow = new QHBoxLayout;
    projectorRow->addWidget(rowLabel(QStringLiteral("Proiettori")));
    minus_ = new QToolButton;
    minus_->setText(QStringLiteral("−"));
    minus_->setAccessibleName(QStringLiteral("Un proiettore in meno"));
    // The plus and minus buttons only ask for a number; the form takes it from there, and sync()
    // shows the result.
    connect(minus_, &QToolButton::clicked, this, [this] { setProjectors(form_.canvas.projectors - 1); });
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("sheetCount"));
    count_->setFont(monospacedDigits(15));
    count_->setMinimumWidth(24);
    count_->setAlignment(Qt::AlignCenter);
    plus_ = new QToolButton;
    plus_->setText(QStringLiteral("+"));
    plus_->setAccessibleName(QStringLiteral("Un proiettore in più"));
    connect(plus_, &QToolButton::clicked, this, [this] { setProjectors(form_.canvas.projectors + 1); });
    projectorRow->addWidget(minus_);
    projectorRow->addWidget(count_);
    projectorRow->addWidget(plus_);
    icons_ = new QWidget;
    auto* iconRow = new QHBoxLayout(icons_);
    iconRow->setContentsMargins(8, 0, 0, 0);
    iconRow->setSpacing(3);
    // All icons are made once, up to the form's maximum, and sync() shows as many as there are
    // projectors.
    for (int i = 0; i < AddScreenForm::kMaxProjectors; ++i) {
        auto* icon = setupStyle::projectorIcon();
        iconLabels_.push_back(icon);
        iconRow->addWidget(icon);
    }
    projectorRow->addWidget(icons_);
    projectorRow->addStretch(1);
    column->addLayout(projectorRow);

    // How they are combined, and their overlap.
    pickerRow_ = new QWidget;
    auto* pickerLayout = new QHBoxLayout(pickerRow_);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(setupStyle::label(QStringLiteral("Come sono messi")));
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("sheetCombine"));
    picker_->setAccessibleName(QStringLiteral("Come sono messi"));
    // Each item carries its enum value as data, and both directions go through that, so items can
    // be reordered or renamed freely.
    picker_->addItem(QStringLiteral("Affiancati"), int(Combine::horizontal));
    picker_->addItem(QStringLiteral("Uno sopra l'altro"), int(Combine::vertical));
    picker_->addItem(QStringLiteral("Sovrapposti"), int(Combine::stacked));
    picker_->setFixedWidth(240);
    // activated fires only when the user picks an item, so the setCurrentIndex() in sync() does
    // not call back.
    connect(picker_, &QComboBox::activated, this,
            [this](int index) { setCombine(Combine(picker_->itemData(index).toInt())); });
    pickerLayout->addWidget(picker_);
    pickerLayout->addStretch(1);
    column->addWidget(pickerRow_);

    overlapRow_ = new QWidget;
    auto* overlapLayout = new QHBoxLayout(overlapRow_);
    overlapLayout->setContentsMargins(0, 0, 0, 0);
    overlapLayout->addWidget(setupStyle::label(QStringLiteral("Sovrapposizione")));
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("sheetOverlap"));
    slider_->setAccessibleName(QStringLiteral("Sovrapposizione"));
    // Whole percents from 0 to 40, the same range the wizard's setOverlap() keeps.
    slider_->setRange(0, 40);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    slider_->setFixedWidth(200);
    // valueChanged covers dragging, keys and clicks, but it also fires on setValue(), which is why
    // sync() blocks the slider's signals.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { setOverlap(v); });
    overlapLayout->addWidget(slider_);
    overlapText_ = new QLabel;
    overlapText_->setFont(monospacedDigits(13));
    overlapLayout->addWidget(overlapText_);
    overlapLayout->addStretch(1);
    column->addWidget(overlapRow_);

    auto* note = setupStyle::label(
        QStringLiteral("Il nuovo proiettore si apre in finestra: scegli il suo display in «Proiettori e mapping»."), 12,
        false, true);
    note->setWordWrap(true);
    note->setMinimumHeight(note->heightForWidth(textWidth));
    column->addWidget(note);

    problem_ = setupStyle::label(QString(), 12);
    problem_->setObjectName(QStringLiteral("sheetProblem"));
    problem_->setWordWrap(true);
    {
        QPalette p = problem_->palette();
        p.setColor(QPalette::WindowText, Theme::preview);
        problem_->setPalette(p);
    }
    column->addWidget(problem_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annulla"));
    // An auto-default button takes over Enter when it has the focus. With this off, Enter keeps
    // meaning "Aggiungi".
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    add_ = new QPushButton(QStringLiteral("Aggiungi"));
    add_->setObjectName(QStringLiteral("sheetAdd"));
    add_->setDefault(true);
    setupStyle::prominent(add_, Theme::program);
    connect(add_, &QPushButton::clicked, this, [this] { add(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    // The field is filled by hand here because sync() never writes the name.
    name_->setText(form_.canvas.name);
    sync();
    // The show may change under the open sheet (another window, a received show).
    listener_ = show_.engine().addChangeListener([this] { sync(); });
    // Set only once the listener is registered. The pointer turns null by itself when the
    // controller is destroyed.
    alive_ = &show_;
}

AddScreenSheet::~AddScreenSheet() {
    // show_ would be a dangling reference if the controller went first, so it is used only while
    // alive_ holds. Without the removal, a later change of the show would call sync() on a
    // destroyed sheet.
    if (alive_) show_.engine().removeChangeListener(listener_);
}

void AddScreenSheet::setName(const QString& name) {
    form_.canvas.name = name;
    // Writing the same text again would move the cursor to the end, so an equal name is left
    // alone.
    if (name_->text() != name) name_->setText(name);
    sync();
}

void AddScreenSheet::pickName(const QString& name) { setName(name); }

void AddScreenSheet::setProjectors(int n) {
    form_.setProjectors(n);
    sync();
}

void AddScreenSheet::setCombine(StageSetupPlan::Combine combine) {
    form_.canvas.combine = combine;
    sync();
}

void AddScreenSheet::setOverlap(int percent) {
    // The slider is set again from the form in sync(), so it shows the value the form has kept.
    form_.setOverlap(percent);
    sync();
}

bool AddScreenSheet::add() {
    // Checked again even though the button follows the same rule, since this can be called
    // directly and the layout may have changed. A refusal leaves the sheet open and the show
    // untouched.
    if (!form_.addEnabled(show_.engine().layout())) return false;
    // The name goes over trimmed, while the form keeps it as typed.
    show_.addStageScreen(AddScreenForm::trimmedName(form_.canvas.name), form_.canvas.projectors, form_.canvas.combine,
                         form_.canvas.overlap);
    accept();
    return true;
}

int AddScreenSheet::iconCount() const {
    int n = 0;
    // Visibility is asked relative to the sheet, so the count is right even before the sheet is
    // shown, when isVisible() would be false for every icon.
    for (const auto* l : iconLabels_) n += l->isVisibleTo(this) ? 1 : 0;
    return n;
}

// Copies from the form to the widgets, never back, so it can be called at any time and any number
// of times. The name field is left out, as rewriting it would disturb typing.
void AddScreenSheet::sync() {
    const auto& c = form_.canvas;
    count_->setText(QString::number(c.projectors));
    minus_->setEnabled(form_.canLessen());
    plus_->setEnabled(form_.canGrow());
    // With 3 projectors the icons at 0, 1 and 2 are shown and the rest hidden.
    for (size_t i = 0; i < iconLabels_.size(); ++i) iconLabels_[i]->setVisible(int(i) < c.projectors);
    pickerRow_->setVisible(form_.pickerShown());
    picker_->setCurrentIndex(picker_->findData(int(c.combine)));
    overlapRow_->setVisible(form_.overlapShown());
    {
        // Without the blocker, setValue() would run setOverlap() and so start another sync()
        // inside this one. It lasts to the closing brace.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(c.overlap));
    }
    overlapText_->setText(form_.overlapText());
    const auto problem = form_.problem(show_.engine().layout());
    problem_->setText(problem.value_or(QString()));
    // A wrapped label needs room for all its lines at the text width; without a problem the
    // minimum returns to 0.
    problem_->setMinimumHeight(problem ? problem_->heightForWidth(kWidth - 48) : 0);
    problem_->setVisible(problem.has_value());
    add_->setEnabled(form_.addEnabled(show_.engine().layout()));
    // Rows come and go: the sheet takes the height they need.
    if (layout()) {
        // The layout must be worked out now, otherwise the minimum height read next could still be
        // that of the rows shown before.
        layout()->activate();
        // Taking the minimum height lets the sheet shrink when rows are hidden, not just grow when
        // they appear.
        resize(kWidth, layout()->minimumSize().height());
    }
}

}  // namespace zevor
