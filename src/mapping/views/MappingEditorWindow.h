#pragma once
// The content of the "Proiettori e mapping" window: a header (output picker,
// add and remove, "Attivo", "Griglia", "Avanzate", the warning while the
// outputs are off, the mode picker, "Fine"), the mapping canvas with its hint
// line, and a 340-point side panel.
//
// Plug-in API for the side panel and the canvas (the window owns what it is
// given; every section reads and writes state() and never copies an output):
//   setModeSection(mode, w)   the section shown while `mode` is current,
//                             at the top of the side panel;
//   setNudgeSection(w)        "Regolazione fine", under it, in every mode;
//   setReferenceSection(w)    the reference photo, last, in every mode;
//   canvas().setModeOverlay(mode, w), canvas().setReferenceOverlay(w)
//                             layers over the picture (see MappingCanvas);
//   currentOutputChanged(id)  the output being edited became another one.
// The window calls installMappingSections (MappingSections.h) from its
// constructor: that is where each section adds itself.
// "Fine" turns the test pattern off, empties the engine's reference-photo
// set and closes; any other close or hide only empties the set.

#include "mapping/MappingEditorState.h"
#include "stage/StageView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class MappingCanvas;
class PlaybackEngine;
class SettingsStore;
class ShowController;

class MappingEditorWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1100;
    static constexpr int kMinimumHeight = 700;
    static constexpr int kSidePanelWidth = 340;
    static constexpr int kOutputPickerWidth = 140;

    struct Services {
        // The engine the show plays on: the test pattern, the reference-photo
        // set and the live picture. None: "Griglia" is disabled, no picture.
        PlaybackEngine* engine = nullptr;
        SettingsStore* settings = nullptr;  // keeps "Avanzate"
        StageView::Services stage;           // for the live picture (clock required)
        bool livePicture = true;             // false: the canvas lays out without OpenGL
        std::function<void()> close;         // closes the window; none: close() on the top level
    };

    MappingEditorWindow(ShowController& show, Services services, QWidget* parent = nullptr);
    ~MappingEditorWindow() override;

    MappingEditorState& state() { return *state_; }
    PlaybackEngine* engine() const { return services_.engine; }
    MappingCanvas& canvas() { return *canvas_; }

    void setModeSection(MappingMode mode, QWidget* section);
    QWidget* modeSection(MappingMode mode) const;
    void setNudgeSection(QWidget* section);
    void setReferenceSection(QWidget* section);
    // The side panel's column (sections, then a stretch).
    QVBoxLayout* sidePanel() const { return side_; }

    // "Fine".
    void finish();
    // What the header shows now (read by tests and the probe).
    struct HeaderView {
        QStringList outputs;
        int currentOutput = -1;
        QStringList modes;
        int currentMode = -1;
        int modeWidth = 0;
        bool removeEnabled = false;
        bool active = false;
        bool grid = false;
        bool gridEnabled = false;
        bool advanced = false;
        bool warning = false;
        QString hint;
    };
    HeaderView header() const;

signals:
    void currentOutputChanged(const QUuid& id);

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHeader();
    void refresh();
    void rebuildOutputs();
    void rebuildModes();
    void placeSections();
    void clearReferences();

    ShowController& show_;
    Services services_;
    MappingEditorState* state_ = nullptr;
    MappingCanvas* canvas_ = nullptr;
    QLabel* hint_ = nullptr;
    QComboBox* outputs_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* remove_ = nullptr;
    QCheckBox* active_ = nullptr;
    QCheckBox* grid_ = nullptr;
    QCheckBox* advanced_ = nullptr;
    QLabel* warning_ = nullptr;
    QWidget* modes_ = nullptr;
    QHBoxLayout* modesRow_ = nullptr;
    QButtonGroup* modeGroup_ = nullptr;
    std::vector<MappingMode> shownModes_;
    QPushButton* fine_ = nullptr;
    QVBoxLayout* side_ = nullptr;
    QVBoxLayout* modeHost_ = nullptr;
    QVBoxLayout* nudgeHost_ = nullptr;
    QVBoxLayout* referenceHost_ = nullptr;
    std::map<MappingMode, QPointer<QWidget>> sections_;
    int engineListener_ = -1;
};

}  // namespace zevor
