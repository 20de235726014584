/*
 * Runs the pre-show check and turns its issues into a headline, a time and a list of clickable
 * rows. Showing the pane or pressing the button calls run(), which stores the issues and the time,
 * logs the counts and then calls rebuild() to redraw from what was stored. Row k of the list
 * stands for issues_[k], so the two must change together; a click uses that index to find the cue
 * and select it.
 */
#include "checks/views/ShowCheckPane.h"

#include "checks/ShowCheck.h"
#include "checks/Texts.h"
#include "checks/views/Texts.h"
#include "control/ShowController.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zevor {

namespace T = checkViewTexts;
using Severity = ShowCheckIssue::Severity;

namespace {

// Red stands for errors and orange for warnings, in the rows as in the headline; green is for the
// headline without either and for the seal on the empty page.
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kGreen(0x2E, 0x7D, 0x32);

QString colourCss(const QColor& c) { return QStringLiteral("color: %1;").arg(c.name()); }
// Takes the muted colour from the widget's palette, so it follows the application's colours where
// the three above are fixed.
const QString kSecondaryCss = QStringLiteral("color: palette(placeholder-text);");

// Words for state(), not for display. Info shares the final return, and the switch has no default
// so that a compiler can warn when a severity is added.
QString severityKey(Severity s) {
    switch (s) {
    case Severity::error: return QStringLiteral("errore");
    case Severity::warning: return QStringLiteral("attenzione");
    case Severity::info: break;
    }
    return QStringLiteral("nota");
}

// A row of the list: the whole rectangle is the button; its labels let clicks through.
class IssueRow final : public QPushButton {
public:
    // The texts are copied into labels, so the row does not need the issue after construction.
    IssueRow(const ShowCheckIssue& issue, QWidget* parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("issueRow"));
        setFlat(true);
        setAccessibleName(issue.title);
        // The hand appears just for issues tied to a cue, since a click on the others does
        // nothing.
        setCursor(issue.cueID ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 6, 12, 6);
        h->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        switch (issue.severity) {
        case Severity::error: icon->setText(T::errorSymbol); icon->setStyleSheet(colourCss(kRed)); break;
        case Severity::warning: icon->setText(T::warningSymbol); icon->setStyleSheet(colourCss(kOrange)); break;
        case Severity::info: icon->setText(T::infoSymbol); icon->setStyleSheet(kSecondaryCss); break;
        }
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(issue.title, this);
        title->setObjectName(QStringLiteral("issueTitle"));
        QFont f = title->font();
        f.setWeight(QFont::Medium);
        title->setFont(f);
        title->setWordWrap(true);
        texts->addWidget(title);
        if (!issue.detail.isEmpty()) {
            auto* detail = new QLabel(this);
            detail->setObjectName(QStringLiteral("issueDetail"));
            detail->setStyleSheet(kSecondaryCss);
            detail->setWordWrap(true);
            QFont small = detail->font();
            // Scales from the label's own size, so 10 points become 8.5 and a larger system font
            // stays larger here too.
            small.setPointSizeF(small.pointSizeF() * 0.85);
            detail->setFont(small);
            // At most three lines.
            detail->setMaximumHeight(QFontMetrics(small).lineSpacing() * 3 + 2);
            detail->setText(issue.detail);
            texts->addWidget(detail);
        }
        h->addLayout(texts, 1);
        // The arrow tells that a click leads somewhere, under the same condition clickRow() tests.
        if (issue.cueID) {
            auto* arrow = new QLabel(T::arrowSymbol, this);
            arrow->setObjectName(QStringLiteral("issueArrow"));
            arrow->setStyleSheet(kSecondaryCss);
            h->addWidget(arrow, 0, Qt::AlignTop);
        }
        // Runs after all labels exist, because it reaches just those already created as children.
        for (auto* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        setMinimumHeight(h->sizeHint().height());
    }
    // The button has no text or icon of its own, so its built-in hint would be far too small; the
    // layout knows the real size.
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

}  // namespace

ShowCheckPane::ShowCheckPane(ShowController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 12, 12, 12);
    auto* summary = new QVBoxLayout;
    summary->setSpacing(2);
    summary_ = new QLabel(header);
    summary_->setObjectName(QStringLiteral("summary"));
    QFont headline = summary_->font();
    headline.setBold(true);
    summary_->setFont(headline);
    time_ = new QLabel(header);
    time_->setObjectName(QStringLiteral("checkedAt"));
    time_->setStyleSheet(kSecondaryCss);
    // Stays hidden until there is a time to show; rebuild() decides this from checkedAt_.
    time_->hide();
    summary->addWidget(summary_);
    summary->addWidget(time_);
    h->addLayout(summary);
    h->addStretch(1);
    auto* again = new QPushButton(QStringLiteral("↻ ") + T::checkAgain, header);
    again->setObjectName(QStringLiteral("checkAgain"));
    again->setAccessibleName(T::checkAgain);
    connect(again, &QPushButton::clicked, this, &ShowCheckPane::run);
    h->addWidget(again);
    v->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);

    // Page 0 is the picture for an empty list and page 1 the scrolling list. rebuild() switches by
    // these numbers, so the pages must be added in this order.
    body_ = new QStackedWidget(this);
    auto* empty = new QWidget(body_);
    empty->setObjectName(QStringLiteral("allReady"));
    auto* ev = new QVBoxLayout(empty);
    ev->setSpacing(10);
    ev->addStretch(1);
    auto* seal = new QLabel(T::sealSymbol, empty);
    QFont big = seal->font();
    big.setPointSize(44);
    seal->setFont(big);
    seal->setStyleSheet(colourCss(kGreen));
    auto* title = new QLabel(T::allReady, empty);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    title->setFont(bold);
    auto* detail = new QLabel(T::allReadyDetail, empty);
    detail->setStyleSheet(kSecondaryCss);
    for (auto* l : {seal, title, detail}) {
        l->setAlignment(Qt::AlignCenter);
        ev->addWidget(l);
    }
    ev->addStretch(1);
    body_->addWidget(empty);

    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // Pushes the rows to the top. rebuild() counts on this stretch being the last item and leaves
    // it in place.
    rows_->addStretch(1);
    scroll->setWidget(list_);
    body_->addWidget(scroll);
    v->addWidget(body_, 1);
    // Draws a defined state before the first run: no issues, no time, a green headline. The check
    // itself waits until the pane is shown.
    rebuild();
}

// Each show event starts a new check, so results from an earlier showing are replaced.
void ShowCheckPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    run();
}

// Can be called at any time, also without the pane being visible; it replaces the previous issues
// as a whole.
void ShowCheckPane::run() {
    // Used when the services offer no check of their own; created at the first run and then kept.
    static const ShowCheck fallback;
    const ShowCheckService* check = controller_.services().showCheck;
    issues_ = (check ? check : &fallback)->run(controller_);
    checkedAt_ = QDateTime::currentDateTime();
    // Each comparison adds 0 or 1. One error, two warnings and a note give 1 and 2; notes are not
    // counted.
    int errors = 0, warnings = 0;
    for (const auto& i : issues_) {
        errors += i.severity == Severity::error;
        warnings += i.severity == Severity::warning;
    }
    // Written on each run, even with both counts at zero, so the log also shows that a check took
    // place.
    controller_.log().log(checkTexts::checkCategory, T::checkLog(errors, warnings));
    rebuild();
}

// Redraws from issues_ and checkedAt_ without running a check. It deletes the old rows at once, so
// a row's own click handler must not lead back here while it is still running.
void ShowCheckPane::rebuild() {
    int errors = 0, warnings = 0;
    for (const auto& i : issues_) {
        errors += i.severity == Severity::error;
        warnings += i.severity == Severity::warning;
    }
    QColor colour;
    // Errors outrank warnings: with one error and three warnings the headline counts the one error
    // in red and leaves the warnings to the list. Notes alone still give the green headline.
    if (errors > 0) {
        summary_->setText(T::toFix(errors));
        colour = kRed;
        colour_ = T::red;
    } else if (warnings > 0) {
        summary_->setText(T::toLook(warnings));
        colour = kOrange;
        colour_ = T::orange;
    } else {
        summary_->setText(T::ready);
        colour = kGreen;
        colour_ = T::green;
    }
    summary_->setStyleSheet(colourCss(colour));
    if (checkedAt_) time_->setText(T::checkedAt(T::timeWithSeconds(*checkedAt_)));
    time_->setVisible(checkedAt_.has_value());

    // takeAt() takes the item out of the layout but frees nothing, so widget and item are both
    // deleted here. With three rows the count starts at 4 and the loop ends at 1, the stretch.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (size_t k = 0; k < issues_.size(); ++k) {
        auto* row = new IssueRow(issues_[k], list_);
        // The index is captured by value and stays valid because rows and issues_ are replaced
        // together.
        connect(row, &QPushButton::clicked, this, [this, k] { clickRow(int(k)); });
        // Inserting at k keeps the order of the issues and leaves the stretch behind them.
        rows_->insertWidget(int(k), row);
    }
    // Notes count too: with nothing but notes the list is shown under a headline that says ready.
    body_->setCurrentIndex(issues_.empty() ? 0 : 1);
}

// An index out of range or an issue without a cue is ignored, so scripts can pass a row number
// without checking it first.
void ShowCheckPane::clickRow(int row) {
    if (row < 0 || size_t(row) >= issues_.size()) return;
    if (const auto& id = issues_[size_t(row)].cueID) controller_.setSelection(*id);
}

ShowCheckPane::State ShowCheckPane::state() const {
    State s;
    s.summary = summary_->text();
    s.colour = colour_;
    // Left empty before the first run, when the label has no text yet.
    if (checkedAt_) s.checkedAt = time_->text();
    s.empty = issues_.empty();
    // The rows come from issues_ and not from the labels; the last field uses the same test that
    // gives a row its arrow.
    for (const auto& i : issues_) s.issues.push_back({severityKey(i.severity), i.title, i.detail, i.cueID.has_value()});
    return s;
}

}  // namespace zevor
