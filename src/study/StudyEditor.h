#pragma once
// The study window's edits and figures without widgets. The study lives in
// the show: the editor reads it and hands each change back as one whole
// study through `write`, so one edit is one write.

#include "model/Output.h"
#include "model/ProjectionStudy.h"

#include <QLocale>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor::study {

// Texts of the figures; metre texts use a comma in every locale.
QString metreText(double metres);
// Rounded half away from zero, no grouping; "—" when not finite or beyond 64 bits.
QString wholeText(double value);
// The integer part (truncated), or "—".
QString truncatedText(double value);
QString percentText(double fraction);  // fraction × 100 as whole text + "%"
QString pixelSizeText(double pixelsPerMeter);
QString resolutionText(double pixelWidth, double pixelHeight);
QString missingText(const ProjectionStudy::Report& report);
QString lumenPresetText(double lumens);

// Number fields: shown with 0 to 2 decimals (none for lumens) in `locale`,
// parsed in it; text that is no finite number gives nothing.
QString numberFieldText(double value, int maxDecimals, const QLocale& locale);
std::optional<double> parseNumber(const QString& text, const QLocale& locale);

struct FigureLine {
    enum class Tone { none, orange, green };
    QString symbol;
    Tone tone = Tone::none;
    QString text;
    bool operator==(const FigureLine&) const = default;
};

// The card's lines for a report; `outputName` empty without a bound output.
std::vector<FigureLine> figureLines(const ProjectionStudy& study, const ProjectionStudy::Report& report,
                                    const QString& outputName);

// An output counts as an LED wall while its pixel map is in force.
bool isLEDWall(const OutputConfig& output);

struct GainChoice {
    QString label;
    double value = 0;
    bool operator==(const GainChoice&) const = default;
};

struct Preset {
    QString label;
    double value = 0;
    double value2 = 0;  // pixel height of a resolution preset
};
const std::vector<Preset>& throwPresets();
const std::vector<Preset>& lumenPresets();
const std::vector<Preset>& resolutionPresets();

// A "Palco" field or a number field of a card, by its study key.
struct FieldRange {
    double lower = 0;
    double upper = 0;
    double step = 0;
    bool bounded = true;
};
std::optional<FieldRange> stageFieldRange(const QString& key);  // wallWidth, wallBottom, …
std::optional<FieldRange> cardFieldRange(const QString& key);   // x, y, z, throwRatio, lumens

class StudyEditor {
public:
    using Read = std::function<const ProjectionStudy&()>;
    using Write = std::function<void(const ProjectionStudy&)>;

    StudyEditor(Read read, Write write);

    void setOutputs(std::vector<OutputConfig> outputs) { outputs_ = std::move(outputs); }
    void setCanvas(double width, double height);
    void setLocale(const QLocale& locale) { locale_ = locale; }
    const QLocale& locale() const { return locale_; }
    const std::vector<OutputConfig>& outputs() const { return outputs_; }
    const ProjectionStudy& study() const { return read_(); }

    // Aspect for the wall height and the additions: a canvas height of 1 or
    // less is not divided by; at least 0.01.
    double windowAspect() const;
    // Aspect handed to the cards: width / max(height, 1).
    double cardAspect() const;

    const std::optional<QUuid>& selection() const { return selection_; }
    void select(const std::optional<QUuid>& id) { selection_ = id; }
    // The selection names a projector of the study.
    bool selectionIsProjector() const;

    void addProjector(const OutputConfig* output = nullptr);
    void addForOutputs();
    std::vector<OutputConfig> outputsWithoutProjector() const;
    void deleteProjector(const QUuid& id);

    std::vector<GainChoice> gainChoices() const;
    void setGain(double value);
    QString heightText() const;

    // Typed text of a field: clamped to its range; not a number changes nothing.
    // False when the key is unknown or the text is not a number.
    bool typeStageField(const QString& key, const QString& text);
    bool stepStageField(const QString& key, int direction);
    // A value already parsed (a field's or a stepper's): clamped like typed text.
    bool setStageField(const QString& key, double value);
    bool setCardField(const QUuid& id, const QString& key, double value);
    double stageValue(const QString& key) const;
    bool typeCardField(const QUuid& id, const QString& key, const QString& text);
    bool stepCardField(const QUuid& id, const QString& key, int direction);
    void setName(const QUuid& id, const QString& name);
    void setOutput(const QUuid& id, const std::optional<QUuid>& outputID);
    void setShift(const QUuid& id, bool vertical, double value);
    void setResolution(const QUuid& id, double width, double height);
    void setThrowRatio(const QUuid& id, double value);
    void setLumens(const QUuid& id, double value);

    // The two placements before the bound output's portion; false without one.
    bool placeFront(const QUuid& id);
    bool placeAtHeight(const QUuid& id);

    const OutputConfig* boundOutput(const ProjectorSpec& projector) const;
    ProjectionStudy::Report report(const ProjectorSpec& projector) const;
    std::vector<FigureLine> lines(const ProjectorSpec& projector) const;
    const ProjectorSpec* projector(const QUuid& id) const;

private:
    void commit(const ProjectionStudy& next);
    bool editProjector(const QUuid& id, const std::function<void(ProjectorSpec&)>& edit);
    bool place(const QUuid& id, bool keepHeight);

    Read read_;
    Write write_;
    std::vector<OutputConfig> outputs_;
    double canvasWidth_ = 1920;
    double canvasHeight_ = 1080;
    QLocale locale_;
    std::optional<QUuid> selection_;
};

}  // namespace zevor::study
