#pragma once
// The content of the window "Strumenti di test": a three-segment bar over the pane of the chosen
// tab. It always opens on "Test uscita"; the tab is not remembered.

#include <QWidget>

#include <optional>

class QButtonGroup;
class QStackedWidget;

namespace zevor {

class DiagnosticsPane;
class FileReveal;
class OutputTestPane;
class ShowCheckPane;
class PlaybackEngine;
class ShowController;
class TestTone;

class TestToolsView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { output, check, diagnostics };
    static QString label(Tab t);
    static QString key(Tab t);  // "output", "check", "diagnostics"

    // `reveal` (not owned) shows a support report in the file manager; none leaves that button out.
    TestToolsView(ShowController& controller, PlaybackEngine& engine, TestTone& tone, FileReveal* reveal = nullptr,
                  QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void setTab(Tab t);
    OutputTestPane& outputPane() const { return *output_; }
    // The check and diagnostics panes are made anew each time their tab is shown; none otherwise.
    ShowCheckPane* checkPane() const { return check_; }
    DiagnosticsPane* diagnosticsPane() const { return diagnostics_; }

private:
    Tab tab_ = Tab::output;
    QButtonGroup* segments_ = nullptr;
    QStackedWidget* panes_ = nullptr;
    OutputTestPane* output_ = nullptr;
    ShowCheckPane* check_ = nullptr;
    DiagnosticsPane* diagnostics_ = nullptr;
    QWidget* checkSlot_ = nullptr;
    QWidget* diagnosticsSlot_ = nullptr;
    ShowController& controller_;
    FileReveal* reveal_;
};

}  // namespace zevor
