#pragma once
// The alerts and file panels a person answers.

#include "platform/Alerts.h"

namespace zevor {

// QMessageBox and QFileDialog (needs a QApplication).
class QtAlertService final : public AlertService {
public:
    int ask(const AlertRequest& request) override;
};

class QtFilePanels final : public FilePanels {
public:
    std::optional<QString> openFile(const FilePanelRequest& request) override;
    QStringList openFiles(const FilePanelRequest& request) override;
    std::optional<QString> openFolder(const FilePanelRequest& request) override;
    std::optional<QString> saveFile(const FilePanelRequest& request) override;
};

}  // namespace zevor
