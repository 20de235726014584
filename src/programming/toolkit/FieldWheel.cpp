#include "programming/toolkit/FieldWheel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace zevor {

FieldWheelGuard::FieldWheelGuard(QObject* parent) : QObject(parent) {}

bool FieldWheelGuard::isField(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
}

bool FieldWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!isField(w)) return false;
    if (event->type() == QEvent::Polish) {
        // The toolkit gives the focus on a wheel turn to drop-downs and spin
        // boxes; a click or Tab still gives it.
        if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (w->hasFocus()) return false;
    // Refused unhandled: the application hands the turn to the enclosing widgets.
    event->ignore();
    return true;
}

void installFieldWheelGuard(QApplication& app) {
    if (app.findChild<FieldWheelGuard*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app.installEventFilter(new FieldWheelGuard(&app));
}

}  // namespace zevor
