#include "platform/Alerts.h"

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
    const QStringList labels = request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = box.addButton(labels[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0) box.setDefaultButton(b);
        buttons.push_back(b);
    }
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    return -1;
}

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
    const QString path = QFileDialog::getExistingDirectory(nullptr, r.title, r.folder);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtFilePanels::saveFile(const FilePanelRequest& r) {
    QString start = r.folder;
    if (!r.suggestedName.isEmpty()) start = start.isEmpty() ? r.suggestedName : start + QLatin1Char('/') + r.suggestedName;
    const QString path = QFileDialog::getSaveFileName(nullptr, r.title, start, filterText(r.nameFilters));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

int ScriptedAlerts::ask(const AlertRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return 0;
    const int a = answers_.front();
    answers_.pop_front();
    return a;
}

QStringList ScriptedFilePanels::next(const FilePanelRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return {};
    QStringList a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<QString> ScriptedFilePanels::openFile(const FilePanelRequest& r) {
    auto a = next(r);
    if (a.isEmpty()) return std::nullopt;
    return a.first();
}

QStringList ScriptedFilePanels::openFiles(const FilePanelRequest& r) { return next(r); }

std::optional<QString> ScriptedFilePanels::openFolder(const FilePanelRequest& r) { return openFile(r); }

std::optional<QString> ScriptedFilePanels::saveFile(const FilePanelRequest& r) { return openFile(r); }

}  // namespace zevor
