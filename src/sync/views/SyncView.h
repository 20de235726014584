#pragma once
// The content of window "sync" ("Computer di riserva"): the role of this computer, then the
// principal's side (network, PIN, paired computers) or the follower's (link, pairing, principals
// found, outputs, rights, takeover, media). It keeps only the typed PIN and the computer whose
// forgetting waits for confirmation; everything else follows the source, rows updated in place.

#include "sync/views/SyncViewSource.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace zevor {
class PairingWhileShown;
}

namespace zevor {
class AlertService;
class FilePanels;
class ScanPairingPIN;
}  // namespace zevor

namespace zevor::sync {

struct SyncViewServices {
    AlertService* alerts = nullptr;
    FilePanels* panels = nullptr;
    QString home;  // written "~" in the media folder line; empty: the user's home
};

class SyncView : public QWidget {
    Q_OBJECT
public:
    SyncView(SyncViewSource& source, SyncViewServices services, QWidget* parent = nullptr);
    ~SyncView() override;

    const QString& pin() const { return pin_; }
    const std::optional<SyncBackup>& forgetting() const { return forgetting_; }
    // Asks to forget `backup`; on "Dimentica" forgets its id, whatever the rows are by then.
    void confirmForget(const SyncBackup& backup);
    void chooseMediaFolder();

    // Visible items top to bottom ("testo: …", "pulsante: … [disattivato]", "casella: … sì|no",
    // "scelta: TITOLO = VALORE", "campo: TITOLO = VALORE").
    QStringList lines() const;
    // Clicks the first visible, enabled button with this text (or help text); false when none.
    bool click(const QString& text);
    // Sets a labelled control: a checkbox ("sì"/"no"), a choice, the stepper, a field.
    bool setControl(const QString& label, const QString& value);
    // Into the focused field, else the first visible one.
    bool typeText(const QString& text);
    bool pressKey(const QString& key);
    // How many times a paired computer's row was built (not updated in place).
    int rowBuilds() const { return rowBuilds_; }
    void refresh();

protected:

private:
    class BackupRow;
    class FoundRow;
    void refreshPrincipal(const SyncViewState& s);
    void refreshFollower(const SyncViewState& s);
    void refreshOutputs(const SyncViewState& s);
    QLineEdit* targetField() const;

    SyncViewSource& source_;
    SyncViewServices services_;
    QString pin_;
    std::optional<SyncBackup> forgetting_;
    int rowBuilds_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // role
    QWidget* roleBox_ = nullptr;
    QButtonGroup* roles_ = nullptr;
    QLabel* roleDescription_ = nullptr;
    // principal
    QWidget* principal_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* networkText_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* suspended_ = nullptr;
    QLabel* localNetworkHelp_ = nullptr;
    ScanPairingPIN* pairing_ = nullptr;
    QLabel* noBackups_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<BackupRow*> rows_;
    // follower
    QWidget* follower_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* statusCaption_ = nullptr;
    QPushButton* takeOver_ = nullptr;
    QPushButton* stopFollowing_ = nullptr;
    QPushButton* resume_ = nullptr;
    QGroupBox* firstPairing_ = nullptr;
    QLabel* firstPairingText_ = nullptr;
    QLineEdit* pinField_ = nullptr;
    QPushButton* submit_ = nullptr;
    QLabel* noFound_ = nullptr;
    QVBoxLayout* foundLayout_ = nullptr;
    std::vector<QWidget*> foundRows_;
    std::vector<QString> foundNames_;
    QGroupBox* outputsBox_ = nullptr;
    QLabel* noOutputs_ = nullptr;
    QVBoxLayout* pickersLayout_ = nullptr;
    std::vector<QWidget*> pickers_;
    std::vector<std::pair<QUuid, QString>> pickerOutputs_;
    std::vector<ScreenInfo> pickerScreens_;
    QGroupBox* rightsBox_ = nullptr;
    QLabel* rightsHere_ = nullptr;
    QGroupBox* takeoverBox_ = nullptr;
    QCheckBox* autoTakeover_ = nullptr;
    QWidget* stepperRow_ = nullptr;
    QLabel* stepperLabel_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    QLabel* folderLine_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QPushButton* clearFolder_ = nullptr;
    QGroupBox* mediaBox_ = nullptr;
    QLabel* mediaIcon_ = nullptr;
    QLabel* mediaText_ = nullptr;
    std::vector<QLabel*> missingNames_;
    QPushButton* recheck_ = nullptr;
    std::unique_ptr<PairingWhileShown> pairingWhileShown_;  // last: it goes first
};

}  // namespace zevor::sync
