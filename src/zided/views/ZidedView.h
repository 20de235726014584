#pragma once
// The content of window "zided" («iPad di zided»): the service switch with its network state,
// the PIN while a tablet asks to pair, and the paired tablets with their role and forget button.
// It keeps only the tablet whose forgetting waits for confirmation; everything else follows the
// source. Shown, it opens pairing on the server; hidden or gone, it closes it.

#include "zided/views/ZidedViewSource.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace zevor {
class PairingWhileShown;
}

namespace zevor {
class AlertService;
class ScanPairingPIN;
class SectionBox;
}  // namespace zevor

namespace zevor::zided {

// One entry of a row's role picker; no role: the divider.
struct RoleEntry {
    QString text;
    std::optional<ZidedRole> role;
    bool operator==(const RoleEntry&) const = default;
};
// The picker's entries for a tablet with `current`, over the show's board cues.
std::vector<RoleEntry> roleEntries(const ZidedRole& current, const std::vector<ZidedBoardCue>& boardCues);

class ZidedView : public QWidget {
    Q_OBJECT
public:
    ZidedView(ZidedViewSource& source, AlertService* alerts, QWidget* parent = nullptr);
    ~ZidedView() override;

    struct RowView {
        QString id, name, status, role;
        QStringList entries;  // "---" for the divider
    };
    // Every visible text in layout order; the switch as "[x] …" or "[ ] …".
    QStringList texts() const;
    // The PIN as shown, when shown.
    std::optional<QString> pin() const;
    std::vector<RowView> rows() const;

    // As clicks; false when the control is missing, hidden or disabled.
    bool setSwitch(bool on);
    bool chooseRole(const QString& deviceID, const QString& entry);
    // The row's forget button: the confirmation is asked once the click has returned.
    bool pressForget(const QString& deviceID);
    // Asks to forget `device`; on "Dimentica" forgets its id, whatever the rows are by then.
    void confirmForget(const ZidedServer::Device& device);
    const std::optional<ZidedServer::Device>& forgetting() const { return forgetting_; }
    void refresh();

protected:

private:
    class DeviceRow;
    DeviceRow* row(const QString& deviceID) const;

    ZidedViewSource& source_;
    AlertService* alerts_;
    std::optional<ZidedServer::Device> forgetting_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QWidget* content_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QLabel* enableCaption_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* localNetwork_ = nullptr;
    SectionBox* pairingBox_ = nullptr;
    ScanPairingPIN* pairing_ = nullptr;
    SectionBox* devicesBox_ = nullptr;
    QLabel* noDevices_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<DeviceRow*> rows_;
    bool dotGreen_ = false;
    bool dotDrawn_ = false;
    std::unique_ptr<PairingWhileShown> pairingWhileShown_;  // last: it goes first
};

}  // namespace zevor::zided
