/*
 * Keeps six fixed colours and hands them out by index, round and round.
 */
#include "study/StudyColors.h"

namespace zevor::study {

const std::array<QColor, 6>& StudyColors::palette() {
    static const std::array<QColor, 6> colors{
        QColor::fromRgbF(1.0f, 0.55f, 0.2f),  QColor::fromRgbF(0.25f, 0.65f, 1.0f),
        QColor::fromRgbF(0.45f, 0.85f, 0.35f), QColor::fromRgbF(0.85f, 0.4f, 0.95f),
        QColor::fromRgbF(1.0f, 0.85f, 0.25f), QColor::fromRgbF(0.3f, 0.9f, 0.85f),
    };
    return colors;
}

// slot() keeps the subscript within 0 to 5: -1 gives 5, 8 gives 2.
QColor StudyColors::color(int index) { return palette()[size_t(slot(index))]; }

}  // namespace zevor::study
