/*
 * Shows the application log through DiagnosticsLogModel and offers the support report once one has
 * been made. A change in the log or in the filter ends in refresh(), which updates the model and
 * then picks the list or the empty text. makeReport() stores the path in reportPath_, and
 * refreshReport() shows the buttons that depend on it; copying, mailing and revealing do nothing
 * without that path. state() reads the result back as plain values.
 */
#include "checks/views/DiagnosticsPane.h"

#include "checks/views/Texts.h"
#include "control/ShowController.h"
#include "control/SupportReport.h"
#include "platform/FileReveal.h"
#include "platform/Programs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace zevor {

namespace T = checkViewTexts;

namespace {

// Compared letter for letter with the category of each entry, so these two words must stay equal
// to the ones used when logging; checkTexts::errorCategory is one of them.
const QString kError = QStringLiteral("Errore");
const QString kWarning = QStringLiteral("Avviso");
const QString kSecondaryCss = QStringLiteral("color: palette(placeholder-text);");

// Copies the selected entries' texts with the usual shortcut.
class LogView final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy)) {
            QStringList lines;
            // Column 2 holds the message, so time and category stay out of the copied text.
            // Returning afterwards keeps the base class from putting the current cell on the
            // clipboard instead.
            const auto rows = selectionModel()->selectedRows(2);
            for (const auto& i : rows) lines << i.data().toString();
            QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
            return;
        }
        QTreeView::keyPressEvent(e);
    }
};

}  // namespace

bool DiagnosticsLogModel::isProblem(const QString& category) { return category == kError || category == kWarning; }

// Follows the same categories as the foreground colours in data(); a new colour has to be added in
// both places.
QString DiagnosticsLogModel::colourWord(const QString& category) {
    if (category == kError) return T::red;
    if (category == kWarning) return T::orange;
    return T::secondary;
}

// The kept pointers lead into the caller's deque and are used only during this call; rows_
// receives copies. Entries are recognised by id, not by text, so two equal messages remain two
// rows.
void DiagnosticsLogModel::update(const std::deque<Diagnostics::Entry>& entries, bool onlyProblems) {
    std::vector<const Diagnostics::Entry*> kept;
    // From the newest back: only the window is ever looked at.
    for (auto it = entries.rbegin(); it != entries.rend() && kept.size() < size_t(kWindow); ++it)
        if (!onlyProblems || isProblem(it->category)) kept.push_back(&*it);
    std::reverse(kept.begin(), kept.end());

    // The old rows' tail found at the head of the new list: drop what fell out, append the rest.
    if (!rows_.empty()) {
        // With rows A B C and a new list B C D, the last row C is found at position 1: keep is 2,
        // drop is 1, A goes and D is appended.
        const QUuid last = rows_.back().id;
        size_t j = 0;
        while (j < kept.size() && kept[j]->id != last) ++j;
        // The second test keeps the unsigned subtraction below from wrapping when the match lies
        // deeper in the new list than there are old rows.
        if (j < kept.size() && j + 1 <= rows_.size()) {
            const size_t keep = j + 1, drop = rows_.size() - keep;
            bool same = true;
            // Finding the last row is not enough: after the filter changes, rows before it may
            // have come or gone, and a single different id leads to the reset below.
            for (size_t i = 0; i < keep && same; ++i) same = rows_[drop + i].id == kept[i]->id;
            if (same) {
                if (drop > 0) {
                    // Both row numbers are inclusive, hence the minus one. The vector must change
                    // between the begin and end calls, or the view would work with wrong row
                    // numbers.
                    beginRemoveRows({}, 0, int(drop) - 1);
                    rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(drop));
                    endRemoveRows();
                }
                if (kept.size() > keep) {
                    // The removal is finished by now, so rows_ holds exactly the kept rows and the
                    // new ones start at that position: 2 kept of 3 gives first and last row 2.
                    beginInsertRows({}, int(rows_.size()), int(rows_.size() + kept.size() - keep) - 1);
                    for (size_t i = keep; i < kept.size(); ++i) rows_.push_back(*kept[i]);
                    endInsertRows();
                }
                return;
            }
        }
    }
    // Reached on the first fill, after a filter change that alters the kept rows, and when the
    // last shown entry is gone. The view loses its selection here, which the path above avoids.
    beginResetModel();
    rows_.clear();
    for (const auto* e : kept) rows_.push_back(*e);
    endResetModel();
}

// A valid parent is a row, and rows have no children; without the zero the tree view would find
// the whole log again under each entry.
int DiagnosticsLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int DiagnosticsLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant DiagnosticsLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const auto& e = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (index.column() == 0) return T::timeWithSeconds(e.date);
        if (index.column() == 1) return e.category;
        return e.text;
    case Qt::ForegroundRole:
        if (index.column() == 1 && e.category == kError) return QColor(0xD3, 0x2F, 0x2F);
        if (index.column() == 1 && e.category == kWarning) return QColor(0xF5, 0x7C, 0x00);
        // Time and category without a colour of their own are dimmed. The message column returns
        // an empty value, which leaves it in the view's normal text colour.
        if (index.column() < 2) return QApplication::palette().color(QPalette::PlaceholderText);
        return {};
    case Qt::FontRole:
        if (index.column() == 1) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (index.column() == 0) {
            // Digits of one width, so the times line up.
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        }
        return {};
    default: return {};
    }
}

DiagnosticsPane::DiagnosticsPane(ShowController& controller, FileReveal* reveal, QWidget* parent)
    : QWidget(parent), controller_(controller), log_(controller.log()), reveal_(reveal),
      mailProgram_(findProgram(QStringLiteral("xdg-email"))) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 12, 12, 12);
    h->setSpacing(10);
    filter_ = new QCheckBox(T::onlyProblems, header);
    filter_->setObjectName(QStringLiteral("onlyProblems"));
    connect(filter_, &QCheckBox::toggled, this, &DiagnosticsPane::setOnlyProblems);
    h->addWidget(filter_);
    h->addStretch(1);
    auto* clear = new QPushButton(T::clearLog, header);
    clear->setObjectName(QStringLiteral("clearLog"));
    connect(clear, &QPushButton::clicked, this, &DiagnosticsPane::clearLog);
    h->addWidget(clear);
    auto* report = new QPushButton(T::makeReport, header);
    report->setObjectName(QStringLiteral("makeReport"));
    connect(report, &QPushButton::clicked, this, &DiagnosticsPane::makeReport);
    h->addWidget(report);
    send_ = new QToolButton(header);
    send_->setObjectName(QStringLiteral("send"));
    send_->setText(T::send);
    send_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(send_);
    // The program is looked up once, in the constructor, so the entry is missing for the life of
    // the pane when none was found then.
    if (!mailProgram_.isEmpty())
        menu->addAction(T::sendMail, this, &DiagnosticsPane::mailReport)->setObjectName(QStringLiteral("sendMail"));
    menu->addAction(T::copyFile, this, &DiagnosticsPane::copyReport)->setObjectName(QStringLiteral("copyFile"));
    send_->setMenu(menu);
    h->addWidget(send_);
    revealButton_ = new QPushButton(T::reveal, header);
    revealButton_->setObjectName(QStringLiteral("reveal"));
    connect(revealButton_, &QPushButton::clicked, this, &DiagnosticsPane::revealReport);
    h->addWidget(revealButton_);
    v->addWidget(header);

    reportLine_ = new QLabel(this);
    reportLine_->setObjectName(QStringLiteral("reportLine"));
    reportLine_->setStyleSheet(kSecondaryCss);
    reportLine_->setWordWrap(true);
    reportLine_->setContentsMargins(12, 0, 12, 8);
    v->addWidget(reportLine_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    v->addWidget(divider);

    // The order of the pages matters: refresh() selects the log as index 0 and the empty text as
    // index 1.
    body_ = new QStackedWidget(this);
    view_ = new LogView(body_);
    view_->setObjectName(QStringLiteral("log"));
    view_->setModel(&model_);
    view_->setRootIsDecorated(false);
    view_->setHeaderHidden(true);
    // Lets the view measure one row and use that height for the rest, instead of measuring up to
    // 500.
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(true);
    view_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    view_->header()->resizeSection(1, 80);
    body_->addWidget(view_);
    emptyText_ = new QLabel(body_);
    emptyText_->setObjectName(QStringLiteral("emptyLog"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setStyleSheet(kSecondaryCss);
    body_->addWidget(emptyText_);
    v->addWidget(body_, 1);

    auto* divider2 = new QFrame(this);
    divider2->setFrameShape(QFrame::HLine);
    v->addWidget(divider2);
    footer_ = new QLabel(T::footer(QFileInfo(log_.folder()).fileName()), this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setStyleSheet(kSecondaryCss);
    footer_->setContentsMargins(8, 8, 8, 8);
    QFont small = footer_->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    footer_->setFont(small);
    v->addWidget(footer_);

    connect(&log_, &Diagnostics::entriesChanged, this, &DiagnosticsPane::refresh);
    // The signal reports later changes only, so entries already in the log need this first call.
    refresh();
    refreshReport();
}

void DiagnosticsPane::setOnlyProblems(bool on) {
    // A call from code finds the box different, sets it and leaves the work to the nested call, so
    // the list is refreshed once. A click arrives with the box already changed and goes straight
    // on.
    if (filter_->isChecked() != on) {
        filter_->setChecked(on);  // comes back here through toggled
        return;
    }
    onlyProblems_ = on;
    refresh();
}

void DiagnosticsPane::refresh() {
    model_.update(log_.entries(), onlyProblems_);
    emptyText_->setText(onlyProblems_ ? T::noProblems : T::emptyLog);
    // Looks at the rows after filtering, so a log with entries but no problems also shows the
    // empty text, worded for the filter by the line above.
    body_->setCurrentIndex(model_.rows().empty() ? 1 : 0);
}

void DiagnosticsPane::refreshReport() {
    const bool has = reportPath_.has_value();
    if (has) reportLine_->setText(T::reportReady(QFileInfo(*reportPath_).fileName()));
    reportLine_->setVisible(has);
    send_->setVisible(has);
    // Needs a report and a file manager helper; reveal_ may be null for the whole life of the
    // pane.
    revealButton_->setVisible(has && reveal_);
}

void DiagnosticsPane::clearLog() {
    AlertService* alerts = controller_.services().alerts;
    // With no way to ask, the log stays as it is, so it is not cleared without a confirmation.
    if (!alerts) return;
    // Cancelling is the default answer.
    AlertRequest ask{T::clearQuestion, {}, {T::cancel, T::clearConfirm}, AlertStyle::warning};
    // The answer is compared as a position in the button list: 0 is cancel, 1 is clearConfirm.
    if (alerts->ask(ask) == 1) log_.clear();
}

void DiagnosticsPane::makeReport() {
    // The result replaces the earlier path, so copying, mailing and revealing act on the latest
    // report only.
    reportPath_ = supportReport::write(controller_, now(), log_.folder());
    refreshReport();
}

void DiagnosticsPane::copyReport() {
    if (!reportPath_) return;
    auto* data = new QMimeData;
    // The clipboard carries the file as a URL and its path as text, so a file manager can paste
    // the file and a text field the path. setMimeData() takes ownership of the object.
    data->setUrls({QUrl::fromLocalFile(*reportPath_)});
    data->setText(*reportPath_);
    QApplication::clipboard()->setMimeData(data);
}

void DiagnosticsPane::mailReport() {
    if (!reportPath_ || mailProgram_.isEmpty()) return;
    // Arguments, never a command line: the path cannot change what runs.
    QProcess::startDetached(mailProgram_, {QStringLiteral("--attach"), *reportPath_});
}

void DiagnosticsPane::revealReport() {
    if (reportPath_ && reveal_) reveal_->reveal(*reportPath_);
}

DiagnosticsPane::State DiagnosticsPane::state() const {
    State s;
    s.onlyProblems = onlyProblems_;
    for (const auto& e : model_.rows())
        s.log.push_back({T::timeWithSeconds(e.date), e.category, DiagnosticsLogModel::colourWord(e.category), e.text});
    // Filled only when there are no rows; the label keeps its text while the list covers it, so
    // reading it unconditionally would report a text nobody sees.
    if (s.log.empty()) s.empty = emptyText_->text();
    if (reportPath_) {
        s.report = reportLine_->text();
        s.reportPath = reportPath_;
    }
    s.footer = footer_->text();
    // Tells whether a mail program was found, even while there is no report and the send button is
    // hidden.
    s.mail = !mailProgram_.isEmpty();
    return s;
}

}  // namespace zevor
