#pragma once
// A panel button with a symbol: alone and centred, or before its text.

#include "shell/PanelButton.h"

namespace zevor {

class SymbolButton : public PanelButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QString& text, QWidget* parent = nullptr, int symbolSize = 12);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString symbol_;
    int size_;
};

}  // namespace zevor
