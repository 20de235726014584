#pragma once
// Application-wide key handling: every key press goes to the remote control's
// learned keys first, then to the show keys (a ShowKeyPress for the
// controller's handleKey); a key either one uses goes no further (a focused
// button never takes Space from GO).

#include "control/ShowController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

namespace zevor {

class RemoteControlApi;

// True while Shift, Control, Alt or Meta is held (those keys are left to menus).
bool hasBlockingModifier(Qt::KeyboardModifiers m);
// Whether the focus widget edits text (line/text edits, editable spin/combo boxes).
bool isTextEditing(const QWidget* focus);
// The id a window carries ("main", "layout", …), or "".
QString windowIdOf(const QWidget* w);

class KeyRouter : public QObject {
    Q_OBJECT
public:
    using ShowKeyHandler = std::function<bool(const ShowKeyPress&)>;

    KeyRouter(RemoteControlApi* remote, ShowKeyHandler showKeys, QObject* parent = nullptr);

    // The main window, once it exists.
    void setMainWindow(QWidget* w) { main_ = w; }
    // Windows where the show keys act as in the main window: the outputs and
    // control monitors, which may cover the operator's only display.
    void setShowWindows(std::function<bool(const QWidget* window)> isShowWindow) { isShowWindow_ = std::move(isShowWindow); }

    bool eventFilter(QObject* obj, QEvent* ev) override;

    // Keys the show handler may use, so they are kept from shortcuts and buttons.
    static bool isShowKey(int key);

    // The press as the show keys see it: the focus widget, the event's window
    // and whether that window counts as the main window.
    ShowKeyPress inputFor(const QKeyEvent& e, QObject* receiver) const;

private:
    RemoteControlApi* remote_;
    ShowKeyHandler showKeys_;
    QWidget* main_ = nullptr;
    std::function<bool(const QWidget*)> isShowWindow_;
    const QKeyEvent* lastEvent_ = nullptr;
    quint64 lastTimestamp_ = 0;
    QPointer<QWidget> lastReceiver_;
};

}  // namespace zevor
