/*
 * Builds the sheet that lists the control monitors and turns each user edit into a call on the
 * controller. The widgets keep no state of their own: a handler changes the controller, and the
 * controller's monitorsChanged and screensChanged signals lead to rebuild(), which throws away the
 * rows and makes new ones from the current data. Old rows are deleted later, so they are marked as
 * dropped and row() skips them. After a rebuild, fitWindow() runs from the event queue and
 * enlarges the enclosing window if the rows need more height.
 */
#include "app/MonitorSheet.h"

#include "shell/Texts.h"
#include "control/ShowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added; a value outside
// the three gives an empty label.
QString contentLabel(ControlMonitor::Content c) {
    switch (c) {
    case ControlMonitor::Content::preview: return texts::preview;
    case ControlMonitor::Content::program: return texts::program;
    case ControlMonitor::Content::multiview: return texts::multiview;
    }
    return {};
}

}  // namespace

MonitorSheet::MonitorSheet(ShowController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("monitorSheet"));
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(texts::monitorsTitle, this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    auto* hint = new QLabel(texts::monitorsHint, this);
    hint->setObjectName(QStringLiteral("monitorsHint"));
    hint->setWordWrap(true);
    v->addWidget(hint);
    // The rows get a layout of their own, so rebuild() can empty it completely without touching
    // the title, the hint or the buttons.
    rows_ = new QVBoxLayout;
    v->addLayout(rows_);
    v->addStretch(1);

    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton(texts::addMonitor, this);
    add_->setObjectName(QStringLiteral("addMonitor"));
    connect(add_, &QPushButton::clicked, this, [this] { c_.addMonitor(); });
    refresh_ = new QPushButton(texts::refreshDisplays, this);
    refresh_->setObjectName(QStringLiteral("refreshDisplays"));
    connect(refresh_, &QPushButton::clicked, this, [this] { c_.refreshScreens(); });
    auto* done = new QPushButton(texts::done, this);
    done->setDefault(true);
    // The handler walks up the parents to the nearest dialog and accepts it. Without a dialog
    // around the sheet, it clears the controller's visibility flag directly.
    connect(done, &QPushButton::clicked, this, [this] {
        // Closing the sheet's dialog writes the flag back.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* d = qobject_cast<QDialog*>(w)) {
                d->accept();
                return;
            }
        c_.setMonitorsSheetVisible(false);
    });
    buttons->addWidget(add_);
    buttons->addWidget(refresh_);
    buttons->addStretch(1);
    buttons->addWidget(done);
    v->addLayout(buttons);

    connect(&c_, &ShowController::monitorsChanged, this, &MonitorSheet::rebuild);
    connect(&c_, &ShowController::screensChanged, this, &MonitorSheet::rebuild);
    // The first fill comes after rows_ has been placed in the layout, because rebuild() adds to
    // it.
    rebuild();
    resize(640, 320);
}

// Returns null for an unknown id. Just after a rebuild, two children can carry the same id, the
// old one awaiting deletion and the new one; the "dropped" property tells them apart.
QWidget* MonitorSheet::row(const QUuid& monitorID) const {
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("monitorRow")))
        if (w->property("monitorId").value<QUuid>() == monitorID && !w->property("dropped").toBool()) return w;
    return nullptr;
}

void MonitorSheet::rebuild() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setProperty("dropped", true);
            w->hide();
            // Deletion waits for the event loop because the signal that led here may come from a
            // control inside this very row.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which must be deleted separately from the widget it
        // held.
        delete item;
    }
    if (c_.monitors().empty()) {
        auto* none = new QLabel(texts::noMonitors, this);
        none->setObjectName(QStringLiteral("noMonitors"));
        rows_->addWidget(none);
        QMetaObject::invokeMethod(this, &MonitorSheet::fitWindow, Qt::QueuedConnection);
        return;
    }
    for (const ControlMonitor& m : c_.monitors()) {
        // The handlers capture this copy of the id, since the reference m may be gone by the time
        // they run.
        const QUuid id = m.id;
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("monitorRow"));
        row->setProperty("monitorId", QVariant::fromValue(id));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);

        auto* on = new QCheckBox(row);
        on->setObjectName(QStringLiteral("enabled"));
        on->setToolTip(texts::monitorOnTip);
        // The state is set before the signal is connected, so filling the row does not write back
        // to the controller.
        on->setChecked(m.enabled);
        connect(on, &QCheckBox::toggled, this, [this, id](bool v) { c_.updateMonitor(id, [v](ControlMonitor& x) { x.enabled = v; }); });
        h->addWidget(on);

        auto* name = new QLineEdit(m.name, row);
        name->setObjectName(QStringLiteral("name"));
        connect(name, &QLineEdit::editingFinished, this, [this, id, name] {
            const QString text = name->text().trimmed();
            // A name of nothing but blanks is not sent to the controller.
            if (text.isEmpty()) return;
            c_.updateMonitor(id, [text](ControlMonitor& x) { x.name = text; });
        });
        h->addWidget(name, 1);

        // Displays, then a window; a display no longer connected stays listed.
        auto* display = new QComboBox(row);
        display->setObjectName(QStringLiteral("display"));
        int chosen = -1;
        for (const ScreenInfo& s : c_.screens()) {
            display->addItem(s.label(), QVariant::fromValue(uint(s.id)));
            if (!m.windowed && m.displayID && *m.displayID == s.id) chosen = display->count() - 1;
        }
        // A remembered display that is missing gets an entry of its own. With screens 1 and 2 and
        // displayID 7, chosen is still -1 here, so the entry for 7 is added at index 2 and
        // selected, and the windowed entry follows at index 3.
        if (!m.windowed && chosen < 0 && m.displayID) {
            display->addItem(texts::notConnectedNamed(m.displayName.value_or(QString::number(*m.displayID))),
                             QVariant::fromValue(uint(*m.displayID)));
            chosen = display->count() - 1;
        }
        // This entry carries no data, and the handler below recognises it by its invalid QVariant.
        display->addItem(texts::windowed);
        // A monitor that is not windowed but has no displayID also ends up on the windowed entry.
        if (m.windowed || chosen < 0) chosen = display->count() - 1;
        display->setCurrentIndex(chosen);
        // activated fires for a user's choice and not for setCurrentIndex(), so selecting the
        // entry above changes nothing in the controller.
        connect(display, &QComboBox::activated, this, [this, id, display](int index) {
            const QVariant v = display->itemData(index);
            if (!v.isValid()) {
                c_.updateMonitor(id, [](ControlMonitor& x) { x.windowed = true; });
                return;
            }
            const uint32_t displayID = v.toUInt();
            c_.updateMonitor(id, [displayID](ControlMonitor& x) {
                x.windowed = false;
                x.displayID = displayID;
            });
        });
        h->addWidget(display, 1);

        auto* content = new QComboBox(row);
        content->setObjectName(QStringLiteral("content"));
        for (ControlMonitor::Content k : ControlMonitor::allContents) {
            content->addItem(contentLabel(k), int(k));
            if (k == m.content) content->setCurrentIndex(content->count() - 1);
        }
        connect(content, &QComboBox::activated, this, [this, id, content](int index) {
            const auto k = ControlMonitor::Content(content->itemData(index).toInt());
            c_.updateMonitor(id, [k](ControlMonitor& x) { x.content = k; });
        });
        h->addWidget(content);

        auto* remove = new QPushButton(texts::remove, row);
        remove->setObjectName(QStringLiteral("remove"));
        connect(remove, &QPushButton::clicked, this, [this, id] { c_.removeMonitor(id); });
        h->addWidget(remove);
        rows_->addWidget(row);
    }
    // After the new rows are shown, which is queued too.
    QMetaObject::invokeMethod(this, &MonitorSheet::fitWindow, Qt::QueuedConnection);
}

void MonitorSheet::fitWindow() {
    // The window's least height ignores that the hint wraps: with more rows
    // it would be squeezed, so the window grows to what its width needs.
    QWidget* w = window();
    // Nothing is done when the sheet is itself the window, or when the window's layout has no
    // height that depends on its width.
    if (w == this || !w->layout() || !w->layout()->hasHeightForWidth()) return;
    // Pending layout changes are applied first, so that the height asked for next counts the new
    // rows.
    w->layout()->activate();
    const int needed = w->layout()->totalHeightForWidth(w->width());
    // The window grows but does not shrink: if 400 is needed, a height of 320 becomes 400 and a
    // height of 500 stays.
    if (needed > w->height()) w->resize(w->width(), needed);
}

}  // namespace zevor
