/*
 * Looks programs up by name through Qt's search of PATH.
 */
#include "platform/Programs.h"

#include <QStandardPaths>

namespace zevor {

QString findProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

}  // namespace zevor
