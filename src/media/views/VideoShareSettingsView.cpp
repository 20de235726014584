/*
 * Builds the sharing pane once and then keeps its widgets in step with a single state value. Edits
 * go out through the connected signals to the share; changes come back through refresh, which
 * computes the state afresh from the share, the NDI callback and the live inputs and redraws
 * everything from it. The widgets hold no truth of their own, apart from a name still being typed
 * or refused. Status lines and warnings are hidden when the state has nothing for them, and the
 * source rows are thrown away and rebuilt each time.
 */
#include "media/views/VideoShareSettingsView.h"

#include "media/LiveInputs.h"
#include "media/share/VideoShare.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace zevor::media {

namespace {

// The label is created without a parent; the layout it is added to gives it one. The colour goes
// into the style sheet as written, so both palette roles and hex values work.
QLabel* caption(const QString& text, const QString& name, const char* colour = "palette(mid)") {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(QLatin1String(colour)));
    return l;
}

// A switch with its name and, under it, a line in caption size.
QCheckBox* switchRow(QVBoxLayout* into, const QString& title, const QString& detail, const QString& name) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(new QLabel(title));
    // The detail label's object name derives from the switch's: pipewireSwitch gets
    // pipewireSwitchDetail.
    labels->addWidget(caption(detail, name + QStringLiteral("Detail")));
    h->addLayout(labels, 1);
    auto* box = new QCheckBox;
    box->setObjectName(name);
    // The title is a separate label and the check box has no text, so without this a screen reader
    // would find no name for it.
    box->setAccessibleName(title);
    h->addWidget(box, 0, Qt::AlignRight | Qt::AlignVCenter);
    into->addWidget(row);
    return box;
}

}  // namespace

VideoShareSettingsView::VideoShareSettingsView(VideoShare& share, LiveInputs* inputs, std::function<NdiState()> ndi,
                                               QWidget* parent)
    : QWidget(parent), share_(share), inputs_(inputs), ndi_(std::move(ndi)) {
    // The size is fixed, so longer texts have to wrap and rows that come and go only move the
    // stretch at the bottom.
    setFixedSize(960, 680);
    auto* outer = new QVBoxLayout(this);

    auto* send = new QGroupBox(shareTexts::sendHeader);
    send->setObjectName(QStringLiteral("sendSection"));
    auto* s = new QVBoxLayout(send);
    pipewire_ = switchRow(s, shareTexts::pipewire, shareTexts::pipewireDetail, QStringLiteral("pipewireSwitch"));
    pipewireStatus_ = statusLine(QStringLiteral("pipewireStatus"));
    s->addWidget(pipewireStatus_);
    ndiSwitch_ = switchRow(s, shareTexts::ndi, shareTexts::ndiDetail, QStringLiteral("ndiSwitch"));
    ndiStatus_ = statusLine(QStringLiteral("ndiStatus"));
    s->addWidget(ndiStatus_);
    // Starts empty, as do the other value labels here; the refresh that ends the constructor fills
    // it or hides it.
    ndiWarning_ = caption({}, QStringLiteral("ndiWarning"), "#e8890c");
    s->addWidget(ndiWarning_);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("shareName"));
    name_->setPlaceholderText(shareTexts::namePrompt);
    s->addWidget(name_);
    nameProblem_ = caption({}, QStringLiteral("nameProblem"), "#d9342b");
    s->addWidget(nameProblem_);
    pictureRow_ = new QWidget;
    pictureRow_->setObjectName(QStringLiteral("pictureRow"));
    auto* p = new QHBoxLayout(pictureRow_);
    p->setContentsMargins(0, 0, 0, 0);
    p->addWidget(new QLabel(shareTexts::picture));
    picture_ = new QLabel;
    picture_->setObjectName(QStringLiteral("pictureValue"));
    p->addWidget(picture_, 0, Qt::AlignRight);
    s->addWidget(pictureRow_);
    s->addWidget(caption(shareTexts::sendFooter, QStringLiteral("sendFooter")));
    outer->addWidget(send);

    auto* receive = new QGroupBox(shareTexts::receiveHeader);
    receive->setObjectName(QStringLiteral("receiveSection"));
    auto* r = new QVBoxLayout(receive);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("sourcesList"));
    sources_ = new QVBoxLayout(list);
    sources_->setContentsMargins(0, 0, 0, 0);
    r->addWidget(list);
    auto* lib = new QWidget;
    auto* l = new QHBoxLayout(lib);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(caption(shareTexts::library, QStringLiteral("libraryLabel"), "palette(text)"));
    library_ = caption({}, QStringLiteral("libraryValue"), "palette(text)");
    // Lets the user select the library path with the mouse and copy it.
    library_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(library_, 1, Qt::AlignRight);
    r->addWidget(lib);
    r->addWidget(caption(shareTexts::receiveFooter, QStringLiteral("receiveFooter")));
    outer->addWidget(receive);
    outer->addStretch(1);

    // The toggled signal reports changes made by code as well as clicks, which is why refresh
    // blocks it while it sets the boxes.
    connect(pipewire_, &QCheckBox::toggled, this, [this](bool on) { share_.setPipeWireEnabled(on); });
    connect(ndiSwitch_, &QCheckBox::toggled, this, [this](bool on) { share_.setNdiEnabled(on); });
    // Keystroke by keystroke: the senders are renamed at once.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { share_.setName(text); });
    connect(&share_, &VideoShare::changed, this, &VideoShareSettingsView::refresh);
    if (inputs_) connect(inputs_, &LiveInputs::sourcesChanged, this, &VideoShareSettingsView::refresh);
    // Must come last: refresh touches every widget member, and these have no value until they are
    // created above.
    refresh();
}

// Makes the dot and text pair that showStatus later fills. Both status lines use the same child
// names, so the children have to be searched for from their own line and not from the whole pane.
QWidget* VideoShareSettingsView::statusLine(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* dot = new QLabel;
    dot->setObjectName(QStringLiteral("dot"));
    // At 7 by 7 pixels, the 3 pixel corner radius set in showStatus makes this look round.
    dot->setFixedSize(7, 7);
    h->addWidget(dot, 0, Qt::AlignVCenter);
    h->addWidget(caption({}, QStringLiteral("text")), 1, Qt::AlignVCenter);
    return w;
}

// Expects a line made by statusLine, since the two children are used without a null test. With no
// status the line is hidden and keeps its old text, which is overwritten before it is shown with a
// new one.
void VideoShareSettingsView::showStatus(QWidget* line, const std::optional<StatusLine>& status) {
    line->setVisible(status.has_value());
    if (!status) return;
    line->findChild<QLabel*>(QStringLiteral("text"))->setText(status->text);
    auto* dot = line->findChild<QLabel*>(QStringLiteral("dot"));
    // Keeps the on/off state readable from the widget itself, next to the colour that expresses
    // it.
    dot->setProperty("on", status->on);
    dot->setStyleSheet(QStringLiteral("border-radius: 3px; background: %1;")
                           .arg(status->on ? QStringLiteral("#2fb34a") : QStringLiteral("palette(mid)")));
}

// Safe to repeat at any time, as it replaces the whole state and derives every widget from it.
// Without an NDI callback the runtime counts as not ready and has no path; without live inputs the
// source list is empty.
void VideoShareSettingsView::refresh() {
    const NdiState ndi = ndi_ ? ndi_() : NdiState{};
    state_ = sharePaneState(share_, ndi.ready, ndi.libraryPath,
                            inputs_ ? inputs_->sources() : std::vector<LiveSourceInfo>{});
    {
        // Setting a box emits toggled, which would send the value straight back to the share. The
        // blockers last only for this scope. The name field needs none, because textEdited reports
        // typing but not setText.
        const QSignalBlocker a(pipewire_), b(ndiSwitch_);
        pipewire_->setChecked(state_.pipewireOn);
        ndiSwitch_->setChecked(state_.ndiOn);
    }
    ndiSwitch_->setEnabled(state_.ndiSwitchEnabled);
    showStatus(pipewireStatus_, state_.pipewireStatus);
    showStatus(ndiStatus_, state_.ndiStatus);
    ndiWarning_->setVisible(state_.ndiWarning.has_value());
    ndiWarning_->setText(state_.ndiWarning.value_or(QString()));
    // The field keeps what is being typed, even a name that was refused.
    if (!name_->hasFocus() && state_.nameProblem.isEmpty() && name_->text() != state_.name) name_->setText(state_.name);
    nameProblem_->setVisible(!state_.nameProblem.isEmpty());
    nameProblem_->setText(state_.nameProblem);
    pictureRow_->setVisible(state_.picture.has_value());
    picture_->setText(state_.picture.value_or(QString()));

    // takeAt hands the item over to the caller, so both parts must be deleted here. The widget
    // goes first because it is reached through its item; deleting the item alone would leave the
    // old row as a visible child of the list.
    while (QLayoutItem* item = sources_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The placeholder is an ordinary entry of the same layout, so the next refresh clears it like
    // a source row.
    if (state_.sources.empty()) {
        auto* none = caption(shareTexts::noSources, QStringLiteral("noSources"));
        sources_->addWidget(none);
    }
    for (const auto& src : state_.sources) {
        // Only the exact model text NDI gets the network icon; any other model is drawn with the
        // desktop one.
        const bool isNdi = src.model == QLatin1String("NDI");
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("source"));
        // Ties the row to its source, since the visible name need not be unique.
        row->setProperty("sourceID", src.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel;
        icon->setPixmap(style()->standardIcon(isNdi ? QStyle::SP_DriveNetIcon : QStyle::SP_DesktopIcon).pixmap(16, 16));
        h->addWidget(icon);
        auto* label = new QLabel(src.name);
        label->setObjectName(QStringLiteral("sourceName"));
        h->addWidget(label, 1);
        sources_->addWidget(row);
    }
    library_->setText(state_.library);
}

}  // namespace zevor::media
