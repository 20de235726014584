#pragma once
// Shows made for the tests that drive the real application.
#include <QColor>
#include <QString>

#include <vector>

namespace zevor::test {

// A show file with one image cue per colour, fired by cut, into `folder`.
QString writeColourShow(const QString& folder, const QString& name, const std::vector<QColor>& colours);

}  // namespace zevor::test
