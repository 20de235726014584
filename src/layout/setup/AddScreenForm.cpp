/*
 * Keeps one canvas being edited and judges whether the stage may grow by it. The setters clamp the
 * input, and problem() rebuilds a one-canvas plan on every call, so its answer follows the latest
 * edit. addEnabled() joins that answer with the trimmed name.
 */
#include "layout/setup/AddScreenForm.h"

#include <algorithm>
#include <cmath>

namespace zevor {

AddScreenForm::AddScreenForm(std::vector<QString> existingNames) : existing(std::move(existingNames)) {
    canvas.name = proposedName(existing);
}

QString AddScreenForm::proposedName(const std::vector<QString>& existing) {
    for (const QString& name : StageSetupPlan::suggestedNames())
        if (std::find(existing.begin(), existing.end(), name) == existing.end()) return name;
    return QStringLiteral("Schermo ") + QString::number(existing.size() + 1);
}

QString AddScreenForm::trimmedName(const QString& name) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0, to = name.size();
    while (from < to && blank(name[from])) ++from;
    while (to > from && blank(name[to - 1])) --to;
    return name.mid(from, to - from);
}

void AddScreenForm::setProjectors(int n) { canvas.projectors = std::clamp(n, kMinProjectors, kMaxProjectors); }

void AddScreenForm::setOverlap(double percent) {
    // The finite check comes first because clamp would let NaN through; 12.5 becomes 13 and 55
    // becomes 40.
    canvas.overlap = std::isfinite(percent) ? std::clamp(std::round(percent), 0.0, 40.0) : 0;
}

QString AddScreenForm::overlapText() const {
    const double p = std::isfinite(canvas.overlap) ? std::trunc(canvas.overlap) : 0;
    return QString::number(p, 'f', 0) + QStringLiteral(" %");
}

std::optional<QString> AddScreenForm::problem(const ScreenLayout& current) const {
    // The same one-canvas plan the controller builds when the screen is added.
    StageSetupPlan plan;
    plan.projectorHeight = current.screens.empty() ? 1080 : current.canvasHeight;
    // A 16:9 projector at the stage's height: 1080 gives 1920.
    plan.projectorWidth = std::round(16 * plan.projectorHeight / 9);
    plan.canvases = {StageSetupPlan::Canvas(trimmedName(canvas.name), std::max(1, canvas.projectors), canvas.combine,
                                            canvas.overlap)};
    // On an empty stage the plan is the whole stage, so its own check suffices.
    if (current.screens.empty()) return plan.problem();
    const StageSetupPlan::Built built = plan.build();
    // Widths add up and the taller height counts: a stage 3552 wide gaining a canvas 1920 wide is
    // judged at 5472.
    return StageSetupPlan::canvasProblem(current.canvasWidth + built.layout.canvasWidth,
                                         std::max(current.canvasHeight, built.layout.canvasHeight));
}

bool AddScreenForm::addEnabled(const ScreenLayout& current) const {
    return !trimmedName(canvas.name).isEmpty() && !problem(current);
}

}  // namespace zevor
