/*
 * Puts a bar of exclusive buttons over a stack of three pages and switches between them. The
 * output pane is created once and stays, while the check and diagnostics pages are empty slots
 * that setTab() fills when their tab is chosen and empties again on the next call. Button ids,
 * stack positions and the Tab values are the same numbers, so the order of the enum, of kTabs and
 * of the pages has to match.
 */
#include "checks/views/TestToolsView.h"

#include "checks/views/DiagnosticsPane.h"
#include "checks/views/OutputTestPane.h"
#include "checks/views/ShowCheckPane.h"
#include "checks/views/Texts.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zevor {

namespace T = checkViewTexts;

namespace {
// Sets the order of the buttons from left to right.
constexpr TestToolsView::Tab kTabs[] = {TestToolsView::Tab::output, TestToolsView::Tab::check,
                                        TestToolsView::Tab::diagnostics};
}

// The return after the switch is reached just for a value outside the enum and gives an empty
// text.
QString TestToolsView::label(Tab t) {
    switch (t) {
    case Tab::output: return T::tabOutput;
    case Tab::check: return T::tabCheck;
    case Tab::diagnostics: return T::tabDiagnostics;
    }
    return {};
}

// A fixed name that does not depend on the displayed text; it forms object names such as
// tab_output.
QString TestToolsView::key(Tab t) {
    switch (t) {
    case Tab::output: return QStringLiteral("output");
    case Tab::check: return QStringLiteral("check");
    case Tab::diagnostics: return QStringLiteral("diagnostics");
    }
    return {};
}

TestToolsView::TestToolsView(ShowController& controller, PlaybackEngine& engine, TestTone& tone, FileReveal* reveal,
                             QWidget* parent)
    : QWidget(parent), controller_(controller), reveal_(reveal) {
    setMinimumSize(520, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 12, 12, 12);
    barLayout->setSpacing(0);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    barLayout->addStretch(1);
    for (Tab t : kTabs) {
        auto* b = new QPushButton(label(t), bar);
        b->setObjectName(QStringLiteral("tab_") + key(t));
        b->setCheckable(true);
        // Agrees with the initial value of tab_ and with page 0, which the stack shows first, so
        // the constructor needs no call to setTab().
        b->setChecked(t == Tab::output);
        segments_->addButton(b, int(t));
        barLayout->addWidget(b);
    }
    barLayout->addStretch(1);
    // idClicked is emitted for clicks and not for setChecked(), so the setChecked() inside
    // setTab() does not call it again.
    connect(segments_, &QButtonGroup::idClicked, this, [this](int id) { setTab(Tab(id)); });
    layout->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    panes_ = new QStackedWidget(this);
    output_ = new OutputTestPane(controller, engine, tone, panes_);
    panes_->addWidget(output_);
    // Slots for the check and the diagnostics panes, which are made when their tab is shown.
    for (QWidget** slot : {&checkSlot_, &diagnosticsSlot_}) {
        *slot = new QWidget(panes_);
        // The layout makes a pane added later fill its slot.
        auto* l = new QVBoxLayout(*slot);
        l->setContentsMargins(0, 0, 0, 0);
        panes_->addWidget(*slot);
    }
    layout->addWidget(panes_, 1);
}

// Choosing the tab that is already open also discards its pane and makes a new one, which for the
// check means a new run. The output pane is not touched.
void TestToolsView::setTab(Tab t) {
    tab_ = t;
    // Needed for calls from code, where no click has moved the mark on the bar.
    if (auto* b = segments_->button(int(t))) b->setChecked(true);
    // Leaving a pane discards it; showing its tab starts it afresh.
    delete check_;
    check_ = nullptr;
    delete diagnostics_;
    diagnostics_ = nullptr;
    if (t == Tab::check) {
        check_ = new ShowCheckPane(controller_, checkSlot_);
        checkSlot_->layout()->addWidget(check_);
    } else if (t == Tab::diagnostics) {
        diagnostics_ = new DiagnosticsPane(controller_, reveal_, diagnosticsSlot_);
        diagnosticsSlot_->layout()->addWidget(diagnostics_);
    }
    // Comes last so that the new pane is already in its slot when the page appears. Leaving the
    // output page hides its pane, which stops the tone.
    panes_->setCurrentIndex(int(t));
}

}  // namespace zevor
