#pragma once
// The content of the window "Strumenti di test": a three-segment bar over the pane of the chosen
// tab. It always opens on "Test uscita"; the tab is not remembered.

#include <QWidget>

#include <optional>

class QButtonGroup;
class QStackedWidget;

namespace zevor {

class OutputTestPane;
class PlaybackEngine;
class ShowController;
class TestTone;

class TestToolsView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { output, check, diagnostics };
    static QString label(Tab t);
    static QString key(Tab t);  // "output", "check", "diagnostics"

    TestToolsView(ShowController& controller, PlaybackEngine& engine, TestTone& tone, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void setTab(Tab t);
    OutputTestPane& outputPane() const { return *output_; }

private:
    Tab tab_ = Tab::output;
    QButtonGroup* segments_ = nullptr;
    QStackedWidget* panes_ = nullptr;
    OutputTestPane* output_ = nullptr;
};

}  // namespace zevor
