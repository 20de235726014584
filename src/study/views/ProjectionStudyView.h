#pragma once
// The content of window "projection" ("Studio di proiezione"): the bar and the
// 3D room on the left, the "Palco" and "Proiettori" sections on the right.
// The study is the show's: every control writes it through the controller,
// and the view follows the show's study, outputs and layout wherever their
// changes come from. Main thread only.

#include "study/StudyEditor.h"
#include "study/StudyRequests.h"
#include "study/views/StudySceneView.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zevor {
class ShowController;
class SectionBox;
class SegmentedControl;
}  // namespace zevor

namespace zevor::study {

class MeterField;
class ProjectorCard;

class ProjectionStudyView final : public QWidget {
    Q_OBJECT
public:
    // Makes the 3D room; none: a plain pane stands in (the probe, the widget
    // tests), and the inputs it would get are kept in `roomInputs`.
    using RoomMaker = std::function<StudySceneView*(QWidget* parent)>;

    explicit ProjectionStudyView(ShowController& show, RoomMaker makeRoom = {}, QWidget* parent = nullptr);
    ~ProjectionStudyView() override;

    StudyEditor& editor() { return editor_; }
    // The number fields' locale (the user's unless set).
    void setLocale(const QLocale& locale);

    // What the room was last handed, and how many times.
    const StudyViewInputs& roomInputs() const { return inputs_; }
    int roomUpdates() const { return roomUpdates_; }
    StudySceneView* room() const { return room_; }

    SegmentedControl* wallContentControl() const { return content_; }
    QCheckBox* beamsBox() const { return beams_; }
    QCheckBox* shadowsBox() const { return shadows_; }
    QPushButton* viewButton(const QString& which) const;  // pubblico, alto, lato, proiettore
    MeterField* stageField(const QString& key) const;       // wallWidth, wallBottom, …
    QLabel* heightLabel() const { return height_; }
    QComboBox* gainPicker() const { return gain_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* forEachOutputButton() const { return forEach_; }
    std::vector<ProjectorCard*> cards() const { return cards_; }
    SectionBox* stageSection() const { return stage_; }
    SectionBox* projectorSection() const { return projectors_; }

    // Visible texts in layout order (labels, buttons, fields, pickers).
    QStringList visibleTexts() const;
    struct ButtonState {
        QString text;
        bool enabled = true;
    };
    std::vector<ButtonState> visibleButtons() const;

    // Shows the study, the outputs and the layout as they are now.
    void refresh();

private:
    QWidget* makeBar();
    QWidget* makeSidebar();
    void rebuildCards();
    void selectionMoved();
    void ask(View view);
    void pushRoom();
    void engineChanged();

    ShowController& show_;
    StudyEditor editor_;
    int listener_ = -1;
    std::vector<OutputConfig> seenOutputs_;
    ScreenLayout seenLayout_;

    WallContent wallContent_ = WallContent::program;
    bool showBeams_ = true;
    bool showShadows_ = true;
    CameraRequest camera_;

    StudyViewInputs inputs_;
    int roomUpdates_ = 0;
    StudySceneView* room_ = nullptr;

    SegmentedControl* content_ = nullptr;
    QCheckBox* beams_ = nullptr;
    QCheckBox* shadows_ = nullptr;
    std::map<QString, QPushButton*> views_;
    std::map<QString, MeterField*> fields_;
    QLabel* height_ = nullptr;
    QComboBox* gain_ = nullptr;
    QStringList gainLabels_;
    SectionBox* stage_ = nullptr;
    SectionBox* projectors_ = nullptr;
    QVBoxLayout* cardList_ = nullptr;
    std::vector<ProjectorCard*> cards_;
    QPushButton* add_ = nullptr;
    QPushButton* forEach_ = nullptr;
};

}  // namespace zevor::study
