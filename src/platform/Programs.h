#pragma once
// Programs of the system the application runs (found on PATH).

#include <QString>

namespace zevor {

// The absolute path of the executable `name` on PATH; empty when none.
QString findProgram(const QString& name);

}  // namespace zevor
