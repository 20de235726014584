#pragma once
// What the add-screen sheet holds and shows, without widgets: one canvas of
// the stage setup plan, the name proposed for it, which rows apply and
// whether the grown stage can still be built.

#include "model/ScreenLayout.h"
#include "model/StageSetupPlan.h"

#include <QString>

#include <optional>
#include <vector>

namespace zevor {

struct AddScreenForm {
    static constexpr int kMinProjectors = 1;
    static constexpr int kMaxProjectors = 8;

    // Names of the stage's screens, in layout order.
    std::vector<QString> existing;
    StageSetupPlan::Canvas canvas{QString(), 1, StageSetupPlan::Combine::horizontal, 15};

    // Starts from the initial canvas and proposes a free name.
    explicit AddScreenForm(std::vector<QString> existingNames = {});

    // The first suggested name that no existing screen carries (exact
    // comparison), else "Schermo N+1".
    static QString proposedName(const std::vector<QString>& existing);
    // Blanks and tabs removed at both ends (other white space stays).
    static QString trimmedName(const QString& name);

    void setProjectors(int n);  // held to 1…8
    void setOverlap(double percent);  // whole percent, held to 0…40
    bool canLessen() const { return canvas.projectors > kMinProjectors; }
    bool canGrow() const { return canvas.projectors < kMaxProjectors; }
    bool pickerShown() const { return canvas.projectors >= 2; }
    bool overlapShown() const { return pickerShown() && canvas.combine != StageSetupPlan::Combine::stacked; }
    QString overlapText() const;

    // Why the stage would be refused once this screen is added to `current`.
    std::optional<QString> problem(const ScreenLayout& current) const;
    bool addEnabled(const ScreenLayout& current) const;
};

}  // namespace zevor
