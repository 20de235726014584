/*
 * Shows the call server's state and passes the operator's choices back to it. Controls call the
 * server directly, and its changed signal leads to refresh(), which rewrites the controls from the
 * server's values. refresh() raises updating_ while it does so, which keeps its own changes to the
 * checkboxes from being sent back. Each slot row gets its state through present() and handles its
 * link by itself: copying it, with a short confirmation, and showing it as a QR popup.
 */
#include "calls/views/CallsView.h"

#include "calls/views/QRCode.h"
#include "calls/views/Texts.h"
#include "platform/Time.h"
#include "shell/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zevor::calls {

namespace {

namespace vt = viewTexts;

const QColor kOrange = QColor::fromRgb(255, 149, 0);
const QColor kSystemGreen = QColor::fromRgb(52, 199, 89);

// The #AARRGGBB form keeps the alpha, which the dimmed text colours depend on.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* dotLabel(int side, QWidget* parent) {
    auto* dot = new QLabel(parent);
    dot->setFixedSize(side, side);
    return dot;
}

void paintDot(QLabel* dot, const QColor& colour) {
    // Half the side makes the square a circle. The label's size is fixed when it is made, so the
    // width is right even before any layout has run.
    const int r = dot->width() / 2;
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;").arg(css(colour)).arg(r));
}

QColor secondary(const QWidget* w, double alpha = 1.0) {
    QColor c = w->palette().color(QPalette::WindowText);
    // The factor scales the basic 60 % opacity: 1.0 gives 0.6, the 0.6 of a free slot's text gives
    // 0.36, and the 0.4 of its dot gives 0.24.
    c.setAlphaF(float(0.6 * alpha));
    return c;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(css(secondary(parent))));
    return l;
}

QLocale portLocale() {
    QLocale locale;
    // A port is shown as 8080, not as 8.080 or 8,080. The field is written and read through this
    // same locale, so the two forms match.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

// ---- CallsView ----

CallsView::CallsView(Services services, QWidget* parent) : QWidget(parent), s_(std::move(services)) {
    // Builds the sections first, then connects them, then loads the inputs and fills everything in
    // with refresh(), which needs all the widgets to exist.
    setObjectName(QStringLiteral("callsView"));
    setMinimumSize(600, 560);
    auto* root = new QVBoxLayout(this);

    // 1: the switch, the status, the address.
    auto* first = new QFrame(this);
    auto* firstLayout = new QVBoxLayout(first);
    auto* switchRow = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* title = new QLabel(vt::switchTitle, first);
    labels->addWidget(title);
    labels->addWidget(caption(vt::switchNote, first));
    switchRow->addLayout(labels, 1);
    enabled_ = new QCheckBox(first);
    enabled_->setObjectName(QStringLiteral("callsEnabled"));
    enabled_->setAccessibleName(vt::switchTitle);
    switchRow->addWidget(enabled_, 0, Qt::AlignVCenter);
    firstLayout->addLayout(switchRow);

    statusRow_ = new QWidget(first);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    statusDot_ = dotLabel(8, statusRow_);
    status_ = new QLabel(statusRow_);
    status_->setObjectName(QStringLiteral("callsStatus"));
    statusLayout->addWidget(statusDot_, 0, Qt::AlignVCenter);
    statusLayout->addWidget(status_, 1, Qt::AlignVCenter);
    firstLayout->addWidget(statusRow_);

    noNetwork_ = caption(vt::noNetwork, first);
    noNetwork_->setObjectName(QStringLiteral("callsNoNetwork"));
    // Replaces the dimmed colour that caption() has set, as this line is a warning.
    noNetwork_->setStyleSheet(QStringLiteral("color:%1;").arg(css(kOrange)));
    firstLayout->addWidget(noNetwork_);
    addressRow_ = new QWidget(first);
    auto* addressLayout = new QHBoxLayout(addressRow_);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(new QLabel(vt::addressPicker, addressRow_));
    address_ = new QComboBox(addressRow_);
    address_->setObjectName(QStringLiteral("callsAddress"));
    address_->setAccessibleName(vt::addressPicker);
    addressLayout->addWidget(address_, 1);
    firstLayout->addWidget(addressRow_);
    root->addWidget(first);

    // 2: the slots.
    auto* calls = new QGroupBox(vt::callsSection, this);
    callsSection_ = calls;
    auto* callsLayout = new QVBoxLayout(calls);
    // Slots count from 1 while rows_ counts from 0; refresh() pairs rows_[i] with the server's
    // slot at the same index.
    for (int n = 1; n <= kSlotCount; ++n) {
        auto* row = new CallSlotRow(n, s_, calls);
        rows_.push_back(row);
        callsLayout->addWidget(row);
    }
    callsLayout->addWidget(caption(vt::callsNote, calls));
    root->addWidget(calls);

    // 3: what goes back to the guests.
    auto* ret = new QGroupBox(vt::returnSection, this);
    returnSection_ = ret;
    auto* retLayout = new QFormLayout(ret);
    returnVideo_ = new QCheckBox(vt::returnVideo, ret);
    returnVideo_->setObjectName(QStringLiteral("callsReturnVideo"));
    retLayout->addRow(returnVideo_);
    returnAudio_ = new QComboBox(ret);
    returnAudio_->setObjectName(QStringLiteral("callsReturnAudio"));
    returnAudio_->setAccessibleName(vt::returnAudio);
    retLayout->addRow(vt::returnAudio, returnAudio_);
    retLayout->addRow(caption(vt::returnNote, ret));
    root->addWidget(ret);

    // 4: the certificate note, the port, a new code.
    auto* sec = new QGroupBox(vt::securitySection, this);
    securitySection_ = sec;
    auto* secLayout = new QFormLayout(sec);
    secLayout->addRow(caption(vt::securityNote, sec));
    port_ = new QLineEdit(sec);
    port_->setObjectName(QStringLiteral("callsPort"));
    port_->setAccessibleName(vt::port);
    port_->setFixedWidth(80);
    port_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    secLayout->addRow(vt::port, port_);
    newCode_ = new QPushButton(vt::newCode, sec);
    newCode_->setObjectName(QStringLiteral("callsNewCode"));
    secLayout->addRow(newCode_);
    root->addWidget(sec);
    root->addStretch(1);

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when refresh() calls setChecked(), so only a change made outside
        // refresh() may reach the server.
        if (!updating_) s_.server->setEnabled(on);
    });
    // activated fires only on a user's choice, not on setCurrentIndex(), so the combo boxes need
    // no updating_ check.
    connect(address_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) s_.server->setSelectedAddress(address_->itemText(index));
    });
    connect(returnVideo_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_) s_.server->setReturnVideo(on);
    });
    connect(returnAudio_, &QComboBox::activated, this, [this](int index) {
        const QVariant v = returnAudio_->itemData(index);
        // The first entry is added without data, so its QVariant is invalid and becomes nullopt,
        // meaning no return audio.
        s_.server->setReturnAudioUID(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    // Return and focus out, as a field commits its text.
    connect(port_, &QLineEdit::editingFinished, this, &CallsView::commitPort);
    connect(newCode_, &QPushButton::clicked, this, [this] { s_.server->newToken(); });
    connect(s_.server, &CallServer::changed, this, &CallsView::refresh);

    // The inputs come first because refresh() builds the return-audio list from inputs_.
    reloadInputs();
    refresh();
}

CallsView::~CallsView() = default;

void CallsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Inputs and addresses may have changed while the view was hidden, so both are read again at
    // each showing.
    reloadInputs();
    s_.server->refreshAddresses();
    refresh();
}

QStringList CallsView::inputKeys() const {
    QStringList keys;
    // Holds the name as well as the uid, so that a renamed input also counts as a change and gets
    // its new name into the list.
    for (const auto& input : inputs_) keys << input.uid + QLatin1Char('\n') + input.name;
    return keys;
}

// The input service is optional; without it the list is empty and only the entry for no return
// audio remains.
void CallsView::reloadInputs() { inputs_ = s_.inputs ? s_.inputs->inputDevices() : std::vector<AudioInputDevice>{}; }

// Sends a typed number to the server, then rewrites the field from the server's own port. The
// field thus ends up showing the port the server reports, whether or not it took the number.
void CallsView::commitPort() {
    bool ok = false;
    const int value = portLocale().toInt(port_->text().trimmed(), &ok);
    if (ok) s_.server->setPort(value);
    // A text that is no number goes back to the port in use.
    port_->setText(portLocale().toString(s_.server->port()));
}

QString CallsView::statusText() const {
    // A problem outranks listening, so its text shows even when the server also reports that it
    // listens. With neither, the server counts as still starting.
    if (const auto& p = s_.server->problem()) return *p;
    if (s_.server->listening()) return vt::readyOnPort.arg(s_.server->port());
    return vt::starting;
}

QString CallsView::statusDot() const {
    // Orange stands both for a problem and for a server not yet listening; only listening without
    // a problem gives green. refresh() compares this name to pick the colour, so the two must
    // change together.
    if (s_.server->problem()) return QStringLiteral("arancione");
    return s_.server->listening() ? QStringLiteral("verde") : QStringLiteral("arancione");
}

QString CallsView::addressLine() const {
    const QStringList& all = s_.server->addresses();
    if (all.isEmpty()) return vt::noNetwork;
    // A single address leaves nothing to choose, so there is no line, just as refresh() hides the
    // picker.
    if (all.size() == 1) return {};
    return vt::addressPicker + QStringLiteral(": ") + s_.server->selectedAddress().value_or(QString());
}

void CallsView::refresh() {
    // Must stay set until the last setChecked() below; otherwise the toggled handlers would send
    // the server's own values back to it.
    updating_ = true;
    CallServer& server = *s_.server;
    const bool on = server.enabled();
    enabled_->setChecked(on);
    statusRow_->setVisible(on);
    callsSection_->setVisible(on);
    returnSection_->setVisible(on);
    securitySection_->setVisible(on);

    status_->setText(statusText());
    paintDot(statusDot_, statusDot() == QLatin1String("verde") ? Theme::program : kOrange);

    const QStringList& all = server.addresses();
    // While calls are on, no address shows the warning, one shows neither row, and two or more
    // show the picker.
    noNetwork_->setVisible(on && all.isEmpty());
    addressRow_->setVisible(on && all.size() > 1);
    QStringList shown;
    for (int i = 0; i < address_->count(); ++i) shown << address_->itemText(i);
    // Refilled only when the addresses differ, since clearing the box on each server change would
    // disturb a list the operator has open.
    if (shown != all) {
        address_->clear();
        address_->addItems(all);
    }
    // A selected address that is no longer in the list gives -1 from indexOf(), which leaves the
    // box with no selection.
    address_->setCurrentIndex(server.selectedAddress() ? int(all.indexOf(*server.selectedAddress())) : -1);

    // Bounded by both lists, so a difference in their lengths cannot index past either.
    for (size_t i = 0; i < rows_.size() && i < server.callSlots().size(); ++i) {
        const auto& slot = server.callSlots()[i];
        rows_[i]->present(slot, server.link(slot.number));
    }

    returnVideo_->setChecked(server.returnVideo());
    // Rebuilt only when the inputs changed: an open list stays open across the server's changes.
    if (returnAudio_->count() != int(inputs_.size()) + 1 || returnAudio_->property("inputs").toStringList() != inputKeys()) {
        returnAudio_->clear();
        returnAudio_->addItem(vt::noReturnAudio);
        for (const auto& input : inputs_) returnAudio_->addItem(input.name, input.uid);
        // The keys stay on the box itself, for the next refresh() to compare. The count test is
        // still needed the first time: with no inputs both key lists are empty, but the box holds
        // 0 entries instead of 1, so the entry for no return audio gets added.
        returnAudio_->setProperty("inputs", inputKeys());
    }
    // Entry 0 is no return audio, so input i sits at i + 1. A chosen uid that matches no present
    // input also shows as entry 0, while the server's setting is left alone.
    int current = 0;
    for (size_t i = 0; i < inputs_.size(); ++i)
        if (server.returnAudioUID() == inputs_[i].uid) current = int(i) + 1;
    returnAudio_->setCurrentIndex(current);
    // A field being edited keeps its text, or any server change would wipe half-typed digits;
    // commitPort() brings it up to date when editing ends.
    if (!port_->hasFocus()) port_->setText(portLocale().toString(server.port()));
    updating_ = false;
}

// ---- CallSlotRow ----

CallSlotRow::CallSlotRow(int number, CallsView::Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)), number_(number) {
    // The object names carry the slot number, such as copy2 or qr2, so one row's widgets can be
    // found among the others. State and link stay unset until the first present().
    setObjectName(QStringLiteral("callSlot%1").arg(number));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    dot_ = dotLabel(9, this);
    title_ = new QLabel(viewTexts::slotTitle.arg(number), this);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    guest_ = new QLabel(this);
    badge_ = new QLabel(viewTexts::onAirBadge, this);
    QFont small = badge_->font();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    small.setBold(true);
    badge_->setFont(small);
    badge_->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:4px;padding:2px 6px;").arg(css(Theme::program)));
    copy_ = new QPushButton(viewTexts::copyLink, this);
    copy_->setObjectName(QStringLiteral("copy%1").arg(number));
    qr_ = new QPushButton(viewTexts::qr, this);
    qr_->setObjectName(QStringLiteral("qr%1").arg(number));
    close_ = new QPushButton(viewTexts::closeCall, this);
    close_->setObjectName(QStringLiteral("close%1").arg(number));
    line->addWidget(dot_, 0, Qt::AlignVCenter);
    line->addWidget(title_, 0, Qt::AlignVCenter);
    line->addWidget(guest_, 0, Qt::AlignVCenter);
    line->addWidget(badge_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(copy_);
    line->addWidget(qr_);
    line->addWidget(close_);
    column->addLayout(line);
    linkLabel_ = new QLabel(this);
    linkLabel_->setObjectName(QStringLiteral("link%1").arg(number));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    linkLabel_->setFont(mono);
    // Lets the operator select the link by hand, besides using the copy button.
    linkLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    linkLabel_->setStyleSheet(QStringLiteral("color:%1;").arg(css(secondary(this))));
    column->addWidget(linkLabel_);

    connect(copy_, &QPushButton::clicked, this, &CallSlotRow::copyLink);
    connect(qr_, &QPushButton::clicked, this, &CallSlotRow::openQR);
    connect(close_, &QPushButton::clicked, this, [this] { s_.server->close(number_); });
}

CallSlotRow::~CallSlotRow() { *alive_ = false; }

void CallSlotRow::present(const CallServer::Slot& slot, const QString& link) {
    // Stored before anything else because openQR(), called at the end for an open popup, draws its
    // code from link_.
    link_ = link;
    linkLabel_->setText(link);
    // On air comes before connected, so a guest on air gets the programme name and not green. The
    // colour below is chosen in the same order and must stay in step with dotName_.
    if (slot.onAir) dotName_ = QStringLiteral("programma");
    else if (slot.connected) dotName_ = QStringLiteral("verde");
    else dotName_ = QStringLiteral("grigio");
    paintDot(dot_, slot.onAir ? Theme::program : slot.connected ? kSystemGreen : secondary(this, 0.4));
    if (slot.connected) {
        guest_->setText(slot.guestName.isEmpty() ? viewTexts::guestWithoutName : slot.guestName);
        guest_->setStyleSheet(QStringLiteral("color:%1;").arg(css(secondary(this))));
    } else {
        guest_->setText(viewTexts::freeSlot);
        guest_->setStyleSheet(QStringLiteral("color:%1;").arg(css(secondary(this, 0.6))));
    }
    // Needs both flags: a slot on air without a guest has the programme dot but no badge and no
    // close button.
    badge_->setVisible(slot.connected && slot.onAir);
    close_->setVisible(slot.connected);
    // An open popup follows the link (a new code, another address).
    if (popup_ && popup_->isVisible()) openQR();
}

QString CallSlotRow::title() const { return title_->text(); }
QString CallSlotRow::guest() const { return guest_->text(); }
// isVisibleTo() tells whether the badge would show if the row were shown, so the answer is right
// even while the window is hidden; isVisible() would then be false.
QString CallSlotRow::badge() const { return badge_->isVisibleTo(const_cast<CallSlotRow*>(this)) ? badge_->text() : QString(); }
QString CallSlotRow::copyText() const { return copy_->text(); }
bool CallSlotRow::closeVisible() const { return close_->isVisibleTo(const_cast<CallSlotRow*>(this)); }
// The popup is a window of its own, so here isVisible() is the right test. Before the first
// openQR() there is no popup and the answer is false.
bool CallSlotRow::qrOpen() const { return popup_ && popup_->isVisible(); }

void CallSlotRow::copyLink() {
    // A copy function given in the services takes the place of the system clipboard.
    if (s_.copy) s_.copy(link_);
    else if (auto* clipboard = QApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(link_);
    }
    copied_ = true;
    copy_->setText(viewTexts::copied);
    // Each click makes earlier timers void. With clicks at 0 s and 1 s, the timer firing at 1.5 s
    // finds generation 1 against 2 and does nothing; the one at 2.5 s restores the label.
    const uint64_t generation = ++copyGeneration_;
    // Held weakly, so the timer does not keep the flag alive: if the row is destroyed within the
    // 1.5 seconds, the reference expires and the callback returns before touching any member.
    std::weak_ptr<bool> alive = alive_;
    s_.scheduler->after(1.5, [this, alive, generation] {
        if (alive.expired() || generation != copyGeneration_) return;
        copied_ = false;
        copy_->setText(viewTexts::copyLink);
    });
}

void CallSlotRow::openQR() {
    // The frame, picture label and caption are built once. Later calls, including those from
    // present() while the popup is open, only renew the picture and the position.
    if (!popup_) {
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setObjectName(QStringLiteral("qrPopup%1").arg(number_));
        popup_->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(popup_);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        auto* picture = new QLabel(popup_);
        picture->setObjectName(QStringLiteral("qrPicture"));
        picture->setFixedSize(240, 240);
        column->addWidget(picture, 0, Qt::AlignHCenter);
        auto* text = new QLabel(viewTexts::qrCaption, popup_);
        QFont f = text->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        text->setFont(f);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    qrImage_ = QRCode::image(link_);
    auto* picture = popup_->findChild<QLabel*>(QStringLiteral("qrPicture"));
    if (!qrImage_.isNull()) {
        // Sharp modules: scaled without smoothing.
        const qreal ratio = devicePixelRatioF();
        // Scaled to physical pixels and then marked with the ratio: at a ratio of 2 the pixmap is
        // 480 by 480 but still fills the 240 by 240 label, without being stretched again.
        QPixmap pixmap = QPixmap::fromImage(qrImage_.scaled(QSize(240, 240) * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        pixmap.setDevicePixelRatio(ratio);
        picture->setPixmap(pixmap);
        picture->setVisible(true);
    } else {
        picture->clear();
        // A hidden label takes no room in the layout, so without a code the popup shrinks to its
        // caption. The branch above shows the label again once there is a code.
        picture->setVisible(false);
    }
    // Has to come before the position is worked out, which uses the popup's width.
    popup_->adjustSize();
    // Centres the popup under the QR button. With a button 60 wide and a popup 280 wide, x is 30 -
    // 140 = -110 from the button's left edge, and y is the button's bottom.
    const QPoint below = qr_->mapToGlobal(QPoint(qr_->width() / 2 - popup_->width() / 2, qr_->height()));
    popup_->move(below);
    popup_->show();
}

void CallSlotRow::closeQR() {
    // Only hidden, so the next openQR() can use the same popup again.
    if (popup_) popup_->hide();
}

}  // namespace zevor::calls
