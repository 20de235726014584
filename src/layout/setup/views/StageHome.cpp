/*
 * Shows the stage's home page and turns its controls into calls on the show controller. The page
 * reads the stage back instead of keeping a copy: sync takes the engine's layout and outputs and
 * fills the labels, the switch and the preview, after the user's own change and after each change
 * the engine reports. The action cards move the window to another page through a callback, open
 * the add-screen sheet or leave a chosen file for import. HomeCard paints those cards and keeps a
 * row of them equally tall. The engine listener is added once the widgets that sync writes to
 * exist, and goes with the page.
 */
#include "layout/setup/views/StageHome.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "layout/editor/LayoutImport.h"
#include "layout/setup/StageSymbols.h"
#include "layout/setup/views/AddScreenSheet.h"
#include "layout/setup/views/SetupStyle.h"
#include "layout/views/StagePreview.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// One action card of the home page: symbol, title and a text that wraps.
class HomeCard : public QAbstractButton {
public:
    HomeCard(const QString& symbol, const QString& title, const QString& text, bool prominent)
        : symbol_(stageSymbols::icon(symbol)), title_(title), text_(text), prominent_(prominent) {
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(text);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The height the content needs at a width: the card is never shorter than
    // 120 points, and grows rather than cut its text.
    int needed(int width) const {
        // The 28 is the 14 point margin on both sides, as in paintEvent. At least 1 is kept so
        // that a card not laid out yet still measures against a valid width.
        const double inner = std::max(1, width - 28);
        const QFontMetricsF text(setupStyle::font(11));
        const double lines = text.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, text_).height();
        // Adds up what paintEvent stacks: margin, symbol, gap, title, gap, text, margin. A title
        // 15 high and a text 45 high give 14 + 18 + 8 + 15 + 8 + 45 + 14 = 122, so the card grows
        // past 120. Change these numbers and those in paintEvent together.
        return std::max(120, int(std::ceil(14 + 18 + 8 + titleHeight(inner) + 8 + lines + 14)));
    }

    // The title wraps rather than lose its end in a narrow card.
    double titleHeight(double inner) const {
        return QFontMetricsF(setupStyle::font(12, true)).boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, title_).height();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // All cards of the row take the height the wordiest one needs.
        int height = 120;
        std::vector<HomeCard*> cards{this};
        if (parentWidget()) {
            cards.clear();
            // HomeCard has no Q_OBJECT, so qobject_cast can't pick it out; dynamic_cast can. The
            // page's other children are skipped.
            for (QObject* o : parentWidget()->children())
                if (auto* c = dynamic_cast<HomeCard*>(o)) cards.push_back(c);
        }
        // The search starts from 120, not from the present height, so the row also shrinks again
        // when it gets wider. Setting a height resizes the cards and may run this again for each;
        // it ends once they all have the common height.
        for (const HomeCard* c : cards) height = std::max(height, c->needed(c->width()));
        for (HomeCard* c : cards)
            if (c->height() != height) c->setFixedHeight(height);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is drawn centred on its path, so the path moves in by half the line: 1 for a
        // prominent card, 0.5 for the others. Otherwise the outer half would be cut at the
        // widget's edge.
        const double line = prominent_ ? 2 : 1;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 10, 10);
        p.fillPath(shape, Theme::panelRaised);
        p.setPen(QPen(prominent_ ? Theme::preview : Theme::border, line));
        p.drawPath(shape);
        const QRectF inner = QRectF(rect()).adjusted(14, 14, -14, -14);
        double y = inner.top();
        const int side = 18;
        p.drawPixmap(QRect(int(inner.left()), int(y), side, side),
                     stageSymbols::tinted(symbol_, QSize(side, side), prominent_ ? Theme::preview : QColor(Qt::white)));
        y += side + 8;
        const QFont headline = setupStyle::font(12, true);
        p.setFont(headline);
        p.setPen(Qt::white);
        const double headlineHeight = titleHeight(inner.width());
        p.drawText(QRectF(inner.left(), y, inner.width(), headlineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   title_);
        y += headlineHeight + 8;
        p.setFont(setupStyle::font(11));
        p.setPen(setupStyle::secondary);
        // The text may run into the bottom margin: the extra 14 takes the rectangle down to the
        // card's lower edge, so a small rounding difference cuts no line.
        p.drawText(QRectF(inner.left(), y, inner.width(), inner.bottom() - y + 14), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   text_);
        if (hasFocus()) {
            p.setPen(QPen(Theme::preview, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
        }
    }

private:
    QIcon symbol_;
    QString title_, text_;
    bool prominent_;
};

}  // namespace

// setMode is called without a check and must not be empty, while done may be. The show controller
// is held by reference, with alive_ beside it to tell whether it still exists.
StageHome::StageHome(ShowController& show, std::function<void(Mode)> setMode, std::function<void()> done, QWidget* parent)
    : QWidget(parent), show_(show), alive_(&show), setMode_(std::move(setMode)), doneAction_(std::move(done)) {
    setObjectName(QStringLiteral("stageHome"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(setupStyle::label(QStringLiteral("Il tuo palco"), 26, true));
    summary_ = setupStyle::label(QString(), 13, false, true);
    summary_->setObjectName(QStringLiteral("stageSummary"));
    // The label starts empty and is filled by sync. Reserving the width of a long sample, measured
    // in the label's own font, keeps room for the real summary.
    summary_->setMinimumWidth(summary_->fontMetrics().horizontalAdvance(QStringLiteral("99 schermi · 99 proiettori · tela 99999 × 99999 px")));
    titles->addWidget(summary_);
    header->addLayout(titles);
    header->addStretch(1);

    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(1);
    black_ = new QCheckBox(QStringLiteral("Fuori dagli schermi: nero"));
    black_->setObjectName(QStringLiteral("stageBlack"));
    black_->setFont(setupStyle::font(12, true));
    // Right to left puts the box after its text, at the right end of the header.
    black_->setLayoutDirection(Qt::RightToLeft);
    black_->setToolTip(QStringLiteral("Spento: con «Tutti gli schermi» l'immagine copre tutta la tela, anche fuori dagli schermi"));
    black_->setPalette(Theme::checkBoxPalette(black_->palette()));
    // The layout is the truth, not the box: the new state is written to the layout, then sync sets
    // the switch and its hint from what the layout holds.
    connect(black_, &QCheckBox::toggled, this, [this](bool on) {
        show_.updateLayout([on](ScreenLayout& l) { l.blackOutsideScreens = on; });
        sync();
    });
    switchText->addWidget(black_, 0, Qt::AlignRight);
    blackHint_ = setupStyle::label(QString(), 10, false, true);
    switchText->addWidget(blackHint_, 0, Qt::AlignRight);
    auto* switchBox = new QWidget;
    switchBox->setLayout(switchText);
    switchText->setContentsMargins(0, 0, 12, 0);
    header->addWidget(switchBox);

    guide_ = new QPushButton(QStringLiteral("Guida"));
    guide_->setIcon(stageSymbols::icon(QStringLiteral("questionmark.circle")));
    guide_->setAutoDefault(false);
    connect(guide_, &QPushButton::clicked, this, [this] { show_.openGuide(GuideTopic::stage); });
    header->addWidget(guide_);
    done_ = new QPushButton(QStringLiteral("Fine"));
    done_->setObjectName(QStringLiteral("stageDone"));
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, [this] {
        if (doneAction_) doneAction_();
    });
    header->addWidget(done_);
    column->addLayout(header);

    preview_ = new StagePreview;
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(preview_, 1);

    struct Card {
        const char* symbol;
        QString title, text;
        bool prominent;
        std::function<void()> action;
    };
    const Card table[] = {
        {"plus.rectangle.on.rectangle", QStringLiteral("Aggiungi schermo"),
         QStringLiteral("Un nuovo schermo accanto agli altri, con i suoi proiettori. Il resto non cambia."), true,
         [this] { openSheet(); }},
        {"wand.and.stars", QStringLiteral("Configurazione guidata"),
         QStringLiteral("Ricomincia da capo: i tuoi schermi, quanti proiettori, come sono messi."), false,
         [this] { setMode_(Mode::wizard); }},
        {"square.and.arrow.down", QStringLiteral("Importa Photoshop o SVG"),
         QStringLiteral("Ogni livello del .psd o forma dell'.svg diventa uno schermo, con il suo nome e la sua forma."),
         false, [this] { importPSD(); }},
        {"pencil.and.outline", QStringLiteral("Modifica a mano"),
         QStringLiteral("Sposta, ridimensiona o disegna schermi sulla tela, anche sagomati."), false,
         [this] { setMode_(Mode::editor); }},
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    for (const Card& c : table) {
        // The table is gone when the constructor returns, so the connection below keeps its own
        // copy of the action.
        auto* card = new HomeCard(QString::fromLatin1(c.symbol), c.title, c.text, c.prominent);
        // Queued: a card's action may replace this page.
        connect(card, &QAbstractButton::clicked, this, [action = c.action] { action(); }, Qt::QueuedConnection);
        cards_.push_back(card);
        row->addWidget(card, 1);
    }
    // This makes the cards children of the page, which is where HomeCard::resizeEvent looks for
    // the others of its row.
    column->addLayout(row);

    listener_ = show_.engine().addChangeListener([this] { sync(); });
    connect(&show_, &ShowController::addScreenRequestedChanged, this, [this] { takeRequest(); });
    sync();
}

StageHome::~StageHome() {
    // The listener captures this page, so it must not outlive it. If the controller was destroyed
    // first, show_ can't be used any more and alive_ is null.
    if (alive_) show_.engine().removeChangeListener(listener_);
}

QString StageHome::summary() const {
    return StageWindowRules::summary(show_.engine().layout(), show_.engine().outputs().size());
}

void StageHome::sync() {
    summary_->setText(summary());
    const bool on = show_.engine().layout().blackOutsideScreens;
    {
        // Without the blocker, setChecked would emit toggled, whose handler writes the layout and
        // calls sync again.
        const QSignalBlocker quiet(black_);
        black_->setChecked(on);
    }
    blackHint_->setText(StageWindowRules::blackHint(on));
    preview_->setStage(show_.engine().layout(), show_.engine().outputs());
}

// Does not open the editor itself: it leaves the path with the controller, whose change signal
// makes the setup window choose the page. Without a file panel service, or when no file is chosen,
// nothing changes.
void StageHome::importPSD() {
    FilePanelRequest request;
    request.title = QStringLiteral("Scegli il file Photoshop o SVG con le forme degli schermi");
    request.nameFilters = layoutImport::nameFilters();
    if (!show_.services().filePanels) return;
    const auto path = show_.services().filePanels->openFile(request);
    if (path) show_.setPendingLayoutImport(*path);
}

void StageHome::takeRequest() {
    if (!show_.addScreenRequested()) return;
    // Cleared before the sheet opens, so a second call finds no request. It's used up even if a
    // sheet is already open, since openSheet then returns at once.
    show_.setAddScreenRequested(false);
    openSheet();
}

void StageHome::openSheet() {
    if (sheet_) return;
    std::vector<QString> names;
    for (const auto& s : show_.engine().layout().screens) names.push_back(s.name);
    sheet_ = new AddScreenSheet(show_, names, this);
    // The sheet is the sender here, so it's deleted later and not on the spot. The pointer is
    // cleared right away, which lets addingScreen turn false and a new sheet open before the old
    // one is gone.
    connect(sheet_, &QDialog::finished, this, [this] {
        if (sheet_) sheet_->deleteLater();
        sheet_ = nullptr;
    });
    sheet_->open();
}

void StageHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A request made before this page existed sent its signal too early for it, so it's picked up
    // here.
    takeRequest();
}

bool StageHome::handleKey(QKeyEvent* event) {
    // Escape with Shift or another modifier is left alone. The setup window calls this too, for
    // keys that reached it instead of the page.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
    if (doneAction_) doneAction_();
    return true;
}

void StageHome::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

}  // namespace zevor
