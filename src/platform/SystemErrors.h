#pragma once
// The operating system's error texts in Italian messages: the common errors
// get an Italian reason, the system's own text follows in parentheses so that
// support still sees the exact cause ("permesso negato (Permission denied)").

#include <QString>

namespace zevor {

// For an errno value; the system text alone for errors without a reason here.
QString systemErrorText(int errnoValue);
// A message holding a text the system gave (QFile::errorString()): the
// system text of a common error gets its Italian reason in front, in place
// ("…: Permission denied" → "…: permesso negato (Permission denied)"); other
// texts come back as they are.
QString systemErrorText(const QString& text);
// The Italian reason alone ("spazio su disco esaurito"), empty for other errors.
QString italianReason(int errnoValue);

}  // namespace zevor
