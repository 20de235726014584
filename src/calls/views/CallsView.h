#pragma once
// The window "Chiamate": a thin view over the call server. It keeps no call
// state of its own beyond the audio inputs and, per slot row, whether the copy
// button shows its confirmation and whether the QR popup is open. Main thread.

#include "audio/AudioInputs.h"
#include "calls/CallServer.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;

class QLabel;
class QLineEdit;
class QPushButton;

namespace zevor {
class Scheduler;
}

namespace zevor::calls {

class CallSlotRow;

class CallsView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        CallServer* server = nullptr;       // required
        AudioInputList* inputs = nullptr;   // none: "Nessuno" alone
        Scheduler* scheduler = nullptr;     // required: the copy confirmation's 1.5 s
        // Puts a link on the clipboard; none: the application's clipboard.
        std::function<void(const QString&)> copy;
    };

    explicit CallsView(Services services, QWidget* parent = nullptr);
    ~CallsView() override;

    // Reads the server again (it tells the view itself; tests may call it).
    void refresh();
    // What the probe and the tests read: the status text, "arancione" or "verde", the address line.
    QString statusText() const;
    QString statusDot() const;
    QString addressLine() const;
    const std::vector<CallSlotRow*>& rows() const { return rows_; }
    // The audio inputs offered, as last read.
    const std::vector<AudioInputDevice>& inputs() const { return inputs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadInputs();
    QStringList inputKeys() const;
    void commitPort();

    Services s_;
    std::vector<AudioInputDevice> inputs_;
    QCheckBox* enabled_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusDot_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* noNetwork_ = nullptr;
    QWidget* addressRow_ = nullptr;
    QComboBox* address_ = nullptr;
    QWidget* callsSection_ = nullptr;
    QWidget* returnSection_ = nullptr;
    QWidget* securitySection_ = nullptr;
    QCheckBox* returnVideo_ = nullptr;
    QComboBox* returnAudio_ = nullptr;
    QLineEdit* port_ = nullptr;
    QPushButton* newCode_ = nullptr;
    std::vector<CallSlotRow*> rows_;
    bool updating_ = false;
};

// One call slot: dot, title, guest, badge, copy, QR, close, and the link below.
class CallSlotRow final : public QWidget {
    Q_OBJECT
public:
    CallSlotRow(int number, CallsView::Services services, QWidget* parent = nullptr);
    ~CallSlotRow() override;

    void present(const CallServer::Slot& slot, const QString& link);
    void copyLink();
    void openQR();
    void closeQR();

    // "programma" (on air), "verde" (connected), "grigio" (free).
    QString dot() const { return dotName_; }
    QString title() const;
    QString guest() const;  // empty when hidden
    QString badge() const;  // empty when hidden
    QString link() const { return link_; }
    QString copyText() const;
    bool copied() const { return copied_; }
    bool closeVisible() const;
    bool qrOpen() const;
    // The popup's picture; null when it is closed or the code could not be made.
    QImage qrImage() const { return qrImage_; }
    QWidget* qrPopup() const { return popup_; }

private:
    CallsView::Services s_;
    int number_;
    QString link_;
    QString dotName_;
    bool copied_ = false;
    uint64_t copyGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QImage qrImage_;
    QLabel* dot_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* guest_ = nullptr;
    QLabel* badge_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* qr_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    QFrame* popup_ = nullptr;
};

}  // namespace zevor::calls
