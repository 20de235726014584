#pragma once
// Drop-downs, spin and seconds boxes and sliders take the mouse wheel only
// while they have the keyboard focus; otherwise the wheel goes on to what
// holds them, so scrolling a panel never edits the field that passes under
// the pointer. One filter on the application covers every window.

#include <QObject>

class QApplication;
class QWidget;

namespace zevor {

class FieldWheelGuard : public QObject {
    Q_OBJECT
public:
    explicit FieldWheelGuard(QObject* parent = nullptr);
    // A field whose value the wheel changes (scroll bars are not fields).
    static bool isField(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs one guard on the application (a second call does nothing).
void installFieldWheelGuard(QApplication& app);

}  // namespace zevor
