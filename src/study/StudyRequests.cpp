/*
 * Gives each wall content its Italian label, and an empty string for other values.
 */
#include "study/StudyRequests.h"

namespace zevor::study {

QString wallContentText(WallContent content) {
    switch (content) {
    case WallContent::program: return QStringLiteral("In onda");
    case WallContent::screens: return QStringLiteral("Schermi");
    }
    return {};
}

}  // namespace zevor::study
