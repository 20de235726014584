#pragma once
// The sections of the layer editor's side form: the element list of a
// composition, the current element's properties (with the speed row, the
// live pickers, and the generator or text style editor the inspector shows too), its layout in percent, and the
// surface and screen pickers. Each edits through the accessors its host
// hands in and shows new values through `load`; the host rebuilds a section
// only when what it shows changes shape.

#include "control/Services.h"
#include "model/Cue.h"
#include "programming/LayerEditorLogic.h"
#include "programming/toolkit/Sections.h"

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace zevor {

// A small wrapped caption in `color`, as the editor's hints and notes are shown.
QLabel* layerCaption(const QString& text, const QColor& color, QWidget* parent);

class ColorChooser;
class ColorWell;
class DoubleSlider;
class GeneratorSection;
class PanelButton;
class SecondsField;
class ShowController;
class TextStyleSection;

// How a section reaches the cue or element it edits.
struct CueAccess {
    std::function<Cue()> get;
    std::function<void(const Cue&)> set;
    void edit(const std::function<void(Cue&)>& change) const {
        Cue c = get();
        change(c);
        set(c);
    }
};

// A text field that applies its value when the edit is committed.
class CommitField : public QLineEdit {
    Q_OBJECT
public:
    explicit CommitField(QWidget* parent = nullptr);
    // Shows the text unless the operator is typing in the field.
    void show(const QString& text);

signals:
    void committed(const QString& text);
};

class ElementListSection : public FormSection {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QUuid&)> select;
        std::function<std::vector<LayerEdit::SourceName>()> liveSources;
        std::function<std::vector<Cue>()> cues;  // the show's cues to copy from
        std::function<QStringList()> chooseFiles;
        std::function<std::optional<CueKind>(const QString&)> kindOf;
        std::function<void(const QUuid&, const QString&)> loadDuration;
    };
    ElementListSection(CueAccess cue, Hooks hooks, QWidget* parent = nullptr);
    void load(const Cue& composition, const std::optional<QUuid>& current);

    // The row widgets in order (for tests: each has "up", "down", "remove" buttons).
    const std::vector<QWidget*>& rowWidgets() const { return rowWidgets_; }
    QToolButton* addButton() const { return add_; }
    void add(Cue element);
    void addFiles();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fillMenu();
    CueAccess cue_;
    Hooks hooks_;
    QVBoxLayout* list_;
    std::vector<QWidget*> rowWidgets_;
    QString shownKey_;
    QToolButton* add_;
};

class ElementPropertiesSection : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<std::vector<LayerEdit::SourceName>()> videoSources;
        std::function<std::vector<LayerEdit::SourceName>()> audioSources;
        std::function<void(const QUuid&)> chooseFile;
    };
    ElementPropertiesSection(CueAccess element, bool isElement, Hooks hooks, ColorChooser* chooser,
                             QWidget* parent = nullptr);
    void load(const Cue& element);

    FormSection* form() const { return form_; }
    // The row labels in order ("" for the live pickers' row).
    QStringList rowTitles() const;
    // The generator editor of a generated picture and the style editor of a
    // text, each in its own section after the first; none for other kinds.
    GeneratorSection* generator() const { return generator_; }
    TextStyleSection* textStyle() const { return textStyle_; }
    // The sections shown, in order: the first, then the generator's or the text's.
    std::vector<FormSection*> sections() const;
    QComboBox* videoPicker() const { return video_; }
    QComboBox* audioPicker() const { return audio_; }
    QLabel* speedValue() const { return speedValue_; }
    QSlider* speedSlider() const { return speed_; }
    CommitField* nameField() const { return name_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void loadPickers(const Cue& e);
    CueAccess element_;
    Hooks hooks_;
    FormSection* form_;
    FormSection* payload_ = nullptr;
    GeneratorSection* generator_ = nullptr;
    TextStyleSection* textStyle_ = nullptr;
    std::vector<LayerEdit::Row> rows_;
    CommitField* name_ = nullptr;
    QLabel* file_ = nullptr;
    QComboBox* video_ = nullptr;
    QComboBox* audio_ = nullptr;
    QComboBox* fit_ = nullptr;
    QSlider* speed_ = nullptr;
    QLabel* speedValue_ = nullptr;
    QComboBox* end_ = nullptr;
    SecondsField* in_ = nullptr;
    SecondsField* out_ = nullptr;
    DoubleSlider* volume_ = nullptr;
    PanelButton* mute_ = nullptr;
};

class LayoutSection : public QWidget {
    Q_OBJECT
public:
    explicit LayoutSection(CueAccess element, QWidget* parent = nullptr);
    void load(const Cue& element);
    // The four fields of the frame and, when shown, of the crop: x, y, width, height.
    CommitField* frameField(LayerEdit::RectField f) const { return frame_[int(f)]; }
    CommitField* cropField(LayerEdit::RectField f) const { return crop_[int(f)]; }
    QToolButton* quickPositions() const { return quick_; }
    PanelButton* wholeSource() const { return whole_; }
    bool hasCrop() const { return cropForm_ != nullptr; }

private:
    QWidget* percentRow(bool crop, LayerEdit::RectField a, const QString& ta, LayerEdit::RectField b, const QString& tb);
    CueAccess element_;
    CommitField* frame_[4] = {};
    CommitField* crop_[4] = {};
    FormSection* cropForm_ = nullptr;
    QToolButton* quick_ = nullptr;
    PanelButton* whole_ = nullptr;
};

// "Superficie": the whole canvas or one mapping surface; a stored id that is gone stays selected.
class SurfacePickerRow : public QWidget {
    Q_OBJECT
public:
    SurfacePickerRow(CueAccess cue, std::function<std::vector<OutputConfig>()> outputs, QWidget* parent = nullptr);
    void load(const Cue& cue);
    QComboBox* box() const { return box_; }

private:
    CueAccess cue_;
    std::function<std::vector<OutputConfig>()> outputs_;
    QComboBox* box_;
    std::vector<LayerEdit::SurfaceChoice> choices_;
};

class CueScreensPicker : public QWidget {
    Q_OBJECT
public:
    CueScreensPicker(CueAccess cue, std::function<std::vector<StageScreen>()> screens, QWidget* parent = nullptr);
    void load(const Cue& cue);
    QCheckBox* controlScreen() const { return main_; }
    // One toggle per screen of the layout, in order.
    const std::vector<std::pair<QUuid, QCheckBox*>>& toggles() const { return toggles_; }
    QLabel* caption() const { return caption_; }

private:
    CueAccess cue_;
    std::function<std::vector<StageScreen>()> screens_;
    QVBoxLayout* list_;
    QCheckBox* main_;
    QLabel* caption_;
    std::vector<std::pair<QUuid, QCheckBox*>> toggles_;
    std::vector<QUuid> builtFor_;
};

}  // namespace zevor
