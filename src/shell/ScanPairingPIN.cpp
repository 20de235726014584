/*
 * Builds a column of prompt, digits and note that starts hidden and is driven by showRequest. The
 * wording comes in as a Texts value, fixed at construction, whose prompt function is called for
 * each request with the device and address.
 */
#include "shell/ScanPairingPIN.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zevor {

namespace {
// Setting a label's text drops its selection, even when the text is the same.
void setTextIfChanged(QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
}
}  // namespace

ScanPairingPIN::Texts ScanPairingPIN::scanTexts() {
    Texts t;
    t.prompt = [](const std::optional<QString>& device, const std::optional<QString>& address) {
        // Without an address the brackets vanish altogether; without a device name the prompt says
        // «iPad».
        const QString from = address ? QStringLiteral(" (") + *address + QStringLiteral(")") : QString();
        return QStringLiteral("«") + device.value_or(QStringLiteral("iPad")) + QStringLiteral("»") + from +
               QStringLiteral(" chiede di collegarsi. Scrivi questo PIN su KIVO Scan:");
    };
    t.note = QStringLiteral("Se non sei stato tu a collegare un iPad, ignora: senza il PIN non entra.");
    return t;
}

ScanPairingPIN::ScanPairingPIN(QWidget* parent) : ScanPairingPIN(scanTexts(), QColor(Qt::yellow), parent) {}

ScanPairingPIN::ScanPairingPIN(Texts texts, QColor digits, QWidget* parent) : QWidget(parent), texts_(std::move(texts)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    ask_ = new QLabel(this);
    ask_->setWordWrap(true);
    digits_ = new QLabel(this);
    QFont pf(QStringLiteral("monospace"));
    pf.setStyleHint(QFont::Monospace);
    pf.setPointSize(30);
    pf.setBold(true);
    digits_->setFont(pf);
    digits_->setStyleSheet(QStringLiteral("color: %1;").arg(digits.name()));
    digits_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    note_ = new QLabel(texts_.note, this);
    note_->setWordWrap(true);
    QFont small = note_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note_->setFont(small);
    note_->setStyleSheet(QStringLiteral("color: palette(mid);"));
    column->addWidget(ask_);
    column->addWidget(digits_);
    column->addWidget(note_);
    setVisible(false);
}

// The space goes before each character but the first, so there is none at either end and an empty
// PIN stays empty.
QString ScanPairingPIN::spaced(const QString& pin) {
    QString out;
    for (qsizetype i = 0; i < pin.size(); ++i) {
        if (i) out += QLatin1Char(' ');
        out += pin[i];
    }
    return out;
}

void ScanPairingPIN::showRequest(const std::optional<QString>& device, const std::optional<QString>& pin,
                                 const std::optional<QString>& address) {
    // True when the state is wrong: hidden with a PIN, or shown without one. isHidden reads the
    // widget's own flag, whereas isVisible would also be false while the parent window is hidden.
    if (isHidden() == pin.has_value()) setVisible(pin.has_value());
    if (!pin) return;
    // Calling an empty std::function would throw, so a missing prompt gives an empty line.
    setTextIfChanged(ask_, texts_.prompt ? texts_.prompt(device, address) : QString());
    setTextIfChanged(digits_, spaced(*pin));
}

}  // namespace zevor
