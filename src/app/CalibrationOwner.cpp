/*
 * Keeps the controller in a shared state that the window factory reaches only through a weak
 * pointer. The factory records each view it builds, so the destructor can delete the views before
 * the controller they were built on.
 */
#include "app/CalibrationOwner.h"

#include "app/WindowRegistry.h"

namespace zevor {

CalibrationOwner::CalibrationOwner(CalibrationController::Services services, WindowRegistry& windows, ViewMaker makeView)
    : state_(std::make_shared<State>()) {
    state_->controller = std::make_unique<CalibrationController>(std::move(services));
    controller_ = state_->controller.get();
    std::weak_ptr<State> weak = state_;
    windows.registerWindow(QStringLiteral("calibration"), [weak, makeView = std::move(makeView)]() -> QWidget* {
        const auto state = weak.lock();
        if (!state || !state->controller) return nullptr;
        QWidget* view = makeView(*state->controller);
        if (view) state->views.emplace_back(view);
        return view;
    });
}

CalibrationOwner::~CalibrationOwner() {
    // A window closed earlier may still wait for its deferred delete; it goes now too.
    for (const QPointer<QWidget>& view : state_->views) {
        // Already deleted elsewhere; the QPointer has become null.
        if (!view) continue;
        view->hide();
        delete view.data();
    }
    state_->views.clear();
    // controller_ points into state_, so both calls must precede the reset below.
    controller_->reset();
    controller_->closeCamera();
    state_->controller.reset();
}

}  // namespace zevor
