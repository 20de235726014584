/*
 * Shows one guide topic at a time, with the controller holding the current choice. Picking a row
 * only hands the topic to the controller; its change signal then leads to showTopic, which selects
 * the matching row, sets the header and rebuilds the section blocks. A topic set elsewhere takes
 * the same path, so list and page stay in step. The widgets around the sections are built once in
 * the constructor, which must finish them before its own first showTopic call.
 */
#include "guide/views/GuideView.h"

#include "control/ShowController.h"
#include "guide/Guide.h"
#include "guide/views/GuideSymbols.h"
#include "guide/views/Texts.h"
#include "shell/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace zevor {

namespace T = guideViewTexts;

namespace {

// A wrapped paragraph. It becomes selectable when the pointer reaches it: a selectable label lays
// its text out through a text document, several times the cost of a plain one, and a long topic
// has dozens. Its heights are laid out once per width: the nested layouts ask many times a pass.
class Paragraph : public QLabel {
public:
    using QLabel::QLabel;
    // The flags are set once; later enters and presses find them in place and leave the label
    // alone.
    void makeSelectable() {
        if (!(textInteractionFlags() & Qt::TextSelectableByMouse))
            setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Answers are stored by width alone, so text, font and format must be settled before the first
    // call. showTopic keeps to this by making new paragraphs for each topic instead of changing
    // the text of old ones.
    int heightForWidth(int w) const override {
        // A few widths: the scroll area asks with and without its bar, the layouts with their margins.
        for (const auto& [width, height] : heights_)
            if (width == w) return height;
        const int h = QLabel::heightForWidth(w);
        // The six slots are a ring: a seventh distinct width overwrites the oldest entry, and a
        // hit above leaves the order as it is.
        heights_[next_] = {w, h};
        next_ = (next_ + 1) % heights_.size();
        return h;
    }
    // Proposes the width laid out last, the slot just before next_. With nothing stored, next_ is
    // 0, so slot (0 + 5) % 6 = 5 is read, its width is -1 and 480 is used instead. Adding the size
    // before subtracting keeps the unsigned index from wrapping below zero.
    QSize sizeHint() const override {
        const int w = heights_[(next_ + heights_.size() - 1) % heights_.size()].first;
        return {w > 0 ? w : 480, heightForWidth(w > 0 ? w : 480)};
    }
    QSize minimumSizeHint() const override { return {120, fontMetrics().lineSpacing()}; }

protected:
    void enterEvent(QEnterEvent* e) override {
        makeSelectable();
        QLabel::enterEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Comes before the base handler so that this same press can already start a selection,
        // even if no enter event came first.
        makeSelectable();
        QLabel::mousePressEvent(e);
    }

private:
    // A width of -1 marks an unused slot. Both members are mutable because the const size queries
    // fill them.
    mutable std::array<std::pair<int, int>, 6> heights_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable size_t next_ = 0;
};

}  // namespace

GuideView::GuideView(ShowController& controller, QWidget* parent) : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("guideView"));
    setWindowTitle(T::guideTitle);
    setPalette(Theme::darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(820, 560);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    topics_ = new QListWidget(split);
    topics_->setObjectName(QStringLiteral("guideTopics"));
    topics_->setSelectionMode(QAbstractItemView::SingleSelection);
    topics_->setMinimumWidth(200);
    topics_->setIconSize(QSize(18, 18));
    // Rows are added in kAllTopics order, and onRowChanged uses the row number as an index into
    // that same array, so the list must not be sorted or filtered on its own.
    for (GuideTopic t : guide::kAllTopics) {
        auto* item = new QListWidgetItem(guideSymbols::icon(guide::symbol(t), palette().color(QPalette::Text)),
                                         guide::title(t), topics_);
        item->setData(Qt::UserRole, guide::topicId(t));
    }
    split->addWidget(topics_);

    scroll_ = new QScrollArea(split);
    scroll_->setObjectName(QStringLiteral("guideScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the page width independent of its height; otherwise the bar
    // appearing would narrow the text, wrap it again and change the height once more.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(holder);
    // With the 28 pixel margins on both sides, text lines stay within 720 - 56 = 664 pixels. In a
    // wider window the stretch after the body takes the rest, so the page stays at the left.
    body_->setMaximumWidth(720);
    holderRow->addWidget(body_, 1);
    holderRow->addStretch(0);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    titleIcon_ = new QLabel(body_);
    title_ = new QLabel(body_);
    title_->setObjectName(QStringLiteral("guideHeader"));
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    title_->setFont(big);
    title_->setWordWrap(true);  // a narrow window wraps the title instead of cutting the page
    // Ignoring the width hint lets the title shrink and wrap; a long one would otherwise set a
    // minimum width for the whole page.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tutorial_ = new QPushButton(guideSymbols::icon(QStringLiteral("graduationcap"), palette().color(QPalette::ButtonText)),
                                T::tutorialButton, body_);
    tutorial_->setObjectName(QStringLiteral("guideTutorialButton"));
    tutorial_->setToolTip(T::tutorialButtonTip);
    connect(tutorial_, &QPushButton::clicked, this, [this] { c_.setTutorialVisible(true); });
    header->addWidget(titleIcon_, 0, Qt::AlignVCenter);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    header->addWidget(tutorial_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setContentsMargins(0, 0, 0, 0);
    sectionsLayout_->setSpacing(18);
    column->addLayout(sectionsLayout_);

    stageSetup_ = new QPushButton(guideSymbols::icon(QStringLiteral("rectangle.3.group"), Qt::black), T::openStageSetup, body_);
    stageSetup_->setObjectName(QStringLiteral("guideStageSetupButton"));
    stageSetup_->setDefault(true);  // the filled look
    QPalette filled = stageSetup_->palette();
    filled.setColor(QPalette::Button, Theme::preview);
    filled.setColor(QPalette::ButtonText, Qt::black);
    stageSetup_->setPalette(filled);
    connect(stageSetup_, &QPushButton::clicked, this, [this] { c_.setLayoutEditorVisible(true); });
    column->addWidget(stageSetup_, 0, Qt::AlignLeft);
    column->addStretch(1);

    scroll_->setWidget(holder);
    split->addWidget(scroll_);
    split->setStretchFactor(1, 1);
    // The two widths add up to the window's minimum of 820. The stretch factor above gives extra
    // width to the page, not to the list.
    split->setSizes({230, 590});

    connect(topics_, &QListWidget::currentRowChanged, this, &GuideView::onRowChanged);
    connect(&c_, &ShowController::guideTopicChanged, this, &GuideView::showTopic);
    shown_ = c_.guideTopic();
    showTopic();
}

void GuideView::onRowChanged(int row) {
    // A cleared list keeps the topic shown.
    if (row < 0 || row >= int(guide::kAllTopics.size())) return;
    const GuideTopic t = guide::kAllTopics[size_t(row)];
    if (t == c_.guideTopic()) return;
    c_.setGuideTopic(t);
}

void GuideView::showTopic() {
    const GuideTopic t = c_.guideTopic();
    shown_ = t;
    {
        // Blocking the list's signals keeps this selection from coming back through onRowChanged
        // as if the user had made it. The row is the enum's value, so GuideTopic and kAllTopics
        // must keep the same order.
        QSignalBlocker quiet(topics_);
        topics_->setCurrentRow(int(t));
    }
    titleIcon_->setPixmap(guideSymbols::icon(guide::symbol(t), palette().color(QPalette::Text), 30).pixmap(30, 30));
    title_->setText(guide::title(t));

    // takeAt hands over the layout item but not its widget, so both are deleted here. Deleting the
    // block also removes its heading and paragraph, which are its children. Taking index 0 until
    // null empties the layout whatever its length.
    while (QLayoutItem* item = sectionsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    headings_.clear();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (const auto& s : guide::sections(t)) {
        auto* block = new QWidget(body_);
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto* heading = new QLabel(s.heading, block);
        heading->setObjectName(QStringLiteral("guideSectionHeading"));
        heading->setTextFormat(Qt::PlainText);
        QFont hf = heading->font();
        hf.setPointSizeF(hf.pointSizeF() * 1.25);
        hf.setBold(true);
        heading->setFont(hf);
        heading->setTextInteractionFlags(Qt::NoTextInteraction);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* text = new Paragraph(s.text, block);
        text->setObjectName(QStringLiteral("guideSectionText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette tp = text->palette();
        tp.setColor(QPalette::WindowText, secondary.lighter(150));
        text->setPalette(tp);
        v->addWidget(heading);
        v->addWidget(text);
        v->addStretch(1);
        sectionsLayout_->addWidget(block);
        headings_ << s.heading;
    }
    // The button stays in the layout and is only hidden, so the next topic can show it again
    // without rebuilding it.
    stageSetup_->setVisible(t == GuideTopic::start || t == GuideTopic::stage);
}

// Reads the widgets and the stored headings rather than the controller, so it reports what the
// page shows.
GuideView::State GuideView::state() const {
    State s;
    s.topic = shown_;
    s.header = title_->text();
    s.sections = headings_;
    s.buttons << tutorial_->text();
    // isHidden tells only whether the button itself was hidden; isVisible would also be false
    // while the window has not been shown yet.
    if (!stageSetup_->isHidden()) s.buttons << stageSetup_->text();
    return s;
}

}  // namespace zevor
