#pragma once
// Modal questions to the operator, behind an interface so tests answer them.

#include <QString>
#include <QStringList>

class QWidget;

namespace zevor {

struct AlertRequest {
    QString message;
    QString informativeText;
    QStringList buttons;  // in display order; the first is the default
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Index of the chosen button; -1 when the alert was dismissed.
    virtual int ask(const AlertRequest& alert) = 0;
};

// QMessageBox, modal to `parent` (may be null).
class MessageBoxPresenter final : public AlertPresenter {
public:
    explicit MessageBoxPresenter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    int ask(const AlertRequest& alert) override;

private:
    QWidget* parent_;
};

}  // namespace zevor
