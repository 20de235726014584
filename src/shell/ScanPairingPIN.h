#pragma once
// A pairing prompt: while a device asks to pair, the PIN to type on it in large yellow digits,
// with who asks and a reassuring note. The scan and calibration windows draw it for the scan
// tablet, the sync window for another computer, each with its own words.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zevor {

class ScanPairingPIN final : public QWidget {
public:
    struct Texts {
        // The line above the digits, from who asks (absent when unknown) and where it asks from.
        std::function<QString(const std::optional<QString>& device, const std::optional<QString>& address)> prompt;
        QString note;
    };
    // The scan tablet's words: "«iPad» chiede di collegarsi. Scrivi questo PIN su KIVO Scan:".
    static Texts scanTexts();

    explicit ScanPairingPIN(QWidget* parent = nullptr);
    ScanPairingPIN(Texts texts, QColor digits, QWidget* parent = nullptr);

    // Shown while `pin` holds a PIN; `address`, where the device asks from, goes into the prompt.
    // Texts that did not change are left alone, so a selected PIN stays selected.
    void showRequest(const std::optional<QString>& device, const std::optional<QString>& pin,
                     const std::optional<QString>& address = std::nullopt);
    // "1 2 3 4": digits apart, easier to read off across a room.
    static QString spaced(const QString& pin);

    QLabel* ask() const { return ask_; }
    QLabel* digits() const { return digits_; }
    QLabel* note() const { return note_; }

private:
    Texts texts_;
    QLabel* ask_;
    QLabel* digits_;
    QLabel* note_;
};

}  // namespace zevor
