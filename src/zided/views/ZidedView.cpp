/*
 * Shows the pane where the operator switches the tablet service on, reads the pairing PIN and
 * gives each paired tablet a role. State comes in one way: the source's changed signal runs
 * refresh(), which takes a snapshot and updates the widgets that differ from it. Actions go back
 * to the source as setEnabled, setRole or forget, and the widgets follow its next state. Methods
 * that act for a caller go through the same widgets as the operator's clicks and refuse a control
 * that is hidden or disabled.
 */
#include "zided/views/ZidedView.h"

#include "shell/PairingWhileShown.h"

#include "mapping/views/SectionBox.h"
#include "platform/Alerts.h"
#include "programming/toolkit/Icons.h"
#include "shell/ScanPairingPIN.h"
#include "shell/Theme.h"
#include "zided/views/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor::zided {

namespace t = paneTexts;

namespace {

constexpr int kSymbol = 20;
constexpr int kPickerWidth = 240;
// Never drawn as text: the picker puts a separator in its place, though entryTexts() still lists
// it.
const QString kDivider = QStringLiteral("---");

// The secondary colour is the captions' own.
QColor secondaryColour() {
    // Read once from a throwaway label and then kept, so later palette changes do not reach it.
    // Creating a widget needs the application object, so the first call must come after that
    // exists.
    static const QColor colour = [] {
        std::unique_ptr<QLabel> probe(captionLabel(QString()));
        return probe->palette().color(QPalette::WindowText);
    }();
    return colour;
}

void setColour(QLabel* l, const QColor& c) {
    // Only the text colour is replaced; the rest of the label's palette is kept.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

// Caption size in the normal text colour.
QLabel* plainCaption(const QString& text = {}) {
    QLabel* l = captionLabel(text);
    l->setWordWrap(true);
    setColour(l, QApplication::palette().color(QPalette::WindowText));
    return l;
}

QPixmap dot(const QColor& c) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
    // At a ratio of 2 the pixmap holds 16 by 16 pixels, and setting the ratio on it lets the
    // painter below keep working in 8 by 8 units.
    QPixmap pm(QSize(8, 8) * ratio);
    pm.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so the corners around the circle must be cleared first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    return pm;
}

void setShown(QWidget* w, bool on) {
    // isHidden() reads the widget's own flag, whereas isVisible() would also be false whenever the
    // pane itself is off screen. The two values being equal means the widget is in the wrong
    // state.
    if (w->isHidden() == on) w->setVisible(on);
}

void setTextIfChanged(QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
}

bool staleBoard(const ZidedRole& role, const std::vector<ZidedBoardCue>& cues) {
    if (role.kind != ZidedRole::Kind::board) return false;
    // A board role without a cue stands for no board of the show either.
    if (!role.cueID) return true;
    // With no cues at all this is true, so a board role is then stale.
    return std::none_of(cues.begin(), cues.end(), [&](const ZidedBoardCue& c) { return c.id == *role.cueID; });
}

// A tablet's name on one line, cut with "…" when the row is too narrow: the name comes from
// the tablet and may be of any length. text() keeps the whole.
class ElidedName final : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel would ask for the width of the whole text and keep the row from shrinking; 40 lets
    // the layout squeeze it and the painting cut it.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        // Cut afresh at each paint, so the text follows the width when the row is resized.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

}  // namespace

// Builds the picker's list in a fixed order: waiting, show commands, then a divider and the boards
// if there are any, and last the stale board if the current role is one. Two cues give indices 3
// and 4 to the boards and 5 to a stale entry; with no cues a stale entry sits at 2, without a
// divider.
std::vector<RoleEntry> roleEntries(const ZidedRole& current, const std::vector<ZidedBoardCue>& boardCues) {
    std::vector<RoleEntry> out = {{t::waiting, ZidedRole::waiting()}, {t::showCommands, ZidedRole::show()}};
    if (!boardCues.empty()) {
        out.push_back({kDivider, std::nullopt});
        for (const ZidedBoardCue& c : boardCues) out.push_back({t::board(c.number, c.name), ZidedRole::board(c.id)});
    }
    // The entry carries the current role itself, so currentIndex() matches it and choosing it
    // again sends the same role.
    if (staleBoard(current, boardCues)) out.push_back({t::staleBoard, current});
    return out;
}

// ---- one paired tablet ----------------------------------------------------------------------

class ZidedView::DeviceRow final : public QWidget {
public:
    // Only builds the widgets and keeps the id. The texts, current_ and entries_ stay empty until
    // apply() is called with force, which refresh() does right after construction.
    DeviceRow(ZidedView& view, const ZidedServer::Device& d) : view_(view), id_(d.id) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        icon_ = new QLabel;
        icon_->setFixedSize(kSymbol, kSymbol);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        auto* lines = new QWidget;
        auto* column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        name_ = new ElidedName;
        status_ = captionLabel(QString());
        column->addWidget(name_);
        column->addWidget(status_);
        // The flexible space between the texts and the picker is the texts' own.
        row->addWidget(lines, 1, Qt::AlignVCenter);
        picker_ = new QComboBox;
        picker_->setFixedWidth(kPickerWidth);
        picker_->setAccessibleName(t::pickerLabel);
        row->addWidget(picker_, 0, Qt::AlignVCenter);
        forget_ = new QToolButton;
        forget_->setAutoRaise(true);
        forget_->setIcon(Icons::icon(QStringLiteral("xmark.circle"), secondaryColour(), 16));
        forget_->setToolTip(t::forgetHelp);
        forget_->setAccessibleName(t::forgetHelp);
        row->addWidget(forget_, 0, Qt::AlignVCenter);

        // activated comes from the operator's choice and not from setCurrentIndex(), so apply()
        // can move the selection without sending a role back to the source.
        QObject::connect(picker_, &QComboBox::activated, this, [this](int index) { picked(index); });
        QObject::connect(forget_, &QToolButton::clicked, this, [this] { view_.pressForget(id_); });
    }

    const QString& id() const { return id_; }
    const ZidedServer::Device& device() const { return current_; }
    QComboBox* picker() const { return picker_; }
    QToolButton* forgetButton() const { return forget_; }

    // Brings the row in line with the device and does nothing when neither it nor the list of
    // entries has changed. The entries are part of the test because a board added to the show
    // alters the picker even if the device is the same.
    void apply(const ZidedServer::Device& d, const std::vector<ZidedBoardCue>& cues, bool force = false) {
        auto entries = roleEntries(d.role, cues);
        const bool same = d.name == current_.name && d.connected == current_.connected && d.role == current_.role;
        if (!force && same && entries == entries_) return;
        current_ = d;
        const QColor colour = d.connected ? Theme::program : secondaryColour();
        icon_->setPixmap(Icons::pixmap(QStringLiteral("ipad.landscape"), colour, kSymbol));
        setTextIfChanged(name_, d.name);
        name_->setToolTip(d.name);
        setTextIfChanged(status_, d.connected ? t::connected : t::notConnected);
        setColour(status_, colour);
        // Clearing and refilling would emit index changes for states that exist only halfway;
        // signals stay blocked until the method returns.
        const QSignalBlocker block(picker_);
        if (force || entries != entries_) {
            entries_ = std::move(entries);
            picker_->clear();
            // A separator takes up an index of its own, which keeps picker index and entries_
            // index equal. currentIndex(), choose() and picked() rely on that.
            for (const RoleEntry& e : entries_) {
                if (e.role) picker_->addItem(e.text);
                else picker_->insertSeparator(picker_->count());
            }
        }
        picker_->setCurrentIndex(currentIndex());
    }

    int currentIndex() const {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].role && *entries_[i].role == current_.role) return int(i);
        // Passed to the picker, -1 means no selection and an empty current text.
        return -1;
    }

    QStringList entryTexts() const {
        QStringList out;
        for (const RoleEntry& e : entries_) out << e.text;
        return out;
    }
    QString name() const { return name_->text(); }
    QString status() const { return status_->text(); }
    // Derived from the role last applied, not from what the picker shows at the moment.
    QString roleText() const {
        const int i = currentIndex();
        return i < 0 ? QString() : entries_[size_t(i)].text;
    }

    // An entry of the picker, as chosen there; false for the divider or an unknown text.
    bool choose(const QString& text) {
        // isVisibleTo() asks whether the picker would show if the pane did, so this also works
        // while the pane is off screen.
        if (!picker_->isEnabled() || !picker_->isVisibleTo(&view_)) return false;
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].role && entries_[i].text == text) {
                // Selecting in code does not emit activated, so picked() is called directly to
                // reach the source.
                picker_->setCurrentIndex(int(i));
                picked(int(i));
                return true;
            }
        return false;
    }

private:
    void picked(int index) {
        if (index < 0 || size_t(index) >= entries_.size() || !entries_[size_t(index)].role) return;
        // Copied, not referenced: setRole() can lead to changed and refresh(), and apply() may
        // then replace entries_ while the call is still running.
        const ZidedRole role = *entries_[size_t(index)].role;
        view_.source_.setRole(id_, role);
    }

    ZidedView& view_;
    QString id_;
    ZidedServer::Device current_;
    std::vector<RoleEntry> entries_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* status_;
    QComboBox* picker_;
    QToolButton* forget_;
};

// ---- the pane -------------------------------------------------------------------------------

ZidedView::ZidedView(ZidedViewSource& source, AlertService* alerts, QWidget* parent)
    : QWidget(parent), source_(source), alerts_(alerts) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    content_ = new QWidget;
    scroll->setWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(18);

    // Section 1: the service.
    auto* service = new SectionBox(QString());
    service->setObjectName(QStringLiteral("service"));  // named for the tutorial's highlights
    auto* body = service->body();
    auto* toggle = new QWidget;
    auto* toggleColumn = new QVBoxLayout(toggle);
    toggleColumn->setContentsMargins(0, 0, 0, 0);
    toggleColumn->setSpacing(2);
    enable_ = new QCheckBox(t::enable);
    enableCaption_ = captionLabel(t::enableCaption);
    enableCaption_->setWordWrap(true);
    toggleColumn->addWidget(enable_);
    toggleColumn->addWidget(enableCaption_);
    body->addWidget(toggle);
    status_ = new QWidget;
    auto* statusRow = new QHBoxLayout(status_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    dot_ = new QLabel;
    dot_->setFixedSize(8, 8);
    statusText_ = captionLabel(QString());
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    statusRow->addWidget(statusText_, 1, Qt::AlignVCenter);
    body->addWidget(status_);
    problem_ = warningLabel(QString());
    body->addWidget(problem_);
    localNetwork_ = plainCaption();
    body->addWidget(localNetwork_);
    column->addWidget(service);

    // Section 2: the PIN while a tablet asks to pair.
    pairingBox_ = new SectionBox(QString());
    pairingBox_->setObjectName(QStringLiteral("pairing"));
    pairing_ = new ScanPairingPIN;
    QFont callout = pairing_->ask()->font();
    // Five percent smaller than the label's own font: 12 points become 11.4.
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    pairing_->ask()->setFont(callout);
    pairingBox_->body()->addWidget(pairing_);
    column->addWidget(pairingBox_);

    // Section 3: the paired tablets.
    devicesBox_ = new SectionBox(t::devicesHeader);
    devicesBox_->setObjectName(QStringLiteral("devices"));
    devicesBox_->setFooter(t::devicesFooter);
    noDevices_ = new QLabel(t::noDevices);
    setColour(noDevices_, secondaryColour());
    devicesBox_->body()->addWidget(noDevices_);
    // The rows have a layout of their own, so refresh() can replace them without touching the
    // label for the empty list.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(4);
    devicesBox_->body()->addLayout(rowsLayout_);
    column->addWidget(devicesBox_);
    column->addStretch(1);

    // clicked, not toggled: setChecked() in refresh() then does not echo the state back to the
    // source. The source is held by reference and must outlive the pane.
    connect(enable_, &QCheckBox::clicked, this, [this](bool on) { source_.setEnabled(on); });
    connect(&source_, &ZidedViewSource::changed, this, &ZidedView::refresh);
    // Must follow the building of the sections, because it writes to their widgets without
    // checking the pointers.
    refresh();
    pairingWhileShown_ =
        std::make_unique<PairingWhileShown>(this, [this](bool open) { source_.setPairingWindowOpen(open); });
}

ZidedView::~ZidedView() {
    *alive_ = false;
}

// Runs once from the constructor and then at each changed signal. Widgets are written only where
// they differ, and the rows are kept as long as the same devices stand in the same order.
void ZidedView::refresh() {
    // One snapshot serves the whole pass, so the sections agree with each other even if the source
    // changes meanwhile.
    const ZidedViewState s = source_.state();
    if (enable_->isChecked() != s.enabled) {
        const QSignalBlocker block(enable_);
        enable_->setChecked(s.enabled);
    }
    setShown(status_, s.enabled);
    if (s.enabled) {
        // dotDrawn_ forces the first drawing, when dotGreen_ does not yet describe any pixmap.
        // After that the dot is redrawn only when listening flips.
        if (!dotDrawn_ || dotGreen_ != s.listening) {
            dot_->setPixmap(dot(s.listening ? Theme::program : Theme::preview));
            dotGreen_ = s.listening;
            dotDrawn_ = true;
        }
        setTextIfChanged(statusText_, s.listening ? t::onNetwork(s.serviceName) : t::opening);
    }
    // A problem or the help left from before still shows once the service is off.
    setShown(problem_, s.problem.has_value());
    if (s.problem) setTextIfChanged(problem_, *s.problem);
    setShown(localNetwork_, s.needsLocalNetwork);
    if (s.needsLocalNetwork) setTextIfChanged(localNetwork_, t::localNetwork(s.port));

    setShown(pairingBox_, s.pairingPIN.has_value());
    // Called without a PIN too, so the widget learns that a request has ended. It comes before the
    // line that sets ask(), which leaves the pane's own wording as the last one written.
    pairing_->showRequest(s.pairingDevice, s.pairingPIN);
    if (s.pairingPIN) setTextIfChanged(pairing_->ask(), t::pairingAsk(s.pairingDevice.value_or(t::unnamedDevice)));

    setShown(noDevices_, s.devices.empty());
    // The size is compared first, which keeps the index into s.devices in range. Order counts:
    // going from a, b to b, a rebuilds the rows, while a new name for a only updates its row.
    bool sameIDs = rows_.size() == s.devices.size();
    for (size_t i = 0; sameIDs && i < rows_.size(); ++i) sameIDs = rows_[i]->id() == s.devices[i].id;
    if (!sameIDs) {
        for (DeviceRow* r : rows_) {
            // Hidden at once but deleted later, because this refresh may have been started by a
            // signal from the very row being removed, whose code has still to return.
            r->hide();
            r->deleteLater();
        }
        rows_.clear();
        for (const auto& d : s.devices) {
            auto* r = new DeviceRow(*this, d);
            // Forced, because the early return in apply() compares with a current_ that has not
            // been filled yet.
            r->apply(d, s.boardCues, true);
            rowsLayout_->addWidget(r);
            r->show();  // at once, not on the layout's queued show
            rows_.push_back(r);
        }
    } else {
        for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->apply(s.devices[i], s.boardCues);
    }
}

ZidedView::DeviceRow* ZidedView::row(const QString& deviceID) const {
    for (DeviceRow* r : rows_)
        if (r->id() == deviceID) return r;
    return nullptr;
}

// Lists what the pane reads from top to bottom, leaving out hidden and empty labels. Visibility is
// taken relative to the pane, so the result does not depend on the pane being on screen.
QStringList ZidedView::texts() const {
    QStringList out;
    auto add = [&](const QLabel* l) {
        if (l->isVisibleTo(this) && !l->text().isEmpty()) out << l->text();
    };
    out << (enable_->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + enable_->text();
    add(enableCaption_);
    add(statusText_);
    add(problem_);
    add(localNetwork_);
    add(pairing_->ask());
    add(pairing_->digits());
    add(pairing_->note());
    out << devicesBox_->header();
    add(noDevices_);
    for (const DeviceRow* r : rows_) {
        out << r->name() << r->status();
        // Empty when the picker has no selection; a blank entry is left out.
        if (!r->picker()->currentText().isEmpty()) out << r->picker()->currentText();
    }
    out << devicesBox_->footer();
    return out;
}

std::optional<QString> ZidedView::pin() const {
    // The digits label being hidden is what counts as no PIN; its text is not examined.
    if (!pairing_->digits()->isVisibleTo(this)) return std::nullopt;
    return pairing_->digits()->text();
}

std::vector<ZidedView::RowView> ZidedView::rows() const {
    std::vector<RowView> out;
    for (const DeviceRow* r : rows_) out.push_back({r->id(), r->name(), r->status(), r->roleText(), r->entryTexts()});
    return out;
}

bool ZidedView::setSwitch(bool on) {
    if (!enable_->isVisibleTo(this) || !enable_->isEnabled()) return false;
    // click() emits clicked, as the operator's press would, so the source hears of it. If the box
    // already stands at the wanted value nothing is sent, and the answer is still true.
    if (enable_->isChecked() != on) enable_->click();
    return true;
}

bool ZidedView::chooseRole(const QString& deviceID, const QString& entry) {
    DeviceRow* r = row(deviceID);
    // False for an unknown device as well as for an entry that cannot be chosen.
    return r && r->choose(entry);
}

// Serves both the row's button and outside callers. True means the question has been scheduled,
// not that the tablet was forgotten. The device is copied into the timer's callback since its row
// may be gone by then, and with the view as context the callback is dropped if the view is
// destroyed first.
bool ZidedView::pressForget(const QString& deviceID) {
    DeviceRow* r = row(deviceID);
    if (!r || !r->forgetButton()->isEnabled() || !r->forgetButton()->isVisibleTo(this)) return false;
    // Asked once the click has returned: the question's own event loop may rebuild the rows.
    QTimer::singleShot(0, this, [this, device = r->device()] { confirmForget(device); });
    return true;
}

void ZidedView::confirmForget(const ZidedServer::Device& device) {
    forgetting_ = device;
    // With nobody to ask, the tablet stays paired.
    if (!alerts_) {
        forgetting_.reset();
        return;
    }
    AlertRequest r;
    r.style = AlertStyle::warning;
    r.title = t::forgetTitle(device.name);
    r.text = t::forgetText;
    // The answer is an index into this list: 0 cancels and 1 forgets. Changing the order means
    // changing the test at the end.
    r.buttons = {t::cancel, t::forget};
    // ask() can run an event loop in which the view is destroyed. The view holds alive_, so the
    // weak pointer expires with it, and the method then returns without touching a member.
    std::weak_ptr<bool> alive = alive_;
    const int answer = alerts_->ask(r);
    if (alive.expired()) return;
    const QString id = forgetting_->id;
    forgetting_.reset();
    // Only the forget button's index acts; with another answer the pairing stays.
    if (answer == 1) source_.forget(id);
}

}  // namespace zevor::zided
