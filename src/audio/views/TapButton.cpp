/*
 * Draws a tap-tempo button that follows the engine's beat clock. A click only tells the engine,
 * and the label changes when the engine reports a new tempo. Each new beat lights the dot and
 * schedules one task that darkens it again; the pending task's id is kept so that a later beat or
 * the destructor can cancel it.
 */
#include "audio/views/TapButton.h"

#include "shell/Theme.h"
#include "audio/AudioTexts.h"
#include "audio/ModulationEngine.h"

#include <QPainter>
#include <QPointer>

namespace zevor {

TapButton::TapButton(ModulationEngine& engine, Scheduler& scheduler, QWidget* parent)
    : PanelButton(audioTexts::tap(engine.bpm()), parent), engine_(engine), scheduler_(scheduler),
      lastCount_(engine.beatCount()) {
    setActive(false);
    setActiveColor(Theme::preview);
    setMinimumButtonHeight(26);
    setPadding(6);
    setToolTip(audioTexts::tapHelp);
    connect(this, &QAbstractButton::clicked, this, [this] { engine_.tap(); });
    connect(&engine, &ModulationEngine::tempoChanged, this, [this] {
        setText(audioTexts::tap(engine_.bpm()));
        updateGeometry();
    });
    connect(&engine, &ModulationEngine::beatChanged, this, &TapButton::beat);
}

TapButton::~TapButton() {
    if (off_) scheduler_.cancel(*off_);
}

void TapButton::beat() {
    // The signal may come without a new beat, so the count decides. It starts at the engine's
    // current count, so building the button does not flash it.
    if (engine_.beatCount() == lastCount_) return;
    lastCount_ = engine_.beatCount();
    flash_ = true;
    update();
    // A beat within 0.1 s of the last one restarts the flash; the older task would otherwise cut
    // it short.
    if (off_) scheduler_.cancel(*off_);
    QPointer<TapButton> self(this);
    off_ = scheduler_.after(kFlash, [self] {
        if (!self) return;
        self->off_.reset();
        self->flash_ = false;
        self->update();
    });
}

QSize TapButton::sizeHint() const {
    const QSize s = PanelButton::sizeHint();
    // Room for the dot, which paintEvent draws from x = 6 to 13.
    return {s.width() + 12, s.height()};
}

void TapButton::paintEvent(QPaintEvent* e) {
    PanelButton::paintEvent(e);
    // The dot, at the left of the label.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Off: the label's colour at 40 % (the button is always dark).
    const QColor dot = flash_ ? Theme::preview : QColor(255, 255, 255, 102);
    p.setBrush(dot);
    p.drawEllipse(QRectF(6, height() / 2.0 - 3.5, 7, 7));
}

}  // namespace zevor
