#pragma once
// The six colours that tell the study's projectors apart (cards and room).

#include <QColor>

#include <array>

namespace zevor::study {

struct StudyColors {
    static const std::array<QColor, 6>& palette();
    // Any index, negative ones too, by its non-negative remainder.
    static QColor color(int index);
    static int slot(int index) { return ((index % 6) + 6) % 6; }
};

}  // namespace zevor::study
