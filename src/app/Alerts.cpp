/*
 * Shows an alert as a modal warning box and returns the clicked button's index in the request.
 */
#include "app/Alerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace zevor {

int MessageBoxPresenter::ask(const AlertRequest& alert) {
    QMessageBox box(parent_);
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    std::vector<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        auto* b = box.addButton(alert.buttons[i], QMessageBox::ActionRole);
        buttons.push_back(b);
        if (i == 0) box.setDefaultButton(b);
    }
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    // With an empty button list Qt adds its own OK, which matches nothing here either.
    return -1;
}

}  // namespace zevor
