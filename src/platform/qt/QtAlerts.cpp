/*
 * Shows alerts and file choosers as modal Qt dialogs, each call returning only when the user has
 * answered. Buttons are reported by their index in the request, and a cancelled chooser gives no
 * value or an empty list.
 */
#include "platform/qt/QtAlerts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zevor {

int QtAlertService::ask(const AlertRequest& request) {
    QMessageBox box;
    box.setText(request.title);
    box.setInformativeText(request.text);
    switch (request.style) {
    case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
    case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
    }
    std::vector<QAbstractButton*> buttons;
    // A request without buttons still gets one, and pressing it returns 0.
    const QStringList labels = request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    for (int i = 0; i < labels.size(); ++i) {
        // The first label is the accepting, default button and the others reject. With exactly two
        // labels Qt ties Escape to the single rejecting one, so dismissing the box returns 1.
        auto* b = box.addButton(labels[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0) box.setDefaultButton(b);
        buttons.push_back(b);
    }
    box.exec();
    // Roles let the platform arrange the buttons in its own order, so the answer is found by
    // pointer and not by position on screen.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    return -1;
}

// Qt expects one string: "A (*.a)" and "B (*.b)" become "A (*.a);;B (*.b)".
static QString filterText(const QStringList& filters) { return filters.join(QStringLiteral(";;")); }

std::optional<QString> QtFilePanels::openFile(const FilePanelRequest& r) {
    const QString path = QFileDialog::getOpenFileName(nullptr, r.title, r.folder, filterText(r.nameFilters));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QStringList QtFilePanels::openFiles(const FilePanelRequest& r) {
    return QFileDialog::getOpenFileNames(nullptr, r.title, r.folder, filterText(r.nameFilters));
}

std::optional<QString> QtFilePanels::openFolder(const FilePanelRequest& r) {
    // Built by hand because the static folder chooser has no parameter for the accept label.
    QFileDialog dialog(nullptr, r.title, r.folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!r.acceptLabel.isEmpty()) dialog.setLabelText(QFileDialog::Accept, r.acceptLabel);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtFilePanels::saveFile(const FilePanelRequest& r) {
    QString start = r.folder;
    // Folder "/shows" and name "a.txt" start at "/shows/a.txt"; without a folder the name stands
    // alone, since a leading slash would point to the root.
    if (!r.suggestedName.isEmpty()) start = start.isEmpty() ? r.suggestedName : start + QLatin1Char('/') + r.suggestedName;
    const QString path = QFileDialog::getSaveFileName(nullptr, r.title, start, filterText(r.nameFilters));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace zevor
