#pragma once
// Return in a sheet's text field submits the field and stays there: the
// sheet's default button takes Return only when no text is being edited.

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace zevor {

class KeepReturnInField final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (auto* edit = qobject_cast<QLineEdit*>(o)) {
            emit edit->returnPressed();
            emit edit->editingFinished();
        }
        return true;
    }
};

inline void keepReturn(QLineEdit* edit) { edit->installEventFilter(new KeepReturnInField(edit)); }

}  // namespace zevor
