/*
 * Shows the controller's schedule as a scrolling form and writes the user's changes back to it.
 * The constructor builds the fixed sections once; refresh() then fills them from the current
 * schedule, and is run again by signals of the controller and the runner and by a timer. An edit
 * takes a fresh copy of the schedule, changes it and hands it to writeSchedule(), so the widgets
 * hold no state of their own. The entry rows are made anew only when the list of entry ids differs
 * from the one they were built for. Signals that would also fire on a programmatic change are
 * blocked while refresh() sets values, or filling the form would write the schedule again.
 */
#include "automation/views/ScheduleView.h"

#include "automation/ScheduleEditing.h"
#include "automation/ScheduleRunner.h"
#include "control/ShowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    // A palette role instead of a fixed colour lets the text follow the application's palette.
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// A grouped form's rows stand further apart than a dense form's.
constexpr int kRowSpacing = 15;

QGroupBox* section(const QString& title, QVBoxLayout* into, QWidget* parent) {
    // Sections appear in the order of the calls, since each is added at the layout's end.
    auto* g = new QGroupBox(title, parent);
    into->addWidget(g);
    return g;
}

QFormLayout* rowsOf(QGroupBox* g) {
    auto* f = new QFormLayout(g);
    f->setVerticalSpacing(kRowSpacing);
    return f;
}

// Edits one entry of the current schedule, by id.
template <class F>
void editEntry(ShowController& c, const QUuid& id, F&& change) {
    // The change goes to a copy and the whole schedule is written back. When the id is gone no
    // entry changes, but the write still happens.
    ShowSchedule s = c.schedule();
    for (auto& e : s.entries)
        if (e.id == id) change(e);
    writeSchedule(c, s);
}

template <class F>
void editSchedule(ShowController& c, F&& change) {
    // Read at the moment of the edit, not when the handler was connected, so changes made
    // elsewhere in between are kept.
    ShowSchedule s = c.schedule();
    change(s);
    writeSchedule(c, s);
}

}  // namespace

// The controller is held by reference and must outlive the view. The runner may be null: the form
// still edits the schedule, but the next and last events stay empty and the start-up options have
// no effect.
ScheduleView::ScheduleView(ShowController& controller, ScheduleRunner* runner, QWidget* parent)
    : QWidget(parent), controller_(controller), runner_(runner) {
    setWindowTitle(QStringLiteral("Programmazione"));
    setMinimumSize(680, 560);
    // The form scrolls when its sections are taller than the window, as at its smallest.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the scroll area's width, so with the horizontal bar off its content wraps
    // instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    scroll->setWidget(form);
    frame->addWidget(scroll);
    auto* outer = new QVBoxLayout(form);
    // The scroll bar, when there is one, stands in the right margin, so the sections keep their width.
    constexpr int kMargin = 9;
    outer->setContentsMargins(kMargin, 4, kMargin, kMargin);
    // A maximum above 0 means the form is taller than the visible area. The right margin then goes
    // from 9 to 0 to make room for the bar.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [outer](int, int max) {
        outer->setContentsMargins(kMargin, 4, max > 0 ? 0 : kMargin, kMargin);
    });

    // 1: the switch and the two texts
    auto* s1 = section(QString(), outer, this);
    auto* f1 = rowsOf(s1);
    enabled_ = new QCheckBox(QStringLiteral("Programmazione attiva"), s1);
    enabled_->setObjectName(QStringLiteral("scheduleEnabled"));
    f1->addRow(enabled_);
    next_ = new QLabel(s1);
    next_->setObjectName(QStringLiteral("nextEvent"));
    f1->addRow(QStringLiteral("Prossimo orario"), next_);
    lastTitle_ = new QLabel(QStringLiteral("Ultimo eseguito"), s1);
    last_ = new QLabel(s1);
    last_->setObjectName(QStringLiteral("lastEvent"));
    f1->addRow(lastTitle_, last_);
    f1->addRow(note(QStringLiteral("Spenta, niente parte da solo. Funziona con KIVO Zevor aperto: mentre è aperto il "
                                   "computer non va in stop da solo, ma non deve essere spento. Le impostazioni si "
                                   "salvano nello show."),
                    s1));
    // toggled also fires when code calls setChecked(), so refresh() must block this box before
    // setting it.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { editSchedule(controller_, [on](ShowSchedule& s) { s.enabled = on; }); });

    // 2: the entries
    auto* s2 = section(QStringLiteral("Orari"), outer, this);
    auto* v2 = new QVBoxLayout(s2);
    v2->setSpacing(kRowSpacing);
    empty_ = new QLabel(QStringLiteral("Nessun orario. Esempio: alle 9:00 accendi l'uscita e manda in onda il loop, alle "
                                       "19:00 fade to black."),
                        s2);
    empty_->setObjectName(QStringLiteral("emptyText"));
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    v2->addWidget(empty_);
    // Holds nothing but entry rows. refresh() relies on this when it matches the item at index i
    // with the entry at index i.
    rows_ = new QVBoxLayout;
    v2->addLayout(rows_);
    auto* add = new QPushButton(QStringLiteral("+  Aggiungi orario"), s2);
    add->setObjectName(QStringLiteral("addEntry"));
    v2->addWidget(add, 0, Qt::AlignLeft);
    // Only the schedule is changed here. The row appears when refresh() finds an id it has no row
    // for.
    connect(add, &QPushButton::clicked, this,
            [this] { editSchedule(controller_, [](ShowSchedule& s) { s.entries.push_back(newScheduleEntry()); }); });

    // 3: when the show opens
    auto* s3 = section(QStringLiteral("All'apertura dello show"), outer, this);
    auto* f3 = rowsOf(s3);
    openOutput_ = new QCheckBox(QStringLiteral("Accendi l'uscita (proiettori)"), s3);
    openOutput_->setObjectName(QStringLiteral("openOutput"));
    f3->addRow(openOutput_);
    openCue_ = new QComboBox(s3);
    openCue_->setObjectName(QStringLiteral("openCue"));
    f3->addRow(QStringLiteral("Manda in onda"), openCue_);
    f3->addRow(note(QStringLiteral("Insieme a «Riapri l'ultimo show» qui sotto, all'accensione del computer lo show "
                                   "riparte da solo."),
                    s3));
    connect(openOutput_, &QCheckBox::toggled, this,
            [this](bool on) { editSchedule(controller_, [on](ShowSchedule& s) { s.openOutput = on; }); });
    // activated fires for the user's choice alone, not when refresh() sets the index. The "Niente"
    // entry carries a null id, which is stored as no cue.
    connect(openCue_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const auto id = openCue_->itemData(i).value<QUuid>();
        editSchedule(controller_, [&](ShowSchedule& s) { s.openCueID = id.isNull() ? std::nullopt : std::optional(id); });
    });

    // 4: idle loop
    auto* s4 = section(QStringLiteral("Inattività"), outer, this);
    auto* f4 = rowsOf(s4);
    idleEnabled_ = new QCheckBox(QStringLiteral("Se non c'è niente in onda"), s4);
    idleEnabled_->setObjectName(QStringLiteral("idleEnabled"));
    f4->addRow(idleEnabled_);
    auto* delay = new QWidget(s4);
    auto* hd = new QHBoxLayout(delay);
    hd->setContentsMargins(0, 0, 0, 0);
    idleText_ = new QLabel(delay);
    idleText_->setObjectName(QStringLiteral("idleText"));
    idleMinutes_ = new QDoubleSpinBox(delay);
    idleMinutes_->setObjectName(QStringLiteral("idleMinutes"));
    idleMinutes_->setRange(kIdleMinutesLowest, kIdleMinutesHighest);
    idleMinutes_->setSingleStep(kIdleMinutesStep);
    idleMinutes_->setDecimals(1);
    idleMinutes_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    hd->addWidget(idleText_, 1);
    hd->addWidget(idleMinutes_);
    f4->addRow(QStringLiteral("Dopo"), delay);
    idleCue_ = new QComboBox(s4);
    idleCue_->setObjectName(QStringLiteral("idleCue"));
    f4->addRow(QStringLiteral("Manda in onda"), idleCue_);
    f4->addRow(note(QStringLiteral("Utile per un loop di attesa: quando tutto è fermo da un po' riparte da solo. Non "
                                   "scatta in modalità Prepara."),
                    s4));
    connect(idleEnabled_, &QCheckBox::toggled, this,
            [this](bool on) { editSchedule(controller_, [on](ShowSchedule& s) { s.idleEnabled = on; }); });
    // Fires at each step and while a number is being typed, so a single edit can write the
    // schedule several times.
    connect(idleMinutes_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { editSchedule(controller_, [v](ShowSchedule& s) { s.idleMinutes = v; }); });
    // As with the opening cue, a null id from the first entry clears the stored choice.
    connect(idleCue_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const auto id = idleCue_->itemData(i).value<QUuid>();
        editSchedule(controller_, [&](ShowSchedule& s) { s.idleCueID = id.isNull() ? std::nullopt : std::optional(id); });
    });

    // 5: the application's start-up options
    auto* s5 = section(QStringLiteral("Avvio del computer (vale per tutti gli show)"), outer, this);
    auto* f5 = rowsOf(s5);
    login_ = new QCheckBox(QStringLiteral("Apri KIVO Zevor all'accesso"), s5);
    login_->setObjectName(QStringLiteral("launchAtLogin"));
    f5->addRow(login_);
    loginError_ = new QLabel(s5);
    loginError_->setObjectName(QStringLiteral("loginError"));
    loginError_->setWordWrap(true);
    loginError_->setStyleSheet(QStringLiteral("color: #e08a00;"));
    f5->addRow(loginError_);
    reopen_ = new QCheckBox(QStringLiteral("Riapri l'ultimo show all'avvio"), s5);
    reopen_->setObjectName(QStringLiteral("reopenLastShow"));
    f5->addRow(reopen_);
    connect(login_, &QCheckBox::toggled, this, [this](bool on) {
        // The click has already changed the box, whatever the runner makes of the request. Reading
        // the runner's state again puts the box right even when no signal follows.
        if (runner_) runner_->setLaunchAtLogin(on);
        refresh();  // springs back when refused
    });
    connect(reopen_, &QCheckBox::toggled, this, [this](bool on) {
        if (runner_) runner_->setReopenLastShow(on);
    });
    outer->addStretch(1);

    connect(&controller_, &ShowController::scheduleChanged, this, &ScheduleView::refresh);
    // The pickers list cues by their text, so a change to the cue list must fill them again.
    connect(&controller_, &ShowController::cuesChanged, this, &ScheduleView::refresh);
    if (runner_) {
        connect(runner_, &ScheduleRunner::lastEventChanged, this, &ScheduleView::refresh);
        connect(runner_, &ScheduleRunner::launchAtLoginChanged, this, &ScheduleView::refresh);
        connect(runner_, &ScheduleRunner::loginErrorChanged, this, &ScheduleView::refresh);
        connect(runner_, &ScheduleRunner::reopenLastShowChanged, this, &ScheduleView::refresh);
    }
    // No signal tells that time has passed, so the line with the next event is read again every 30
    // s.
    timer_ = new QTimer(this);
    timer_->setInterval(30'000);
    connect(timer_, &QTimer::timeout, this, &ScheduleView::refresh);
    timer_->start();
    // Comes last because refresh() touches all the widgets and the row layout made above.
    refresh();
}

void ScheduleView::fillCuePicker(QComboBox* box, const std::optional<QUuid>& selection, const QString& noneLabel) {
    // Clearing and filling a combo box changes its current index several times. The block keeps
    // this from reaching any listener.
    QSignalBlocker block(box);
    box->clear();
    int current = 0;
    for (const auto& choice : cueChoices(controller_.cues(), selection, noneLabel)) {
        // The count before the entry is added is the index it will get. Without a match the index
        // stays 0, the first choice.
        if (choice.id && selection && *choice.id == *selection) current = box->count();
        box->addItem(choice.text, choice.id ? QVariant::fromValue(*choice.id) : QVariant::fromValue(QUuid()));
    }
    box->setCurrentIndex(current);
}

// Throws away all rows and makes one per entry, with no values in them. refresh() calls this and
// fills the rows straight afterwards; called alone it would leave them blank.
void ScheduleView::rebuildRows() {
    // takeAt() hands over the layout item only. The widget is still a child of the view and has to
    // be removed separately.
    while (auto* item = rows_->takeAt(0)) {
        if (auto* w = item->widget()) {
            // The rebuild can start inside a click on the row's own button, so the row is only
            // hidden now and deleted once control is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Records which entries the rows stand for, in order. refresh() compares this list to decide
    // on the next rebuild.
    rowIDs_.clear();
    for (const auto& e : controller_.schedule().entries) {
        // The handlers capture the id by value. An index or a reference would point to the wrong
        // entry, or to none, after another one is deleted.
        const QUuid id = e.id;
        rowIDs_.push_back(id);
        auto* row = new QWidget(this);
        // Names repeat from row to row, so a lookup has to start at the row itself, as refresh()
        // does.
        row->setObjectName(QStringLiteral("scheduleRow"));
        row->setProperty("entryID", id);
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 2, 0, 2);
        v->setSpacing(6);
        auto* line1 = new QHBoxLayout;
        line1->setSpacing(10);
        auto* on = new QCheckBox(row);
        on->setObjectName(QStringLiteral("entryEnabled"));
        line1->addWidget(on);
        auto* time = new QTimeEdit(row);
        time->setObjectName(QStringLiteral("entryTime"));
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        time->setFixedWidth(80);
        line1->addWidget(time);
        auto* days = new QHBoxLayout;
        days->setSpacing(3);
        for (const auto& b : kWeekdayButtons) {
            auto* day = new QToolButton(row);
            day->setObjectName(QStringLiteral("day%1").arg(b.weekday));
            day->setText(QString::fromUtf8(b.letter));
            day->setToolTip(QString::fromUtf8(b.name));
            day->setCheckable(true);
            day->setFixedSize(24, 20);
            const int weekday = b.weekday;
            // clicked, unlike toggled, does not fire on setChecked(), so refresh() can set the
            // days without blocking them.
            connect(day, &QToolButton::clicked, this, [this, id, weekday] {
                editEntry(controller_, id, [&](ScheduleEntry& x) { x.weekdays = toggledWeekdays(x.weekdays, weekday); });
                refresh();  // a refused switch-off shows the day on again
            });
            days->addWidget(day);
        }
        line1->addLayout(days);
        auto* every = new QLabel(row);
        every->setObjectName(QStringLiteral("everyDay"));
        every->setForegroundRole(QPalette::PlaceholderText);
        line1->addWidget(every);
        line1->addStretch(1);
        auto* del = new QToolButton(row);
        del->setObjectName(QStringLiteral("deleteEntry"));
        const QIcon trash = style()->standardIcon(QStyle::SP_TrashIcon);
        // A style without a trash icon gets a cross as text, so the button is never blank.
        if (trash.isNull()) del->setText(QStringLiteral("×"));
        else del->setIcon(trash);
        del->setToolTip(QStringLiteral("Elimina orario"));
        del->setAutoRaise(true);
        line1->addWidget(del);
        v->addLayout(line1);
        auto* line2 = new QHBoxLayout;
        line2->addWidget(new QLabel(QStringLiteral("Azione"), row));
        auto* action = new QComboBox(row);
        action->setObjectName(QStringLiteral("entryAction"));
        // The action's number is kept as item data. Reading and finding go through it, so the
        // order of the list is free to differ from the enumeration's.
        for (auto a : kAllScheduleActions) action->addItem(scheduleActionLabel(a), int(a));
        action->setFixedWidth(230);
        line2->addWidget(action);
        auto* cue = new QComboBox(row);
        cue->setObjectName(QStringLiteral("entryCue"));
        line2->addWidget(cue, 1);
        v->addLayout(line2);
        rows_->addWidget(row);
        // A child added to a visible parent stays hidden until it is shown.
        row->show();  // added to a window already shown

        connect(on, &QCheckBox::toggled, this, [this, id](bool b) { editEntry(controller_, id, [b](ScheduleEntry& x) { x.enabled = b; }); });
        // Fires on setTime() as well, which is why refresh() blocks it. An invalid time is stored
        // as 00:00.
        connect(time, &QTimeEdit::timeChanged, this, [this, id](const QTime& t) {
            editEntry(controller_, id, [&](ScheduleEntry& x) {
                x.hour = t.isValid() ? t.hour() : 0;
                x.minute = t.isValid() ? t.minute() : 0;
            });
        });
        connect(action, qOverload<int>(&QComboBox::activated), this, [this, id, action](int i) {
            const auto a = ScheduleAction(action->itemData(i).toInt());
            // Only the action changes. The entry's cue id is left alone here, so going back to an
            // action that takes a cue finds the earlier choice.
            editEntry(controller_, id, [a](ScheduleEntry& x) { x.action = a; });
        });
        connect(cue, qOverload<int>(&QComboBox::activated), this, [this, id, cue](int i) {
            const auto c = cue->itemData(i).value<QUuid>();
            editEntry(controller_, id, [&](ScheduleEntry& x) { x.cueID = c.isNull() ? std::nullopt : std::optional(c); });
        });
        connect(del, &QToolButton::clicked, this, [this, id] {
            // The row itself is not touched here: it disappears when refresh() sees that the ids
            // differ.
            editSchedule(controller_, [&](ShowSchedule& s) {
                std::erase_if(s.entries, [&](const ScheduleEntry& x) { return x.id == id; });
            });
        });
    }
}

void ScheduleView::refresh() {
    // One copy serves the whole pass, so the widgets filled directly from it agree with each
    // other.
    const ShowSchedule s = controller_.schedule();
    {
        // The small scopes end each block right after its value is set, so the user's next click
        // is heard again.
        QSignalBlocker b(enabled_);
        enabled_->setChecked(s.enabled);
    }
    const auto summary = runner_ ? runner_->nextSummary(s) : std::nullopt;
    // Without a summary, "nessuno" means the schedule is on but has nothing to come, and a dash
    // means it is off.
    next_->setText(summary ? *summary : s.enabled ? QStringLiteral("nessuno") : QStringLiteral("—"));
    const auto last = runner_ ? runner_->lastEvent() : std::nullopt;
    lastTitle_->setVisible(last.has_value());
    last_->setVisible(last.has_value());
    last_->setText(last.value_or(QString()));

    // Ids are compared in order, so adding, deleting and moving entries all lead to a rebuild.
    // Going from A, B to A, B, C remakes all three rows. A changed time or day leaves the ids
    // alike, and the existing widgets, with the keyboard focus, stay in place.
    std::vector<QUuid> ids;
    for (const auto& e : s.entries) ids.push_back(e.id);
    if (ids != rowIDs_) rebuildRows();
    empty_->setVisible(s.entries.empty());
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* row = rows_->itemAt(i)->widget();
        // rebuildRows() reads the schedule from the controller again, so the index is checked
        // against this copy before it is used.
        if (!row || size_t(i) >= s.entries.size()) continue;
        const ScheduleEntry& e = s.entries[size_t(i)];
        auto* on = row->findChild<QCheckBox*>(QStringLiteral("entryEnabled"));
        QSignalBlocker b1(on);
        on->setChecked(e.enabled);
        auto* time = row->findChild<QTimeEdit*>(QStringLiteral("entryTime"));
        QSignalBlocker b2(time);
        // A stored time that is not valid, such as hour 25, shows the current time. With the
        // signals blocked, that substitute is not written to the entry.
        time->setTime(QTime(e.hour, e.minute).isValid() ? QTime(e.hour, e.minute) : QTime::currentTime());
        // The buttons are matched by the weekday in their name, not by position.
        for (const auto& d : kWeekdayButtons)
            row->findChild<QToolButton*>(QStringLiteral("day%1").arg(d.weekday))->setChecked(dayIsOn(e.weekdays, d.weekday));
        // An empty set of weekdays stands for every day, which no single lit button would show, so
        // it is spelled out.
        row->findChild<QLabel*>(QStringLiteral("everyDay"))->setText(e.weekdays.empty() ? QStringLiteral("tutti i giorni") : QString());
        auto* action = row->findChild<QComboBox*>(QStringLiteral("entryAction"));
        QSignalBlocker b3(action);
        // The index is found through the stored number; an action missing from the list gives -1
        // and leaves the box without a selection.
        action->setCurrentIndex(action->findData(int(e.action)));
        auto* cue = row->findChild<QComboBox*>(QStringLiteral("entryCue"));
        fillCuePicker(cue, e.cueID, QStringLiteral("Scegli un cue"));
        // Hidden, not removed: the picker is filled in either case and is ready when the action
        // changes to one that takes a cue.
        cue->setVisible(actionTakesCue(e.action));
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        // The effect is made once per row and reused by later passes. The row owns it, so it goes
        // when the row is deleted.
        if (!dim) {
            dim = new QGraphicsOpacityEffect(row);
            row->setGraphicsEffect(dim);
        }
        // A switched-off entry is dimmed to half but stays editable.
        dim->setOpacity(e.enabled ? 1.0 : 0.5);
    }

    {
        QSignalBlocker b(openOutput_);
        openOutput_->setChecked(s.openOutput);
    }
    fillCuePicker(openCue_, s.openCueID, QStringLiteral("Niente"));
    {
        QSignalBlocker b(idleEnabled_);
        idleEnabled_->setChecked(s.idleEnabled);
    }
    {
        QSignalBlocker b(idleMinutes_);
        // A stored value below the stepper's range keeps its own text.
        idleMinutes_->setValue(s.idleMinutes);
    }
    // Takes the stored value, not the one in the box, so the two can differ when it lies outside
    // the range.
    idleText_->setText(idleMinutesText(s.idleMinutes));
    // The delay and the cue can be edited only while the idle rule is on; their stored values are
    // shown either way.
    idleMinutes_->setEnabled(s.idleEnabled);
    fillCuePicker(idleCue_, s.idleCueID, QStringLiteral("Scegli un cue"));
    idleCue_->setEnabled(s.idleEnabled);

    {
        QSignalBlocker b(login_);
        // Without a runner there is nothing to ask, and the box shows off.
        login_->setChecked(runner_ && runner_->launchAtLogin());
    }
    const auto error = runner_ ? runner_->loginError() : std::nullopt;
    // Hidden when there is no error, so an old message does not remain after a later success.
    loginError_->setVisible(error.has_value());
    loginError_->setText(error.value_or(QString()));
    {
        QSignalBlocker b(reopen_);
        reopen_->setChecked(runner_ && runner_->reopenLastShow());
    }
}

}  // namespace zevor
