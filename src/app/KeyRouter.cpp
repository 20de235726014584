#include "app/KeyRouter.h"

#include "render/FrameClock.h"
#include "shell/RemoteControlApi.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace zevor {

bool hasBlockingModifier(Qt::KeyboardModifiers m) {
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool isTextEditing(const QWidget* focus) {
    if (!focus) return false;
    if (auto* le = qobject_cast<const QLineEdit*>(focus)) return !le->isReadOnly();
    if (auto* te = qobject_cast<const QTextEdit*>(focus)) return !te->isReadOnly();
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(focus)) return !pe->isReadOnly();
    if (auto* sb = qobject_cast<const QAbstractSpinBox*>(focus)) return !sb->isReadOnly();
    if (auto* cb = qobject_cast<const QComboBox*>(focus)) return cb->isEditable();
    return false;
}

QString windowIdOf(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        QVariant id = p->property("zevorWindowId");
        if (id.isValid()) return id.toString();
        if (p->isWindow()) break;
    }
    return {};
}

KeyRouter::KeyRouter(RemoteControlApi* remote, ShowKeyHandler showKeys, QObject* parent)
    : QObject(parent), remote_(remote), showKeys_(std::move(showKeys)) {}

bool KeyRouter::isShowKey(int key) {
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

ShowKeyPress KeyRouter::inputFor(const QKeyEvent& e, QObject* receiver) const {
    QWidget* w = qobject_cast<QWidget*>(receiver);
    QWidget* window = w ? w->window() : QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    if (window && focus && focus->window() != window) focus = window->focusWidget();
    const bool inMainWindow = !main_ || window == main_ || (window && isShowWindow_ && isShowWindow_(window));
    return ShowKeyPress::from(e, isTextEditing(focus ? focus : w), windowIdOf(window), inMainWindow);
}

bool KeyRouter::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::ShortcutOverride) return false;
    // Key events travel up the parent chain; take each once, at its first widget.
    if (!obj->isWidgetType()) return false;
    auto* e = static_cast<QKeyEvent*>(ev);
    if (ev->type() == QEvent::ShortcutOverride) {
        // Learned keys and key learning come before menu shortcuts.
        if (remote_ && remote_->wantsKey(*e)) {
            e->accept();
            return false;
        }
        // Keep show keys away from shortcuts so the key press reaches us.
        if (isShowKey(e->key()) && !hasBlockingModifier(e->modifiers() & ~Qt::KeypadModifier)) {
            e->accept();
            return false;
        }
        return false;
    }
    // An unused key press travels up the parent chain through this filter
    // again: the same event reaching an ancestor of its last receiver.
    auto* w = static_cast<QWidget*>(obj);
    if (e == lastEvent_ && e->timestamp() == lastTimestamp_ && lastReceiver_ && w != lastReceiver_ &&
        w->isAncestorOf(lastReceiver_))
        return false;
    lastEvent_ = e;
    lastTimestamp_ = e->timestamp();
    lastReceiver_ = w;
    // Modal questions, file panels and pop-up menus keep their own keys: Esc
    // cancels them and Page Down scrolls a file list instead of firing a cue.
    if (QWidget* window = w->window(); window && !window->property("zevorWindowId").isValid()) {
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Dialog || type == Qt::Sheet || type == Qt::Popup || type == Qt::Tool) return false;
    }
    if (remote_ && remote_->handleKey(*e)) return true;
    if (showKeys_ && showKeys_(inputFor(*e, obj))) {
        // What the key changed goes to the outputs before the widgets repaint.
        render::FrameClock::shared().runDueFrame();
        return true;
    }
    return false;
}

}  // namespace zevor
