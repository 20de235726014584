/*
 * Reads seconds typed with either decimal separator and builds a spin box on that parser. Checking
 * and converting both strip the suffix and use parseSeconds(), so they agree on what a text means.
 */
#include "app/DurationField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace zevor {

std::optional<double> parseSeconds(const QString& text, int decimals) {
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('s'))) t.chop(1);
    t = t.trimmed();
    static const QRegularExpression number(QStringLiteral("^(\\d+)(?:[.,](\\d*))?$"));
    const auto m = number.match(t);
    if (!m.hasMatch() || m.captured(2).size() > decimals) return std::nullopt;
    bool ok = false;
    // The added zero leaves a digit after the point even when none was typed: "3" and "3," both
    // become "3.0".
    const double v = (m.captured(1) + QLatin1Char('.') + m.captured(2) + QLatin1Char('0')).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

DurationField::DurationField(QWidget* parent) : QDoubleSpinBox(parent) {}

QValidator::State DurationField::validate(QString& input, int&) const {
    QString t = input;
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    t = t.trimmed();
    if (t.isEmpty()) return QValidator::Intermediate;
    const auto v = parseSeconds(t, decimals());
    if (!v) return QValidator::Invalid;
    if (*v > maximum()) return QValidator::Invalid;
    // Too small may still grow, as "1" into "12" with a minimum of 10; more digits never bring a
    // value back under the maximum.
    return *v < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

double DurationField::valueFromText(const QString& text) const {
    QString t = text;
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    // Unreadable text keeps the current value.
    return parseSeconds(t, decimals()).value_or(value());
}

QString DurationField::textFromValue(double value) const {
    // The separator of the locale, without thousands grouping.
    QLocale l = locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(value, 'f', decimals());
}

void DurationField::keyPressEvent(QKeyEvent* e) {
    const bool commit = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The base class goes first, so the callback finds the new value already set.
    QDoubleSpinBox::keyPressEvent(e);
    if (commit && committed) committed();
}

}  // namespace zevor
