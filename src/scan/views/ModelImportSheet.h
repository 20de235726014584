#pragma once
// "Importa modello": the loaded model's check before it replaces the venue model (unit, axis,
// ground and centre, one real length), its dimensions live, and the packets built on the files
// pool. "Annulla" while they are built cancels the import: nothing is handed over.

#include "scan/ModelImporter.h"
#include "scan/ScanStore.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zevor {
class WorkRunner;
}

namespace zevor::scan {

class ModelImportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int64_t kHeavyTriangles = 3000000;

    ModelImportSheet(std::shared_ptr<const ImportedModel> model, bool replacing, ModelImportOptions start,
                     WorkRunner& files, QWidget* parent = nullptr);
    ~ModelImportSheet() override;

    // The packets and the model's name, on the main thread, unless the sheet was cancelled meanwhile.
    std::function<void(const std::vector<PacketRef>&, const QString&)> onImport;

    const ModelImportOptions& options() const { return options_; }
    bool working() const { return working_; }
    void importNow();
    // Visible rows top to bottom, as the probe and the tests read them.
    QStringList lines() const;
    // Sets a labelled control ("Unità del file", "Conosco una misura reale", …); false when none.
    bool setControl(const QString& label, const QString& value);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void refresh();
    void lengthEdited();

    std::shared_ptr<const ImportedModel> model_;
    bool replacing_;
    ModelImportOptions options_;
    WorkRunner& files_;
    bool working_ = false;
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);

    QLabel* heavy_ = nullptr;
    QComboBox* unit_ = nullptr;
    QCheckBox* known_ = nullptr;
    QWidget* lengthRow_ = nullptr;
    QLineEdit* length_ = nullptr;
    QLabel* lengthNote_ = nullptr;
    QCheckBox* zUp_ = nullptr;
    QCheckBox* recenter_ = nullptr;
    QLabel* dimensions_ = nullptr;
    QLabel* replacingNote_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* fileValue_ = nullptr;
    QLabel* trianglesValue_ = nullptr;
};

}  // namespace zevor::scan
