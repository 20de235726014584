/*
 * Shares the height between the CUE area and one panel, with the sums done in cuePanel. Window
 * resizes and the panel's own requests both end in place(), which sets the sizes with placing_
 * raised. A move of the handle goes through the splitterMoved slot instead, which stores the new
 * share. Each resize reads the stored height back from the settings, so without a settings store a
 * choice lasts only until the next resize.
 */
#include "app/CueSplitter.h"

#include "platform/Settings.h"

#include <QPainter>
#include <QSplitterHandle>
#include <QStyle>

namespace zevor {

namespace {

// A 1-point black rule with a little more to grab.
class RuleHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
};

// The CUE header above the grid.
constexpr int kCueHeader = 28;

}  // namespace

CueSplitter::CueSplitter(QWidget* cueArea, SettingsStore* settings, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), cueArea_(cueArea), settings_(settings) {
    setObjectName(QStringLiteral("cueSplit"));
    setChildrenCollapsible(false);
    setHandleWidth(3);
    addWidget(cueArea_);
    setStretchFactor(0, 1);
    connect(this, &QSplitter::splitterMoved, this, [this] {
        // Only a move made outside place() counts as the operator's choice.
        if (placing_ || !panel_) return;
        chosenNow_ = true;
        if (settings_) settings_->setValue(settingKey, panelShare());
    });
}

void CueSplitter::setPanel(QWidget* panel) {
    panel_ = panel;
    addWidget(panel_);
    setStretchFactor(1, 0);
}

cuePanel::Heights CueSplitter::heights() const {
    cuePanel::Heights h;
    if (!panel_) return h;
    h.folded = panel_->minimumHeight();
    // Keeps folded <= wanted even if the panel's maximum is below its minimum; the clamp below
    // needs its bounds in that order.
    h.wanted = std::max(h.folded, panel_->maximumHeight());
    const QVariant useful = panel_->property("zevorUsefulHeight");
    // Without the property, the panel counts as usable only at its full height.
    h.useful = useful.isValid() ? std::clamp(useful.toInt(), h.folded, h.wanted) : h.wanted;
    return h;
}

int CueSplitter::panelShare() const {
    const QList<int> s = sizes();
    return s.size() > 1 ? s[1] : 0;
}

// The grid's horizontal scroll bar, when its tiles run wider than the area,
// takes its height under the rows instead of covering the second one.
int CueSplitter::cueNeeds() const {
    // 28 + 340 = 368, plus the scroll bar's extent.
    return kCueHeader + cuePanel::twoTileRows + cueArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, cueArea_);
}

void CueSplitter::askPanelHeight(int height) {
    if (!panel_) return;
    const int total = this->height() - handleWidth();
    // The CUE area keeps 28 + 158 + 16 = 202: out of a total of 600 the panel gets at most 398.
    // The height stored below is this limited one, not the one asked for.
    const int h = cuePanel::requestedHeight(total, kCueHeader + cuePanel::tileRow + 16, heights(), height);
    chosenNow_ = true;
    if (settings_) settings_->setValue(settingKey, h);
    place(h);
}

void CueSplitter::resizeEvent(QResizeEvent* e) {
    QSplitter::resizeEvent(e);
    if (!panel_) return;
    int stored = -1;
    if (settings_)
        if (auto v = settings_->value(settingKey); v && v->canConvert<int>()) stored = v->toInt();
    place(cuePanel::panelHeight(height() - handleWidth(), cueNeeds(), heights(), stored, chosenNow_));
}

void CueSplitter::place(int panelHeight) {
    const int total = height() - handleWidth();
    // Before the first layout the height may not even cover the handle.
    if (total <= 0 || !panel_) return;
    placing_ = true;
    setSizes({std::max(0, total - panelHeight), panelHeight});
    placing_ = false;
}

QSplitterHandle* CueSplitter::createHandle() { return new RuleHandle(orientation(), this); }

}  // namespace zevor
