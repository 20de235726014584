#pragma once
// The identification cards: one frameless, click-through window per card on
// top of everything (output windows included) for six seconds, without
// taking the keyboard focus. A display's card goes on the real display with
// its id; a window's card keeps its frame.

#include "control/Services.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScreen;

namespace zevor {

class Diagnostics;
class Scheduler;

// How a card is drawn in a window of a given size.
struct CardMetrics {
    double s = 0;          // the smaller side
    double outline = 0;    // 0.012 s, at least 4
    double margin = 0;     // 0.02 s
    double radius = 0;     // 0.03 s
    double numberFont = 0; // 0.42 s before shrinking
    double titleFont = 0;
    double subtitleFont = 0;
    double detailFont = 0;
    static CardMetrics of(QSizeF size);
};

class IdentifyCardView : public QWidget {
public:
    explicit IdentifyCardView(IdentificationCard card, QWidget* parent = nullptr);
    const IdentificationCard& card() const { return card_; }
    static QColor accent(bool highlighted);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    IdentificationCard card_;
};

class ScreenIdentifier : public QObject, public ScreenIdentifierService {
    Q_OBJECT
public:
    static constexpr double kSeconds = 6;
    static QString windowTitle() { return QStringLiteral("Scheda di identificazione"); }

    explicit ScreenIdentifier(Scheduler& scheduler, Diagnostics* log = nullptr, QObject* parent = nullptr);
    ~ScreenIdentifier() override;

    void show(const std::vector<IdentificationCard>& cards) override;
    void hide() override;

    // The cards shown now, with the frames their windows got.
    std::vector<IdentificationCard> shown() const;
    const std::vector<QPointer<IdentifyCardView>>& windows() const { return windows_; }
    // Raises the cards again (an output window came up over them).
    void raiseAll();
    // Where a card goes among these screens: on the display with its id (the
    // offset inside it kept, pixels made logical), else its frame as given.
    static QRect placed(const IdentificationCard& card, const std::function<QScreen*(uint32_t)>& screenFor);

    // The screen of a display id; by default the application's own lookup.
    std::function<QScreen*(uint32_t)> screenFor;

protected:
    // While cards show, another window coming up (an output window) puts the
    // cards back on top of it on the next turn.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCard(const QObject* window) const;
    Scheduler& scheduler_;
    bool raisePending_ = false;
    Diagnostics* log_ = nullptr;
    std::vector<QPointer<IdentifyCardView>> windows_;
    std::optional<uint64_t> closeTask_;
    bool waylandNoted_ = false;
};

}  // namespace zevor
