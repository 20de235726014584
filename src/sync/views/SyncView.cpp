/*
 * Shows the window for pairing computers and for leading or following a show, and lets text
 * commands drive the same widgets. The constructor builds the fixed widgets once; after that the
 * source's changed signal runs refresh(), which takes one state() snapshot and fills the principal
 * or the follower half. User actions go straight to the source, and their result comes back
 * through changed. Writing state into a control must not look like a user action, so such writes
 * are wrapped in QSignalBlocker. The text functions walk the visible widgets, so they reach what
 * the window currently offers.
 */
#include "sync/views/SyncView.h"

#include "shell/PairingWhileShown.h"

#include "platform/Alerts.h"
#include "programming/toolkit/Icons.h"
#include "shell/ScanPairingPIN.h"
#include "sync/views/SyncViewTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor::sync {

using namespace syncView;

namespace {

const char* kTitle = "titolo";  // the title lines() gives a choice or a field
const char* kSkip = "nascosto";  // left out of lines() (the stepper's label, read through the stepper)

// An invalid colour, which is what QColor() gives, stands for secondary text and follows the
// palette. A valid one is written as #rrggbb, so any alpha is dropped.
QString colourStyle(const QColor& c) {
    return c.isValid() ? QStringLiteral("color: %1;").arg(c.name()) : QStringLiteral("color: palette(mid);");
}

void setSize(QLabel* l, double factor, bool bold = false) {
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    l->setFont(f);
}

// The label has no parent yet; the layout it is added to hands it to that layout's widget, which
// then deletes it. The same holds for the other small builders here.
QLabel* caption(const QString& text = {}, const QColor& color = QColor()) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    setSize(l, 0.85);
    l->setStyleSheet(colourStyle(color));
    return l;
}

QLabel* callout(const QString& text = {}) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    setSize(l, 0.95);
    return l;
}

QLabel* secondary(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(colourStyle(QColor()));
    return l;
}

QLabel* symbol(const QString& name, const QColor& color) {
    auto* l = new QLabel;
    l->setPixmap(Icons::pixmap(name, color, 16));
    l->setFixedSize(16, 16);
    return l;
}

// Lays widgets out in a row, with nullptr standing for a stretch: {title, nullptr, combo} pushes
// the combo to the right edge. Callers that place their own stretch pass false for the last
// argument so that no second one is added at the end.
QWidget* hbox(std::initializer_list<QWidget*> widgets, int spacing = 6, bool stretch = true) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    bool wraps = false;
    for (QWidget* c : widgets) {
        auto* label = qobject_cast<QLabel*>(c);
        // A wrapping text takes the row's width instead of wrapping at its narrowest.
        const bool wide = label && label->wordWrap();
        wraps = wraps || wide;
        if (c) l->addWidget(c, wide ? 1 : 0);
        else l->addStretch(1);
    }
    // A trailing stretch would compete with a wrapping label, since both have factor 1, and would
    // take part of the width the text needs.
    if (stretch && !wraps) l->addStretch(1);
    return w;
}

QVBoxLayout* column(QWidget* w, int spacing) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QGroupBox* section(QVBoxLayout* into, const QString& title) {
    auto* box = new QGroupBox(title);
    auto* l = new QVBoxLayout(box);
    l->setSpacing(6);
    into->addWidget(box);
    return box;
}

// The cast relies on section() having given the box a QVBoxLayout, so pass it nothing but boxes
// made there.
QVBoxLayout* inner(QGroupBox* box) { return static_cast<QVBoxLayout*>(box->layout()); }

QColor secondaryColour(const QWidget* w) { return w->palette().color(QPalette::Disabled, QPalette::WindowText); }

QColor stateColour(const SyncBackup& b, const QWidget* w) {
    switch (rowState(b)) {
    case RowState::linked: return kGreen;
    case RowState::silent: return kOrange;
    case RowState::unlinked: return secondaryColour(w);
    }
    // Reached if rowState() yields a value outside the named cases; the switch has no default, so
    // a compiler can warn when a new state is added.
    return secondaryColour(w);
}

// One line, shortened in the middle when it does not fit; text() keeps the whole.
class MiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // Lets the layout shrink the label to 40 pixels. The plain QLabel hint grows with the text, so
    // a long path would force the window wider.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    // Shortens at paint time for the current width, so a resize needs no new text. text() is never
    // altered, which is why lines() still reports the full path.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

// Tests isHidden(), the widget's own flag, and not isVisible(), which is also false while a parent
// is hidden or the window is not yet open. The flag can therefore be set correctly inside a half
// that is not on show.
void setShown(QWidget* w, bool on) {
    if (w->isHidden() == on) w->setVisible(on);
}

// refresh() runs on every change the source reports, and most labels keep their text; skipping
// equal text avoids needless layout and repaint work.
void setTextIfChanged(QLabel* l, const QString& t) {
    if (l->text() != t) l->setText(t);
}

// Declared ahead because walkWidget() and walk() call each other.
template <class F>
void walk(const QLayout* layout, const F& visit);

// Visits a widget before its children. A hidden widget ends the descent, so whatever lies inside a
// hidden panel is skipped too. When visit returns true the children are left out.
template <class F>
void walkWidget(QWidget* w, const F& visit) {
    if (w->isHidden()) return;
    if (visit(w)) return;  // handled, its children with it
    // The content of a scroll area is not in its layout, so it has to be entered through widget().
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        if (scroll->widget()) walkWidget(scroll->widget(), visit);
        return;
    }
    if (w->layout()) walk(w->layout(), visit);
}

template <class F>
void walk(const QLayout* layout, const F& visit) {
    // Follows layout order, which is the order on screen and not the order of creation. Spacers
    // are neither widget nor layout and fall through.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) walkWidget(w, visit);
        else if (QLayout* l = item->layout()) walk(l, visit);
    }
}

// An icon button has no text and goes by its tooltip, so the button that forgets a computer can be
// found as "Dimentica questo computer".
QString buttonText(const QAbstractButton* b) { return b->text().isEmpty() ? b->toolTip() : b->text(); }

}  // namespace

// ---- one paired computer ------------------------------------------------------------

class SyncView::BackupRow final : public QWidget {
public:
    // Builds every part a row may need, whatever the computer's kind, and leaves it to apply() to
    // show the rights or the output boxes. The handlers start from current_, so a click changes
    // one right and sends the rest as last received.
    BackupRow(SyncView& view, const SyncBackup& b) : view_(view), id_(b.id) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        icon_ = new QLabel;
        icon_->setFixedSize(16, 16);
        row->addWidget(icon_, 0, Qt::AlignTop);
        auto* lines = new QWidget;
        auto* col = column(lines, 2);
        name_ = new QLabel;
        kind_ = caption();
        report_ = caption();
        missing_ = caption(QString(), kOrange);
        col->addWidget(name_);
        col->addWidget(kind_);
        col->addWidget(report_);
        col->addWidget(missing_);

        rights_ = new QWidget;
        auto* rc = column(rights_, 3);
        show_ = new QCheckBox(QStringLiteral("Comandi show (GO, standby, stop, Cut/Mix, T-bar, uscite)"));
        rc->addWidget(show_);
        auto* linesRow = new QWidget;
        auto* lr = new QHBoxLayout(linesRow);
        lr->setContentsMargins(0, 0, 0, 0);
        lr->setSpacing(10);
        lr->addWidget(callout(QStringLiteral("Linee:")));
        const QString names[] = {QStringLiteral("Sfondo"), QStringLiteral("Principale"), QStringLiteral("Finestre"),
                                 QStringLiteral("Sovraimpressioni")};
        for (int i = 0; i < 4; ++i) {
            layers_[i] = new QCheckBox(names[i]);
            lr->addWidget(layers_[i]);
            connect(layers_[i], &QCheckBox::toggled, this, [this, i](bool on) {
                view_.source_.setRights(withLine(current_.rights, i + 1, on), id_);
            });
        }
        lr->addStretch(1);
        rc->addWidget(linesRow);
        board_ = new QCheckBox(QStringLiteral("Tabellone premi"));
        master_ = new QCheckBox(QStringLiteral("Master volume e video"));
        rc->addWidget(board_);
        rc->addWidget(master_);
        rightsHint_ = caption();
        rc->addWidget(rightsHint_);
        for (QCheckBox* c : {show_, board_, master_})
            connect(c, &QCheckBox::toggled, this, [this, c](bool on) {
                // A copy, because current_ has to keep holding what the source last reported; it
                // changes when the next apply() brings the new rights back.
                OperatorRights r = current_.rights;
                (c == show_ ? r.show : c == board_ ? r.board : r.master) = on;
                view_.source_.setRights(r, id_);
            });
        col->addWidget(rights_);

        assignment_ = new QWidget;
        assignmentLayout_ = column(assignment_, 3);
        assignHint_ = caption();
        assignmentLayout_->addWidget(assignHint_);
        col->addWidget(assignment_);
        row->addWidget(lines, 1);

        forget_ = new QToolButton;
        forget_->setAutoRaise(true);
        forget_->setIcon(Icons::icon(QStringLiteral("xmark.circle"), secondaryColour(&view)));
        forget_->setToolTip(QStringLiteral("Dimentica questo computer"));
        row->addWidget(forget_, 0, Qt::AlignTop);
        // Asked after this click returns: the dialog's own loop may rebuild the rows.
        connect(forget_, &QToolButton::clicked, this, [this] {
            // The view is the timer's context and the backup is copied, so the question still
            // comes up if this row is deleted in the meantime. Nothing of the row may be used
            // inside the timer's function.
            QPointer<SyncView> v(&view_);
            SyncBackup b = current_;
            QTimer::singleShot(0, &view_, [v, b] {
                if (v) v->confirmForget(b);
            });
        });
        // Forced, because current_ and outputs_ are still at their defaults: a backup equal to
        // those would be taken for unchanged and the labels would stay unfilled.
        apply(b, view.source_.outputs(), true);
    }

    const QString& id() const { return id_; }

    // Brings the row in line with the backup and does nothing when neither it nor the outputs' ids
    // and names have changed. Only those two fields of an output are compared, since the row shows
    // no others.
    void apply(const SyncBackup& b, const std::vector<OutputConfig>& outputs, bool force = false) {
        std::vector<std::pair<QUuid, QString>> outs;
        for (const OutputConfig& o : outputs) outs.emplace_back(o.id, o.name);
        if (!force && b == current_ && outs == outputs_) return;
        current_ = b;
        const QColor colour = stateColour(b, this);
        icon_->setPixmap(Icons::pixmap(QStringLiteral("desktopcomputer"), colour, 16));
        icon_->setProperty("colore", colour.name());
        setTextIfChanged(name_, b.name);
        setTextIfChanged(kind_, kindAndState(b));
        kind_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        const QString report = reportLine(b);
        setShown(report_, !report.isEmpty());
        setTextIfChanged(report_, report);
        const QString missing = missingLine(b);
        setShown(missing_, !missing.isEmpty());
        setTextIfChanged(missing_, missing);

        setShown(rights_, b.isOperator);
        if (b.isOperator) {
            auto check = [](QCheckBox* c, bool on) {
                // Without the block, setChecked() would emit toggled, and the handler would send
                // the rights just received back to the source as if the user had chosen them.
                const QSignalBlocker block(c);
                c->setChecked(on);
            };
            check(show_, b.rights.show);
            check(board_, b.rights.board);
            check(master_, b.rights.master);
            for (int i = 0; i < 4; ++i)
                check(layers_[i], std::find(b.rights.layers.begin(), b.rights.layers.end(), i + 1) != b.rights.layers.end());
            setTextIfChanged(rightsHint_, rightsHint(b.rights));
        }

        setShown(assignment_, b.isOutputs);
        if (b.isOutputs) {
            if (outs != outputs_ || outputBoxes_.empty() != outs.empty()) {
                for (QCheckBox* c : outputBoxes_) delete c;
                outputBoxes_.clear();
                int n = 1;
                for (const auto& [oid, oname] : outs) {
                    auto* c = new QCheckBox(QStringLiteral("Uscita ") + QString::number(n++) + QStringLiteral(" · ") + oname);
                    const QUuid output = oid;
                    connect(c, &QCheckBox::toggled, this, [this, output](bool on) {
                        view_.source_.setAssigned(output, on, id_);
                    });
                    // The index is the number of boxes placed so far, so they keep the order of
                    // the outputs and stay above the hint, which was added to this layout first.
                    assignmentLayout_->insertWidget(int(outputBoxes_.size()), c);
                    // A widget added to a layout that is already on screen would otherwise appear
                    // when the event loop next runs; shown now, lines() and setControl() find it
                    // at once.
                    c->show();
                    outputBoxes_.push_back(c);
                }
            }
            for (size_t i = 0; i < outs.size(); ++i) {
                // Blocked for the same reason as the rights: filling in the boxes must not send
                // assignments.
                const QSignalBlocker block(outputBoxes_[i]);
                outputBoxes_[i]->setChecked(b.assigned.count(outs[i].first) > 0);
            }
            setTextIfChanged(assignHint_, b.assigned.empty()
                                              ? QStringLiteral("Scegli le uscite che fa questo computer: qui non si "
                                                               "apriranno più.")
                                              : QStringLiteral("Le uscite spuntate le fa questo computer; su questo "
                                                               "computer non si aprono."));
        }
        outputs_ = std::move(outs);
    }

private:
    SyncView& view_;
    // Fixed for the life of the row. refreshPrincipal() compares it to decide whether the rows can
    // be kept, and each command names the computer by it.
    QString id_;
    // The backup as last applied; it is both the base for edits to the rights and the copy that
    // apply() compares against.
    SyncBackup current_;
    std::vector<std::pair<QUuid, QString>> outputs_;
    QLabel *icon_, *name_, *kind_, *report_, *missing_;
    QWidget* rights_;
    QCheckBox *show_, *board_, *master_;
    QCheckBox* layers_[4];
    QLabel* rightsHint_;
    QWidget* assignment_;
    QVBoxLayout* assignmentLayout_;
    std::vector<QCheckBox*> outputBoxes_;
    QLabel* assignHint_;
    QToolButton* forget_;
};

// ---- the window -----------------------------------------------------------------------

SyncView::SyncView(SyncViewSource& source, SyncViewServices services, QWidget* parent)
    : QWidget(parent), source_(source), services_(std::move(services)) {
    // An empty home is replaced by the user's home directory; mediaFolderLine() is later given
    // this value along with the folder.
    if (services_.home.isEmpty()) services_.home = QDir::homePath();
    setMinimumSize(540, 420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    scroll->setWidget(form);

    // Role.
    auto* roleSection = section(col, QString());
    roleBox_ = new QWidget;
    // The title on this container makes lines() report the whole group as one choice and lets
    // setControl() find it by name.
    roleBox_->setProperty(kTitle, QStringLiteral("Questo computer"));
    auto* rl = column(roleBox_, 4);
    rl->addWidget(new QLabel(QStringLiteral("Questo computer")));
    roles_ = new QButtonGroup(this);
    for (SyncRole r : kAllRoles) {
        auto* b = new QRadioButton(roleOption(r));
        // The button's id is the role's number, which lets the click handler and refresh() convert
        // between the two with a cast.
        roles_->addButton(b, int(r));
        rl->addWidget(b);
    }
    inner(roleSection)->addWidget(roleBox_);
    roleDescription_ = caption();
    inner(roleSection)->addWidget(roleDescription_);
    // idClicked comes from clicks and not from setChecked(), so refresh() cannot trigger it.
    // Clicking the role already in force sends nothing.
    connect(roles_, &QButtonGroup::idClicked, this, [this](int id) {
        if (SyncRole(id) != source_.state().role) source_.setRole(SyncRole(id));
    });

    // Principal.
    principal_ = new QWidget;
    auto* pl = column(principal_, 8);
    col->addWidget(principal_);
    auto* net = section(pl, QString());
    dot_ = new QLabel;
    dot_->setFixedSize(8, 8);
    networkText_ = caption();
    inner(net)->addWidget(hbox({dot_, networkText_}));
    problem_ = caption(QString(), kOrange);
    suspended_ = caption(QStringLiteral("5 PIN sbagliati: abbinamento sospeso. Chiudi e riapri questa finestra per "
                                        "abbinare un computer."),
                         kOrange);
    localNetworkHelp_ = caption(QStringLiteral("Avvia il servizio Avahi (systemctl start avahi-daemon) e lascia passare "
                                               "nel firewall UDP 5353 e le connessioni TCP verso KIVO Zevor. KIVO Zevor "
                                               "riprova da sola ogni pochi secondi."));
    // Clears the grey that caption() sets while keeping the smaller font, so the instructions read
    // as normal text.
    localNetworkHelp_->setStyleSheet(QString());
    for (QLabel* l : {problem_, suspended_, localNetworkHelp_}) inner(net)->addWidget(l);
    ScanPairingPIN::Texts words;
    words.prompt = pairingPrompt;
    words.note = QStringLiteral("Se non sei stato tu a collegare un computer, ignora: senza il PIN non entra.");
    pairing_ = new ScanPairingPIN(std::move(words), kYellow);
    setSize(pairing_->ask(), 0.95);
    inner(net)->addWidget(pairing_);
    auto* linked = section(pl, QStringLiteral("Computer collegati"));
    noBackups_ = secondary(QStringLiteral("Nessun computer abbinato. Sull'altro computer apri KIVO Zevor, scegli "
                                          "«Riserva», «Uscite» oppure «Operatore» in questa finestra e poi questo "
                                          "computer."));
    inner(linked)->addWidget(noBackups_);
    // The rows get a holder of their own, so they can be removed and added again while the notes
    // above and below them keep their places.
    auto* rowsHolder = new QWidget;
    rowsLayout_ = column(rowsHolder, 6);
    inner(linked)->addWidget(rowsHolder);
    inner(linked)->addWidget(
        caption(QStringLiteral("Senza genlock i computer non sono allineati al fotogramma: i comandi arrivano con pochi "
                               "millesimi di ritardo. Per passare i proiettori alla riserva serve un mixer o un "
                               "commutatore video, oppure la riserva ha i suoi proiettori.")));

    // Follower.
    follower_ = new QWidget;
    auto* fl = column(follower_, 8);
    col->addWidget(follower_);
    auto* state = section(fl, QStringLiteral("Stato"));
    statusIcon_ = new QLabel;
    statusIcon_->setFixedSize(16, 16);
    statusText_ = new QLabel;
    statusText_->setWordWrap(true);
    inner(state)->addWidget(hbox({statusIcon_, statusText_}));
    statusCaption_ = caption();
    inner(state)->addWidget(statusCaption_);
    takeOver_ = new QPushButton(QStringLiteral("Prendi il comando ora"));
    stopFollowing_ = new QPushButton(QStringLiteral("Smetti di seguire"));
    resume_ = new QPushButton;
    inner(state)->addWidget(hbox({takeOver_, stopFollowing_, resume_}));
    connect(takeOver_, &QPushButton::clicked, this, [this] { source_.takeOver(); });
    connect(stopFollowing_, &QPushButton::clicked, this, [this] { source_.disconnectLink(); });
    connect(resume_, &QPushButton::clicked, this, [this] { source_.resumeFollowing(); });

    firstPairing_ = section(fl, QString());
    firstPairingText_ = callout();
    inner(firstPairing_)->addWidget(firstPairingText_);
    pinField_ = new QLineEdit;
    pinField_->setPlaceholderText(QStringLiteral("PIN"));
    pinField_->setProperty(kTitle, QStringLiteral("PIN"));
    QFont mf(QStringLiteral("monospace"));
    mf.setStyleHint(QFont::Monospace);
    mf.setPointSize(20);
    mf.setWeight(QFont::DemiBold);
    pinField_->setFont(mf);
    pinField_->setFixedWidth(120);
    submit_ = new QPushButton(QStringLiteral("Collega"));
    submit_->setDefault(true);
    inner(firstPairing_)->addWidget(hbox({pinField_, submit_}));
    // pin_ follows the field on every edit, whether typed or set by setControl() or typeText(), so
    // both ways of submitting send what is currently shown.
    connect(pinField_, &QLineEdit::textChanged, this, [this](const QString& t) { pin_ = t; });
    // The field keeps its text: a refused PIN is corrected, not typed again.
    connect(pinField_, &QLineEdit::returnPressed, this, [this] { source_.submitPIN(pin_); });
    connect(submit_, &QPushButton::clicked, this, [this] { source_.submitPIN(pin_); });

    auto* found = section(fl, QStringLiteral("Computer principali in rete"));
    noFound_ = secondary(QStringLiteral("Nessun computer principale in rete. Sull'altro computer scegli «Principale» in "
                                        "questa finestra, nella stessa rete."));
    inner(found)->addWidget(noFound_);
    auto* foundHolder = new QWidget;
    foundLayout_ = column(foundHolder, 4);
    inner(found)->addWidget(foundHolder);

    outputsBox_ = section(fl, QStringLiteral("Uscite di questo computer"));
    noOutputs_ = secondary(QString());
    inner(outputsBox_)->addWidget(noOutputs_);
    auto* pickersHolder = new QWidget;
    pickersLayout_ = column(pickersHolder, 4);
    inner(outputsBox_)->addWidget(pickersHolder);
    inner(outputsBox_)->addWidget(caption(QStringLiteral("Accensione e spegnimento delle uscite seguono il principale.")));

    rightsBox_ = section(fl, QStringLiteral("Cosa puoi fare da qui"));
    rightsHere_ = new QLabel;
    rightsHere_->setWordWrap(true);
    inner(rightsBox_)->addWidget(rightsHere_);
    inner(rightsBox_)->addWidget(caption(QStringLiteral("I permessi li decide il principale. Le modifiche allo show si "
                                                        "fanno sul principale: qui verrebbero sovrascritte.")));

    takeoverBox_ = section(fl, QString());
    autoTakeover_ = new QCheckBox(QStringLiteral("Prendi il comando da solo se il principale non risponde"));
    inner(takeoverBox_)->addWidget(autoTakeover_);
    stepperLabel_ = new QLabel;
    stepperLabel_->setProperty(kSkip, true);
    stepper_ = new QSpinBox;
    // Set before valueChanged is connected: raising the minimum to 1 moves a new spin box off its
    // initial 0, and that signal would otherwise be stored as the user's choice.
    stepper_->setRange(1, 30);
    stepper_->setSingleStep(1);
    stepperRow_ = hbox({stepperLabel_, stepper_});
    inner(takeoverBox_)->addWidget(stepperRow_);
    folderLine_ = new MiddleElidedLabel;
    setSize(folderLine_, 0.85);
    folderLine_->setStyleSheet(colourStyle(QColor()));
    // Ignoring the text's own width lets the path take just the room the two buttons leave, and
    // the label shortens it to fit.
    folderLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chooseFolder_ = new QPushButton(QStringLiteral("Scegli cartella…"));
    clearFolder_ = new QPushButton(QStringLiteral("Togli"));
    {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(folderLine_, 1);
        l->addWidget(chooseFolder_);
        l->addWidget(clearFolder_);
        inner(takeoverBox_)->addWidget(w);
    }
    inner(takeoverBox_)->addWidget(
        caption(QStringLiteral("Se i media sono in un'altra posizione su questo computer, scegli la cartella: KIVO Zevor "
                               "li ritrova per nome, anche nelle sottocartelle.")));
    connect(autoTakeover_, &QCheckBox::toggled, this, [this](bool on) { source_.setAutoTakeover(on); });
    // Only the user's steps write: the value shown on opening stays as stored.
    connect(stepper_, &QSpinBox::valueChanged, this, [this](int v) { source_.setTakeoverSeconds(std::clamp(v, 1, 30)); });
    connect(chooseFolder_, &QPushButton::clicked, this, &SyncView::chooseMediaFolder);
    connect(clearFolder_, &QPushButton::clicked, this, [this] { source_.setMediaFolder(std::nullopt); });

    mediaBox_ = section(fl, QStringLiteral("Media"));
    mediaIcon_ = new QLabel;
    mediaIcon_->setFixedSize(16, 16);
    mediaText_ = new QLabel;
    inner(mediaBox_)->addWidget(hbox({mediaIcon_, mediaText_}));
    // Made once, up to the limit; refreshFollower() fills and hides these labels instead of
    // creating new ones as the list changes.
    for (int i = 0; i < kMissingShownFollower; ++i) {
        auto* l = caption();
        l->setStyleSheet(QString());
        missingNames_.push_back(l);
        inner(mediaBox_)->addWidget(l);
    }
    recheck_ = new QPushButton(QStringLiteral("Controlla di nuovo"));
    inner(mediaBox_)->addWidget(hbox({recheck_}));
    connect(recheck_, &QPushButton::clicked, this, [this] { source_.recheckMedia(); });

    col->addStretch(1);
    connect(&source_, &SyncViewSource::changed, this, &SyncView::refresh);
    // Fills the window before it is first shown. The callback set up next goes through source_, so
    // the source has to live at least as long as this view.
    refresh();
    pairingWhileShown_ =
        std::make_unique<PairingWhileShown>(this, [this](bool open) { source_.setPairingWindowOpen(open); });
}

SyncView::~SyncView() {
    *alive_ = false;
}

// Reads the state once and hands the same snapshot to the half in use. The other half is just
// hidden and keeps its old contents until its role comes back.
void SyncView::refresh() {
    const SyncViewState s = source_.state();
    // button() returns null for a role without a radio button, hence the test. If the source did
    // not accept a clicked role, the next refresh puts the check back on the one in force.
    if (QAbstractButton* b = roles_->button(int(s.role)); b && !b->isChecked()) {
        const QSignalBlocker block(roles_);
        b->setChecked(true);
    }
    setTextIfChanged(roleDescription_, roleDescription(s.role));
    setShown(principal_, s.role == SyncRole::principal);
    setShown(follower_, isFollowerRole(s.role));
    if (s.role == SyncRole::principal) refreshPrincipal(s);
    if (isFollowerRole(s.role)) refreshFollower(s);
}

void SyncView::refreshPrincipal(const SyncViewState& s) {
    const QColor dot = s.listening ? kGreen : kOrange;
    // The colour name is kept as a property so the style sheet is set only when the dot really
    // changes; setting it makes Qt work out the widget's style again.
    if (dot_->property("colore").toString() != dot.name()) {
        dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(dot.name()));
        dot_->setProperty("colore", dot.name());
    }
    setTextIfChanged(networkText_, s.listening ? QStringLiteral("In rete come «") + s.serviceName + QStringLiteral("»")
                                               : QStringLiteral("Apertura della rete…"));
    setShown(problem_, s.problem.has_value());
    setTextIfChanged(problem_, s.problem.value_or(QString()));
    setShown(suspended_, s.pairingSuspended);
    setShown(localNetworkHelp_, s.needsLocalNetwork);
    pairing_->showRequest(s.pairingDevice, s.pairingPIN, s.pairingAddress);

    setShown(noBackups_, s.backups.empty());
    bool same = rows_.size() == s.backups.size();
    // Rows are kept only if the ids match in number and order: {A, B} turning into {B, A} rebuilds
    // them, while a new name or new rights for A goes through apply(). Keeping a row preserves its
    // keyboard focus.
    for (size_t i = 0; same && i < rows_.size(); ++i) same = rows_[i]->id() == s.backups[i].id;
    const std::vector<OutputConfig> outputs = source_.outputs();
    if (!same) {
        for (BackupRow* r : rows_) delete r;
        rows_.clear();
        for (const SyncBackup& b : s.backups) {
            auto* r = new BackupRow(*this, b);
            // Counts rows created, not refreshes; a refresh that keeps the rows leaves it alone.
            ++rowBuilds_;
            rowsLayout_->addWidget(r);
            r->show();
            rows_.push_back(r);
        }
        // New rows have already filled themselves from the same backups in their constructor.
        return;
    }
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->apply(s.backups[i], outputs);
}

// Derives the whole follower half from one snapshot. The status case decides the caption and the
// link buttons, and the role decides which sections appear; taking over is offered to a backup
// alone.
void SyncView::refreshFollower(const SyncViewState& s) {
    using C = SyncStatus::Case;
    const bool backup = s.role == SyncRole::backup;
    const StatusLabel label = statusLabel(s.status);
    const QColor normal = palette().color(QPalette::WindowText);
    // An invalid label colour means normal text. An icon needs a real colour to be drawn, so the
    // palette's is used here, while the text below just drops its style sheet.
    statusIcon_->setPixmap(Icons::pixmap(label.symbol, label.color.isValid() ? label.color : normal, 16));
    setTextIfChanged(statusText_, label.text);
    statusText_->setStyleSheet(label.color.isValid() ? QStringLiteral("color: %1;").arg(label.color.name()) : QString());
    {
        QFont f = font();
        f.setBold(label.headline);
        // Compared first because refreshes are frequent and setting a font makes the layout
        // measure the text again.
        if (statusText_->font() != f) statusText_->setFont(f);
    }
    QString captionText;
    QColor captionColour;
    // All start false, so a status not handled below shows none of the three buttons and, with no
    // text, no caption either.
    bool take = false, stop = false, resume = false;
    switch (s.status.state) {
    case C::following:
        captionText = networkLine(s.roundTripMs, s.lagMs, s.commandsRepeated);
        // Outputs and operator computers can stop following but cannot take over, so for them this
        // stays false.
        take = backup;
        stop = true;
        break;
    case C::silent:
        captionColour = normal;
        if (backup) {
            captionText = s.autoTakeover ? QStringLiteral("Questo computer sta per prendere il comando.")
                                         : QStringLiteral("Se lo show si è fermato, prendi il comando: le uscite di "
                                                          "questo computer si accendono e lo show continua da qui.");
            take = true;
        } else if (s.role == SyncRole::operatorMac) {
            captionText = QStringLiteral("I comandi da qui non partono finché il principale non risponde.");
        } else {
            captionText = QStringLiteral("Le uscite di questo computer restano come sono; si riallinea appena il "
                                         "principale risponde.");
        }
        break;
    case C::tookOver:
        captionColour = normal;
        captionText = QStringLiteral("Non segue più «") + s.status.name +
                      QStringLiteral("». Quando il principale è di nuovo pronto puoi tornare a seguirlo: lo show in onda "
                                     "qui non si ferma.");
        resume = true;
        break;
    default: break;
    }
    setShown(statusCaption_, !captionText.isEmpty());
    setTextIfChanged(statusCaption_, captionText);
    // captionColour serves as a flag here: any valid colour selects the normal text colour, and an
    // invalid one selects the secondary grey.
    statusCaption_->setStyleSheet(captionColour.isValid() ? QString() : colourStyle(QColor()));
    setShown(takeOver_, take);
    takeOver_->setStyleSheet(s.status.state == C::silent
                                 ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                                  "padding: 4px 10px; border-radius: 4px; }")
                                       .arg(kRed.name())
                                 : QString());
    setShown(stopFollowing_, stop);
    setShown(resume_, resume);
    if (resume) resume_->setText(QStringLiteral("Torna a seguire «") + s.status.name + QStringLiteral("»"));

    // Read before setShown(), so focus moves only on the step from hidden to shown. Testing the
    // state alone would pull the focus back to the PIN at every refresh during pairing.
    const bool pairingShown = !firstPairing_->isHidden();
    setShown(firstPairing_, s.status.state == C::pairing);
    // The operator is about to type the PIN read off the principal.
    if (!pairingShown && s.status.state == C::pairing) pinField_->setFocus();
    if (s.status.state == C::pairing)
        setTextIfChanged(firstPairingText_, QStringLiteral("Primo collegamento con «") + s.status.name +
                                                QStringLiteral("». ") + s.status.message);

    // Principals found: rebuilt only when the list of names changes.
    std::vector<QString> names;
    for (const SyncFound& f : s.found) names.push_back(f.name);
    setShown(noFound_, names.empty());
    if (names != foundNames_) {
        for (QWidget* w : foundRows_) delete w;
        foundRows_.clear();
        // Rows made now take their place in the tab order, after the first pairing, not at its end.
        QWidget* before = submit_;
        for (const QString& name : names) {
            auto* go = new QPushButton(QStringLiteral("Segui questo"));
            auto* nameLabel = new QLabel(name);
            // The explicit nullptr keeps the name at the left and the button at the right.
            QWidget* row = hbox({symbol(QStringLiteral("desktopcomputer"), normal), nameLabel, nullptr, go}, 6, false);
            connect(go, &QPushButton::clicked, this, [this, name] {
                // Looks the name up again at the time of the click: the rows are rebuilt only when
                // names change, so an entry captured here could hold older details. The first
                // match is used, and a name that has since gone does nothing.
                for (const SyncFound& f : source_.state().found)
                    if (f.name == name) {
                        source_.connectTo(f);
                        return;
                    }
            });
            foundLayout_->addWidget(row);
            row->show();
            setTabOrder(before, go);
            // Links each button to the one before it, so Tab goes from the PIN's button through
            // the rows from top to bottom.
            before = go;
            foundRows_.push_back(row);
        }
        foundNames_ = names;
    }

    setShown(outputsBox_, s.role == SyncRole::outputs);
    if (s.role == SyncRole::outputs) refreshOutputs(s);

    setShown(rightsBox_, s.role == SyncRole::operatorMac);
    setTextIfChanged(rightsHere_, s.operatorRightsHere
                                      ? QStringLiteral("Puoi comandare: ") + s.operatorRightsHere->summary() +
                                            QStringLiteral(".")
                                      : QStringLiteral("I permessi arrivano quando questo computer segue il principale."));

    takeoverBox_->setTitle(backup ? QStringLiteral("Subentro e media") : QStringLiteral("Media"));
    setShown(autoTakeover_, backup);
    setShown(stepperRow_, backup);
    {
        // The box is wired to setAutoTakeover(), so showing the stored value must not signal.
        const QSignalBlocker block(autoTakeover_);
        autoTakeover_->setChecked(s.autoTakeover);
    }
    const QString stepperText = takeoverLabel(s.takeoverSeconds);
    setTextIfChanged(stepperLabel_, stepperText);
    // The title follows the label's text and is built from the current seconds, so the name by
    // which lines() and setControl() know this field changes with the value.
    stepper_->setProperty(kTitle, stepperText);
    {
        const QSignalBlocker block(stepper_);
        // Shows whole seconds within the spin box's range: 2.9 becomes 2, 0.4 becomes 0 and then
        // 1, 45 becomes 30, and infinity or NaN becomes 3. Clamping comes before the cast because
        // converting an out-of-range double to int is undefined. With signals blocked, the stored
        // 2.9 stays 2.9.
        const double whole = std::isfinite(s.takeoverSeconds) ? std::trunc(s.takeoverSeconds) : 3;
        stepper_->setValue(int(std::clamp(whole, 1.0, 30.0)));
    }
    setTextIfChanged(folderLine_, mediaFolderLine(s.mediaFolder, services_.home));
    folderLine_->update();
    setShown(clearFolder_, s.mediaFolder.has_value());

    setShown(mediaBox_, s.hasShow);
    if (s.hasShow) {
        const bool missing = !s.missing.isEmpty();
        mediaIcon_->setPixmap(Icons::pixmap(missing ? QStringLiteral("exclamationmark.triangle.fill")
                                                    : QStringLiteral("checkmark.circle.fill"),
                                            missing ? kOrange : kGreen, 16));
        setTextIfChanged(mediaText_, missing ? QStringLiteral("Mancano ") + QString::number(s.missing.size()) +
                                                   QStringLiteral(" media")
                                             : QStringLiteral("Tutti i media dello show ci sono"));
        mediaText_->setStyleSheet(QStringLiteral("color: %1;").arg((missing ? kOrange : kGreen).name()));
        // Only the first names are passed on, up to the limit, while the line above counts them
        // all. The loop goes by the size of the returned list, so labels without a name are
        // emptied and hidden.
        const QStringList shown =
            cleanMissing(std::span<const QString>(s.missing.constData(),
                                                  size_t(std::min<qsizetype>(s.missing.size(), kMissingShownFollower))));
        for (int i = 0; i < kMissingShownFollower; ++i) {
            setShown(missingNames_[size_t(i)], i < shown.size());
            setTextIfChanged(missingNames_[size_t(i)], i < shown.size() ? shown[i] : QString());
        }
        // Hides the row made by hbox() and not just the button, so no empty row takes up spacing.
        setShown(recheck_->parentWidget(), missing);
    }
}

// Keeps one display picker per assigned output. The combos are rebuilt when the outputs' ids or
// names or the list of screens change; the selection is read again on every call, because
// localDisplayID() can change on its own.
void SyncView::refreshOutputs(const SyncViewState& s) {
    std::vector<std::pair<QUuid, QString>> outs;
    for (const OutputConfig& o : s.assignedOutputs) outs.emplace_back(o.id, o.name);
    const std::vector<ScreenInfo> screens = source_.screens();
    setShown(noOutputs_, outs.empty());
    setTextIfChanged(noOutputs_, s.hasShow ? QStringLiteral("Il principale non ha ancora assegnato uscite a questo "
                                                            "computer: sceglile nella sua finestra «Computer di "
                                                            "riserva».")
                                           : QStringLiteral("Le uscite arrivano quando questo computer segue il "
                                                            "principale."));
    if (outs != pickerOutputs_ || screens != pickerScreens_) {
        for (QWidget* w : pickers_) delete w;
        pickers_.clear();
        for (const auto& [id, name] : outs) {
            auto* combo = new QComboBox;
            combo->setProperty(kTitle, name);
            // The value 0 means a window and no display; the handler turns it back into nullopt
            // before calling the source.
            combo->addItem(QStringLiteral("In finestra"), 0u);
            for (const ScreenInfo& screen : screens) combo->addItem(screen.label(), screen.id);
            const QUuid output = id;
            // activated comes from the user's choice and not from setCurrentIndex(), so filling in
            // the selection below does not write it back.
            connect(combo, &QComboBox::activated, this, [this, combo, output](int i) {
                const uint32_t v = combo->itemData(i).toUInt();
                source_.setLocalDisplay(v == 0 ? std::nullopt : std::optional<uint32_t>(v), output);
            });
            auto* title = new QLabel(name);
            title->setProperty(kSkip, true);
            QWidget* row = hbox({title, nullptr, combo}, 6, false);
            pickersLayout_->addWidget(row);
            row->show();
            pickers_.push_back(row);
        }
        pickerOutputs_ = outs;
        pickerScreens_ = screens;
    }
    for (size_t i = 0; i < pickers_.size(); ++i) {
        auto* combo = pickers_[i]->findChild<QComboBox*>();
        const uint32_t chosen = source_.localDisplayID(pickerOutputs_[i].first).value_or(0);
        // A chosen display that is not connected now has no item, so the picker falls back to the
        // first entry. That changes the picture only: the source keeps its choice, and it shows
        // again once the screen returns.
        int index = combo->findData(chosen);
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index < 0 ? 0 : index);
    }
}

// Asks before forgetting a computer. ask() can run its own event loop, in which the rows or this
// whole view may go away, so members are not touched after it until the view is known to exist.
void SyncView::confirmForget(const SyncBackup& backup) {
    forgetting_ = backup;
    if (!services_.alerts) {
        forgetting_.reset();
        return;
    }
    AlertRequest r;
    r.style = AlertStyle::warning;
    r.title = QStringLiteral("Dimenticare «") + backup.name + QStringLiteral("»?");
    r.text = QStringLiteral("Per ricollegarsi dovrà scrivere di nuovo il PIN.");
    r.buttons = {QStringLiteral("Dimentica"), QStringLiteral("Annulla")};
    // A weak reference held in a local variable: it can still be read after the view is gone, when
    // reading a member could not.
    std::weak_ptr<bool> alive = alive_;
    const int answer = services_.alerts->ask(r);
    if (alive.expired()) return;
    // The id the dialog was opened for, even when the rows changed while it was up.
    const std::optional<SyncBackup> target = std::exchange(forgetting_, std::nullopt);
    // 0 is the first button in r.buttons, "Dimentica"; any other answer leaves the pairing alone.
    if (answer == 0 && target) source_.forgetBackup(target->id);
}

void SyncView::chooseMediaFolder() {
    if (!services_.panels) return;
    FilePanelRequest r;
    r.title = QStringLiteral("Cartella con i media dello show su questo computer");
    // An empty result leaves the current folder in place; clearing it is the job of the "Togli"
    // button.
    if (auto folder = services_.panels->openFolder(r)) source_.setMediaFolder(*folder);
}

// Describes the visible window as text, one line per control, such as "casella: Tabellone premi
// sì". The tests go from special to general: a check box is also a QAbstractButton, so it has to
// be recognised before the buttons.
QStringList SyncView::lines() const {
    QStringList out;
    walk(layout(), [&out](QWidget* w) -> bool {
        if (w->property(kSkip).toBool()) return true;
        const QString title = w->property(kTitle).toString();
        const QString off = w->isEnabled() ? QString() : QStringLiteral(" [disattivato]");
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (!box->title().isEmpty()) out << QStringLiteral("testo: ") + box->title();
            // Goes on into the box after printing its title; the controls below return true
            // because they have nothing further to report.
            return false;
        }
        // Combos, line edits and spin boxes carry a title as well, so they are excluded here and
        // handled by their own branches.
        if (!title.isEmpty() && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QSpinBox*>(w)) {
            // the role group
            QString chosen;
            for (auto* b : w->findChildren<QRadioButton*>())
                if (b->isChecked()) chosen = b->text();
            out << QStringLiteral("scelta: ") + title + QStringLiteral(" = ") + chosen + off;
            return true;
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty()) out << QStringLiteral("testo: ") + l->text();
            return true;
        }
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            out << QStringLiteral("casella: ") + c->text() + (c->isChecked() ? QStringLiteral(" sì") : QStringLiteral(" no")) + off;
            return true;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            out << QStringLiteral("pulsante: ") + buttonText(b) + off;
            return true;
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            out << QStringLiteral("scelta: ") + title + QStringLiteral(" = ") + c->currentText() + off;
            return true;
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            out << QStringLiteral("campo: ") + title + QStringLiteral(" = ") + e->text() + off;
            return true;
        }
        if (auto* s = qobject_cast<QSpinBox*>(w)) {
            out << QStringLiteral("campo: ") + title + QStringLiteral(" = ") + QString::number(s->value()) + off;
            return true;
        }
        // A plain container prints nothing and is entered.
        return false;
    });
    return out;
}

namespace {
// The visible widgets of `root` in the order lines() gives them.
std::vector<QWidget*> visibleWidgets(QWidget* root) {
    std::vector<QWidget*> out;
    std::function<void(QWidget*)> add = [&](QWidget* w) {
        if (w->isHidden()) return;
        out.push_back(w);
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (scroll->widget()) add(scroll->widget());
            return;
        }
        if (w->layout()) walk(w->layout(), [&](QWidget* c) {
                add(c);
                return true;
            });
    };
    walk(root->layout(), [&](QWidget* c) {
        add(c);
        return true;
    });
    return out;
}
}  // namespace

// Presses the first visible, enabled button with this text, so with several "Segui questo" rows
// the top one is taken. Check boxes and radio buttons belong to setControl().
bool SyncView::click(const QString& text) {
    for (QWidget* w : visibleWidgets(this)) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || !b->isEnabled()) continue;
        if (buttonText(b) != text) continue;
        b->click();
        // Leaves at once, because the click may have rebuilt rows and the remaining pointers in
        // the list could then refer to deleted widgets.
        return true;
    }
    return false;
}

// Sets the first enabled control that goes by this label, in the way a user would, so the same
// handlers run. False means that no control matched or that the value did not fit it.
bool SyncView::setControl(const QString& label, const QString& value) {
    // Any other text counts as no, so an unknown word unchecks a box.
    const bool yes = value == QStringLiteral("sì") || value == QStringLiteral("si") || value == QStringLiteral("1");
    for (QWidget* w : visibleWidgets(this)) {
        if (!w->isEnabled()) continue;
        const QString title = w->property(kTitle).toString();
        if (auto* c = qobject_cast<QCheckBox*>(w); c && c->text() == label) {
            // click() toggles, so it is used only when the state differs; a box that already
            // agrees still counts as success and sends nothing.
            if (c->isChecked() != yes) c->click();
            return true;
        }
        // The spin box's title changes with the seconds it shows, so "Allarme" serves as a fixed
        // name for it.
        if (title != label && !(qobject_cast<QSpinBox*>(w) && label == QStringLiteral("Allarme"))) continue;
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int i = c->findText(value);
            if (i < 0) return false;
            c->setCurrentIndex(i);
            // Emitted by hand because setCurrentIndex() does not send activated, and the pickers
            // write to the source from that signal.
            emit c->activated(i);
            return true;
        }
        if (auto* s = qobject_cast<QSpinBox*>(w)) {
            bool ok = false;
            const int v = value.toInt(&ok);
            if (!ok) return false;
            s->setValue(v);  // the spin box keeps it within 1–30
            return true;
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Replaces the whole text but does not submit it; that takes pressKey() or a click on
            // the button.
            e->setText(value);
            return true;
        }
        if (label == roleBox_->property(kTitle).toString()) {
            for (auto* b : w->findChildren<QRadioButton*>())
                if (b->text() == value) {
                    // A real click, so the group's idClicked fires and the role goes to the
                    // source; setChecked() would move the mark alone.
                    b->click();
                    return true;
                }
            return false;
        }
    }
    return false;
}

QLineEdit* SyncView::targetField() const {
    // Prefers the field that has the focus in this view, and otherwise takes the first visible,
    // enabled one. The cast below is needed because visibleWidgets() takes a non-const pointer,
    // though it only reads.
    if (auto* e = qobject_cast<QLineEdit*>(focusWidget()); e && isAncestorOf(e) && !e->isHidden()) return e;
    for (QWidget* w : visibleWidgets(const_cast<SyncView*>(this)))
        if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isEnabled()) return e;
    return nullptr;
}

bool SyncView::typeText(const QString& text) {
    QLineEdit* e = targetField();
    if (!e) return false;
    e->setFocus();
    // Inserts at the cursor and replaces any selection, as typing does, so repeated calls add up:
    // "12" and then "34" in an empty field give "1234".
    e->insert(text);
    return true;
}

// Accepts the Return key alone, under either name. In the PIN field it fires returnPressed, which
// submits the PIN; true means the key was delivered, not that the PIN was accepted.
bool SyncView::pressKey(const QString& key) {
    if (key != QStringLiteral("Return") && key != QStringLiteral("Enter")) return false;
    QLineEdit* e = targetField();
    if (!e) return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    // sendEvent() delivers before it returns and does not take ownership, so events on the stack
    // are fine here; postEvent() would need them on the heap.
    QCoreApplication::sendEvent(e, &press);
    QCoreApplication::sendEvent(e, &release);
    return true;
}

}  // namespace zevor::sync
