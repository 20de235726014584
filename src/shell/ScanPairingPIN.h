#pragma once
// The scan tablet's pairing prompt: while a tablet asks to pair, the PIN to
// type on it in large yellow digits, with who asks and a reassuring note.
// The scan window and the calibration window draw it alike.

#include <QWidget>

#include <optional>

class QLabel;

namespace zevor {

class ScanPairingPIN final : public QWidget {
public:
    explicit ScanPairingPIN(QWidget* parent = nullptr);

    // Shown while `pin` holds a PIN; `device` is the tablet's name ("iPad" when unknown),
    // `address` where it asks from, written after the name when known.
    void showRequest(const std::optional<QString>& device, const std::optional<QString>& pin,
                     const std::optional<QString>& address = std::nullopt);
    // "1 2 3 4": digits apart, easier to read off across a room.
    static QString spaced(const QString& pin);

    QLabel* ask() const { return ask_; }
    QLabel* digits() const { return digits_; }
    QLabel* note() const { return note_; }

private:
    QLabel* ask_;
    QLabel* digits_;
    QLabel* note_;
};

}  // namespace zevor
