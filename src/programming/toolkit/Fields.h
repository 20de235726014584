#pragma once
// The small editing fields of the programming panels: seconds, a slider over
// a real range, and a colour well over the show's hex texts.

#include <QColor>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include <optional>

namespace zevor {

// Picks a colour; the application's shows a dialog, tests answer from a queue.
class ColorChooser {
public:
    virtual ~ColorChooser() = default;
    // None when cancelled. Never with opacity.
    virtual std::optional<QColor> choose(const QColor& initial, const QString& title) = 0;
};

class QtColorChooser final : public ColorChooser {
public:
    std::optional<QColor> choose(const QColor& initial, const QString& title) override;
};

// Seconds as the operator's locale writes them, 0 to 2 decimals, held to
// 0 … 24 h. A value is applied when the edit is committed and reads as a number;
// anything else puts the last value back.
class SecondsField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr double kMax = 24 * 3600;
    explicit SecondsField(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows the value (clamped) without announcing it.
    void setValue(double seconds);
    // The text the field shows for a value.
    QString textFor(double seconds) const;
    // A committed text as seconds (huge values held to kMax); none when it is
    // not a number or negative.
    std::optional<double> parse(const QString& text) const;

signals:
    void committed(double seconds);

private:
    void commit();
    double value_ = 0;
};

// A horizontal slider over min … max, continuous (1000 steps).
class DoubleSlider : public QSlider {
    Q_OBJECT
public:
    explicit DoubleSlider(double min = 0, double max = 1, QWidget* parent = nullptr);

    double doubleValue() const;
    // Moves the handle without announcing it.
    void setDoubleValue(double v);

signals:
    // Only when the operator moves it.
    void doubleValueMoved(double v);

private:
    double min_, max_;
};

// A colour swatch; a click asks the chooser. Reads and writes "#RRGGBB";
// an unreadable text shows white.
class ColorWell : public QWidget {
    Q_OBJECT
public:
    explicit ColorWell(ColorChooser* chooser, QWidget* parent = nullptr);

    QString hex() const { return hex_; }
    QColor color() const;
    void setHex(const QString& hex);
    QSize sizeHint() const override { return {44, 22}; }
    // What a click does (public for tests and keyboard use).
    void choose();

signals:
    void hexChanged(const QString& hex);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    ColorChooser* chooser_;
    QString hex_ = QStringLiteral("#FFFFFF");
};

}  // namespace zevor
