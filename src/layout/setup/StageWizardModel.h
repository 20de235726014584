#pragma once
// The guided stage setup without widgets: the plan being filled, the page on
// show, the pages the plan needs, the check that blocks going on, the
// default display of every projector and the texts the pages show. Nothing
// reaches the show before `create()`, which builds the plan once.

#include "model/ScreenLayout.h"
#include "model/StageSetupPlan.h"
#include "platform/Displays.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zevor {

class StageWizardModel {
public:
    enum class Step { screens, combine, resolution, displays, summary };
    static QString stepName(Step step);

    static constexpr int kMaxProjectors = 16;
    static constexpr int kMinSide = 16;
    static constexpr int kMaxSide = 16384;

    struct Resolution {
        QString label;
        int width;
        int height;
    };
    static const std::vector<Resolution>& resolutions();
    struct CombineCard {
        StageSetupPlan::Combine combine;
        QString symbol;
        QString title;
        QString text;
    };
    static const std::vector<CombineCard>& combineCards();

    StageWizardModel();

    const StageSetupPlan& plan() const { return plan_; }
    Step step() const { return step_; }
    bool customResolution() const { return customResolution_; }

    // ---- flow ----
    std::vector<Step> steps() const;
    int index() const;
    QString progressText() const;  // "Passo 2 di 5"
    // Why the operator may not go on (or create) from this page.
    std::optional<QString> problem() const;
    bool nextEnabled() const { return !problem(); }
    QString backLabel() const;
    // Next page; `screens` are the connected displays for the default assignment.
    void advance(const std::vector<ScreenInfo>& screens);
    // The page before; false on the first page (the owner closes the wizard).
    bool back();
    void prepareDisplays(const std::vector<ScreenInfo>& screens);
    std::optional<uint32_t> display(int position) const;
    void setDisplay(int position, std::optional<uint32_t> id);
    // The stage to apply, once: a second call, or a call while there is a
    // problem or off the summary page, gives none.
    std::optional<StageSetupPlan::Built> create();
    bool created() const { return created_; }

    // ---- screens page ----
    int projectorTotal() const;
    void setName(int canvas, const QString& name);
    void changeProjectors(int canvas, int delta);
    void addCanvas();
    void removeCanvas(int canvas);
    bool plusEnabled() const { return projectorTotal() < kMaxProjectors; }
    bool minusEnabled(int canvas) const;
    bool removeEnabled() const { return plan_.canvases.size() >= 2; }
    QString countText() const;
    // Position in the plan modulo the palette (0 for a canvas not in it).
    int paletteIndex(const QUuid& canvas) const;

    // ---- combine page ----
    void setCombine(int canvas, StageSetupPlan::Combine combine);
    void setOverlap(int canvas, double percent);  // whole percent, 0…40
    static QString overlapText(const StageSetupPlan::Canvas& canvas);
    static QString overlapNote(const StageSetupPlan::Canvas& canvas);

    // ---- resolution page ----
    // The selected card: a preset's position, or none for "Altra risoluzione"
    // and for a size that matches no preset.
    std::optional<int> selectedPreset() const;
    void choosePreset(int index);
    void chooseCustom();
    // The free fields as typed; a valid pair sets the projector size.
    void setSizeText(const QString& width, const QString& height);
    const QString& widthText() const { return widthText_; }
    const QString& heightText() const { return heightText_; }
    // A whole number from 16 to 16384 in the current locale (no grouping).
    static std::optional<int> readSide(const QString& text);

    // ---- displays page ----
    static QString windowedLabel();
    // "In finestra (prove)", then every display's label.
    static std::vector<QString> displayChoices(const std::vector<ScreenInfo>& screens);
    static std::optional<QString> displaysNote(const std::vector<ScreenInfo>& screens);

    // ---- summary page ----
    static QString describe(const StageSetupPlan::Canvas& canvas);
    std::vector<QString> summaryLines() const;
    static std::optional<QString> warning(const ScreenLayout& layout, size_t outputs);
    static QString warningText();

private:
    StageSetupPlan::Canvas* canvasAt(int canvas);

    StageSetupPlan plan_;
    Step step_ = Step::screens;
    bool customResolution_ = false;
    QString widthText_, heightText_;
    bool created_ = false;
};

}  // namespace zevor
