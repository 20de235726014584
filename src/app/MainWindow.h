#pragma once
// The main window: top bar with the mode switcher, side menu, monitor section
// with the live surface (PREVIEW, the GO and transition column, PROGRAM),
// programming area with the inspector (not in live), bottom bar. Every control
// calls a public command method of the controller.

#include "app/ShellContext.h"
#include "control/WorkMode.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QKeySequence>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QDialog;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

class QMenu;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class BigButton;
class CueSplitter;
class HeaderBar;
class PanelButton;
class TBar;
class VerticalFader;
class RemoteStatusBadge;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ShellContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Both questions (leaving live, unsaved changes); quits when they allow it.
    bool requestQuit();
    // The show's file when it has one, else a new one; true when written.
    bool saveShow();

    // "<file or show name>" + " — modificato" while unsaved.
    static QString titleFor(const ShowController& c);
    // The size it opens at on a screen with that free area.
    static QSize defaultSize(const QRect& available);

    // Controls, for the tutorial highlights and tests.
    BigButton* goButton() const { return go_; }
    // The CUE area and the panel under it; none without a panel.
    CueSplitter* cueSplitter() const { return cueSplit_; }
    BigButton* stopButton() const { return stop_; }
    PanelButton* cutButton() const { return cut_; }
    PanelButton* mixButton() const { return mix_; }
    PanelButton* blackButton() const { return black_; }
    PanelButton* ftbButton() const { return ftb_; }
    PanelButton* freezeButton() const { return freeze_; }
    PanelButton* nextStandbyButton() const { return nextStandby_; }
    PanelButton* previousStandbyButton() const { return previousStandby_; }
    PanelButton* modeButton(WorkMode m) const { return modeButtons_.at(m); }
    PanelButton* midiLearnButton() const { return midiLearn_; }
    PanelButton* outputButton() const { return output_; }
    PanelButton* newShowButton() const { return newButton_; }
    PanelButton* openShowButton() const { return openButton_; }
    PanelButton* saveButton() const { return saveButton_; }
    PanelButton* saveAsButton() const { return saveAsButton_; }
    PanelButton* identifyButton() const { return identify_; }
    QComboBox* outputDisplayPicker() const { return outputDisplay_; }
    QCheckBox* outputWindowedSwitch() const { return outputWindowed_; }
    QLabel* operatorScreenWarning() const { return operatorWarning_; }
    TBar* tbar() const { return tbar_; }
    VerticalFader* masterVideoFader() const { return masterVideo_; }
    QCheckBox* seriesSwitch() const { return series_; }
    QCheckBox* gridPlaySwitch() const { return gridPlay_; }
    QDoubleSpinBox* durationField() const { return duration_; }
    HeaderBar* previewCaption() const { return previewCaption_; }
    HeaderBar* programCaption() const { return programCaption_; }
    QWidget* monitorSection() const { return monitors_; }
    QWidget* sideMenu() const { return sideMenu_; }
    QWidget* inspector() const { return inspector_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QToolButton* clearMessageButton() const { return clearMessage_; }
    QLabel* clockLabel() const { return clock_; }
    // "Pagina N di M" in the live side menu; none outside live.
    QLabel* onAirPageLabel() const { return pageLabel_; }
    // Menu actions by their text (no mnemonic).
    QAction* action(const QString& text) const;

    // Re-reads the controller and the engine (also run after their changes).
    void refresh();
    // Refreshes of the bar and captions so far.
    uint64_t refreshes() const { return refreshes_; }

    // Editor sheets: window-modal dialogs made when their id is set, destroyed
    // on dismissal, which writes the id back to none. Until a subsystem gives
    // the content, setting the id shows nothing.
    enum class Sheet { layerEditor, timelineEditor, monitors };
    using SheetFactory = std::function<QWidget*(const std::optional<QUuid>& cueID)>;
    void setSheetContent(Sheet sheet, SheetFactory factory);
    QDialog* openSheet(Sheet sheet) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildTopBar();
    QWidget* buildMonitorSection();
    QWidget* buildTransitionColumn();
    QWidget* buildProgrammingArea();
    QWidget* buildBottomBar();
    void buildMenus();
    void rebuildSideMenu();
    void applyMode();
    void refreshClock();
    void setClockText(const QString& text);
    // One refresh on the next turn however many changes come before it.
    void refreshSoon();
    QAction* addAction(QMenu* menu, const QString& text, const QKeySequence& key, std::function<void()> fn);
    void openGuideForMode();
    void refreshOutputPicker();
    // The cue creation operations, for the Cue menu and the side menu.
    struct CreationItem {
        QString text;
        QKeySequence key;
        std::function<void()> run;
    };
    std::vector<CreationItem> creationItems();
    // A menu of the live sources on offer; the chosen one becomes a cue.
    void pickLiveSource();

    ShellContext ctx_;
    ShowController& c_;
    std::vector<uint64_t> tasks_;
    int engineListener_ = 0;
    std::optional<uint64_t> refreshTask_;
    uint64_t frameHook_ = 0;
    bool framePending_ = false;  // a refresh waits for the next frame
    uint64_t refreshes_ = 0;
    std::optional<uint64_t> clockTask_;  // runs while a clip is on air

    QWidget* sideMenu_ = nullptr;
    QVBoxLayout* sideLayout_ = nullptr;
    QWidget* monitors_ = nullptr;
    QWidget* inspector_ = nullptr;
    QSplitter* programming_ = nullptr;
    CueSplitter* cueSplit_ = nullptr;  // when there is a panel under the CUE area
    std::map<WorkMode, PanelButton*> modeButtons_;
    PanelButton* sidebarToggle_ = nullptr;
    PanelButton* output_ = nullptr;
    PanelButton* midiLearn_ = nullptr;
    PanelButton* stagePalco_ = nullptr;
    PanelButton* newButton_ = nullptr;
    PanelButton* openButton_ = nullptr;
    PanelButton* saveButton_ = nullptr;
    PanelButton* saveAsButton_ = nullptr;
    PanelButton* identify_ = nullptr;
    QComboBox* outputDisplay_ = nullptr;
    QCheckBox* outputWindowed_ = nullptr;
    QLabel* operatorWarning_ = nullptr;
    QStringList pickerLabels_;
    std::optional<uint32_t> pickerCurrent_;
    BigButton* go_ = nullptr;
    BigButton* stop_ = nullptr;
    PanelButton* cut_ = nullptr;
    PanelButton* mix_ = nullptr;
    PanelButton* black_ = nullptr;
    PanelButton* ftb_ = nullptr;
    PanelButton* freeze_ = nullptr;
    PanelButton* nextStandby_ = nullptr;
    PanelButton* previousStandby_ = nullptr;
    QDoubleSpinBox* duration_ = nullptr;
    TBar* tbar_ = nullptr;
    VerticalFader* masterVideo_ = nullptr;
    QCheckBox* series_ = nullptr;
    QCheckBox* gridPlay_ = nullptr;
    HeaderBar* previewCaption_ = nullptr;
    HeaderBar* programCaption_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QToolButton* clearMessage_ = nullptr;
    QLabel* clock_ = nullptr;
    QPointer<QLabel> pageLabel_;
    RemoteStatusBadge* badge_ = nullptr;
    std::vector<QAction*> editingActions_;
    std::map<WorkMode, QAction*> modeActions_;
    QAction* outputAction_ = nullptr;
    std::optional<QUuid> clockClip_;
    double clockStart_ = 0;
    bool quitting_ = false;
    bool handedOver_ = false;
    std::map<Sheet, SheetFactory> sheetFactories_;
    std::map<Sheet, QPointer<QDialog>> sheets_;
    void syncSheet(Sheet sheet);
};

}  // namespace zevor
