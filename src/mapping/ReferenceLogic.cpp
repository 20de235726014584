/*
 * Places a reference photo over a picture and applies edits to it. placement does the geometry in
 * fractions of the picture, and referenceOverlay turns its result into canvas points, so both
 * share one fit. The writers choose, setValue, center and remove change the photo solely inside
 * the callback handed to updateOutput; they keep no state of their own.
 */
#include "mapping/ReferenceLogic.h"

#include "control/ShowController.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zevor::referencephoto {

std::optional<QRectF> placement(const ReferencePhoto& ref, QSize photo, double aspect) {
    // Written as !(aspect > 0) so that NaN is refused together with zero and negative values.
    if (photo.width() < 1 || photo.height() < 1 || !(aspect > 0) || !std::isfinite(aspect)) return std::nullopt;
    const double r = photo.width() / std::max(1.0, double(photo.height()));
    // The fitted photo fills one side and keeps its shape. A 4000×3000 photo on a 16:9 picture has
    // r 1.333 against 1.778, so it becomes 0.75 × 1; at scale 2 and no offset it is 1.5 × 2, from
    // (-0.25, -0.5).
    const QSizeF fitted = r > aspect ? QSizeF(1, aspect / r) : QSizeF(r / aspect, 1);
    const double sw = ref.scale * fitted.width(), sh = ref.scale * fitted.height();
    return QRectF(ref.offsetX + 0.5 - sw / 2, ref.offsetY + 0.5 - sh / 2, sw, sh);
}

std::optional<QRectF> referenceOverlay(const ReferencePhoto& ref, QSize photo, QSizeF canvas, double aspect) {
    const auto p = placement(ref, photo, aspect);
    if (!p) return std::nullopt;
    return QRectF(p->x() * canvas.width(), p->y() * canvas.height(), p->width() * canvas.width(),
                  p->height() * canvas.height());
}

const std::vector<Slider>& sliders() {
    static const std::vector<Slider> rows{
        {Field::opacity, QStringLiteral("Trasparenza"), 0.05, 1},
        {Field::scale, QStringLiteral("Dimensione"), 0.25, 4},
        {Field::offsetX, QStringLiteral("Sposta ← →"), -0.75, 0.75},
        {Field::offsetY, QStringLiteral("Sposta ↑ ↓"), -0.75, 0.75},
    };
    return rows;
}

double& value(ReferencePhoto& ref, Field field) {
    switch (field) {
    case Field::opacity: return ref.opacity;
    case Field::scale: return ref.scale;
    case Field::offsetX: return ref.offsetX;
    case Field::offsetY: break;
    }
    return ref.offsetY;
}

std::optional<Field> fieldNamed(const QString& name) {
    if (name == u"opacity") return Field::opacity;
    if (name == u"scale") return Field::scale;
    if (name == u"offsetX") return Field::offsetX;
    if (name == u"offsetY") return Field::offsetY;
    return std::nullopt;
}

QString percentText(double v) {
    // The clamp comes before llround because rounding a value beyond the range of long long gives
    // no defined result. Non-finite input reads "0%".
    return QString::number(std::isfinite(v) ? std::llround(std::clamp(v * 100, -1e15, 1e15)) : 0) + QStringLiteral("%");
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

ReferencePhoto chosen(const std::optional<ReferencePhoto>& existing, const QString& path) {
    ReferencePhoto ref = existing.value_or(ReferencePhoto{});
    ref.path = path;
    return ref;
}

void choose(ShowController& c, const QUuid& id, const QString& path) {
    c.updateOutput(id, [&](OutputConfig& o) { o.reference = chosen(o.reference, path); });
}

void setValue(ShowController& c, const QUuid& id, Field field, double v) {
    // NaN and infinity are dropped before the output is touched. The ranges in sliders() are not
    // applied here, so callers pass values already within them.
    if (!std::isfinite(v)) return;
    c.updateOutput(id, [&](OutputConfig& o) {
        // An output without a photo stays as it is; setting a value does not create one.
        if (o.reference) value(*o.reference, field) = v;
    });
}

void center(ShowController& c, const QUuid& id) {
    c.updateOutput(id, [](OutputConfig& o) {
        if (!o.reference) return;
        o.reference->scale = 1;
        o.reference->offsetX = 0;
        o.reference->offsetY = 0;
    });
}

void remove(ShowController& c, const QUuid& id, const std::function<void()>& stopShowing) {
    if (stopShowing) stopShowing();
    c.updateOutput(id, [](OutputConfig& o) { o.reference.reset(); });
}

}  // namespace zevor::referencephoto
