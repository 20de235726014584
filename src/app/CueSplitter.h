#pragma once
// The CUE area above and a panel below it (the audio mixer), with a black
// handle between them. Until the operator drags the handle or the panel asks
// for a height, the share follows the window's size: the CUE area keeps two
// full tile rows and a panel without room folds to its header. The
// operator's choice is kept in the settings; at the next launch it gives way
// to the two rows when the window is smaller than it was.

#include "app/CuePanelLayout.h"

#include <QSplitter>

namespace zevor {

class SettingsStore;

class CueSplitter final : public QSplitter {
    Q_OBJECT
public:
    // The panel reports its heights: header alone as its minimum height, full
    // as its maximum, and the least that shows its controls as the property
    // "zevorUsefulHeight".
    CueSplitter(QWidget* cueArea, SettingsStore* settings, QWidget* parent = nullptr);
    void setPanel(QWidget* panel);
    QWidget* panel() const { return panel_; }
    // The panel asks for `height` (0: its header alone); the CUE area keeps one row.
    void askPanelHeight(int height);
    int panelShare() const;
    cuePanel::Heights heights() const;

    static inline const QString settingKey = QStringLiteral("mixerPanelHeight");

protected:
    void resizeEvent(QResizeEvent* e) override;
    QSplitterHandle* createHandle() override;

private:
    void place(int panelHeight);
    int cueNeeds() const;
    QWidget* cueArea_;
    QWidget* panel_ = nullptr;
    SettingsStore* settings_;
    bool placing_ = false;
    bool chosenNow_ = false;  // the operator moved the rule since the launch
};

}  // namespace zevor
