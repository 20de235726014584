#pragma once
// The cue inspector: `CueInspector` is the form of one cue, its sections in
// order for the cue's kind; `InspectorView` shows the inspector of the
// standby cue, or a placeholder. Every field writes through a CueEditor
// bound to the cue the form was opened for.

#include "model/Cue.h"
#include "programming/InspectorLogic.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zevor {

class EmptyState;
class FormSection;
class GridPlayback;
class SettingsStore;
class ShowController;

class CueInspector : public QWidget {
    Q_OBJECT
public:
    CueInspector(ShowController& controller, const QUuid& cueID, GridPlayback* playback, SettingsStore* settings,
                 QWidget* parent = nullptr);
    ~CueInspector() override;

    const QUuid& cueID() const { return editor_.cueID(); }
    // The sections shown, in order.
    const std::vector<Inspector::Section>& sections() const { return shown_; }
    FormSection* section(Inspector::Section s) const;
    bool showAdvanced() const;
    void setShowAdvanced(bool on);
    // Writes what is typed and not yet committed to the inspected cue.
    void commitPending();
    // Rebuilds the form when the cue differs from the one it was built for.
    void refresh();
    void refreshOnAir();
    // One line per section in order: its title, and ": " and its summary when it has one.
    QStringList describe() const;
    // The same lines, each followed by the section's visible fields, one a
    // line, indented: "  Nome: Apertura", "  [x] Ombra", "  Rotazione colori: 1.20".
    QStringList describeFields() const;

protected:
    // A form that goes away (popup closed, window hidden) keeps what was typed.
    void hideEvent(QHideEvent* e) override;

private:
    struct Part {
        Inspector::Section section;
        FormSection* form;
        std::function<bool(const Cue&)> update;  // none: built again on a change
    };
    void build();
    FormSection* makeSection(Inspector::Section s, const Cue& cue, std::function<bool(const Cue&)>& update);
    void buildSection(Inspector::Section s, const Cue& cue, FormSection* f);
    void rebuildPart(Part& part, const Cue& cue);
    void commitPending(FormSection* form);
    // The screens and surfaces the pickers offer, to see when they change.
    QStringList stageKey() const;
    void stageChanged();
    QLineEdit* textField(const QString& value, const QString& placeholder, std::function<void(Cue&, const QString&)> set);

    ShowController& c_;
    CueEditor editor_;
    GridPlayback* playback_;
    SettingsStore* settings_;
    Cue built_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    std::vector<Inspector::Section> shown_;
    std::vector<Part> parts_;
    // Commits of typed texts, by the section that holds the field.
    std::vector<std::pair<FormSection*, std::function<void()>>> pending_;
    FormSection* filling_ = nullptr;
    QStringList stage_;
    QComboBox* kind_ = nullptr;
    bool building_ = false;
};

class InspectorView : public QWidget {
    Q_OBJECT
public:
    InspectorView(ShowController& controller, GridPlayback* playback, SettingsStore* settings,
                  QWidget* parent = nullptr);
    ~InspectorView() override;
    // The form shown; none with the placeholder. Both follow the standby
    // first when it moved since the last frame.
    CueInspector* inspector() const;
    EmptyState* placeholder() const;
    // Times the form was made, to see that it follows once a frame.
    uint64_t formsMade() const { return formsMade_; }

private:
    // Once a frame however many commands moved the standby meanwhile.
    void followSoon();
    void follow();

    ShowController& c_;
    GridPlayback* playback_;
    SettingsStore* settings_;
    QScrollArea* scroll_;
    EmptyState* placeholder_;
    CueInspector* inspector_ = nullptr;
    uint64_t frameHook_ = 0;
    uint64_t formsMade_ = 0;
    bool pending_ = false;
};

}  // namespace zevor
