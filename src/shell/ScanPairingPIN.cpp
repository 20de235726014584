#include "shell/ScanPairingPIN.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zevor {

ScanPairingPIN::ScanPairingPIN(QWidget* parent) : QWidget(parent) {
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
    digits_->setStyleSheet(QStringLiteral("color: yellow;"));
    digits_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    note_ = new QLabel(QStringLiteral("Se non sei stato tu a collegare un iPad, ignora: senza il PIN non entra."), this);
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
    setVisible(pin.has_value());
    if (!pin) return;
    const QString from = address ? QStringLiteral(" (") + *address + QStringLiteral(")") : QString();
    ask_->setText(QStringLiteral("«") + device.value_or(QStringLiteral("iPad")) + QStringLiteral("»") + from +
                  QStringLiteral(" chiede di collegarsi. Scrivi questo PIN su KIVO Scan:"));
    digits_->setText(spaced(*pin));
}

}  // namespace zevor
