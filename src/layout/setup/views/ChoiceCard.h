#pragma once
// A selectable option card: a symbol, a title and an optional text that
// wraps onto as many lines as it needs. It keeps no state of its own: the
// page that shows it says whether it is selected.

#include <QAbstractButton>
#include <QIcon>

#include <optional>

namespace zevor {

class ChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    static constexpr int kSymbolBox = 30;

    ChoiceCard(const QString& symbol, const QString& title, std::optional<QString> text, bool selected,
               QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    const QString& title() const { return title_; }
    const std::optional<QString>& text() const { return text_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);

    // The height the content needs at this card width (margins included).
    int contentHeight(int width) const;
    // Where the title and the text go in a card of this width.
    QRectF titleRect(int width) const;
    QRectF textRect(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return contentHeight(width); }

protected:
    void paintEvent(QPaintEvent*) override;
    // Return and Enter belong to the page's default action, never to a card.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QFont titleFont() const;
    QFont textFont() const;
    QFont symbolFont() const;

    QString symbol_;
    QString title_;
    std::optional<QString> text_;
    bool selected_ = false;
    QIcon icon_;
};

}  // namespace zevor
