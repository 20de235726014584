#pragma once
// An X display of a test's own: a new Xvfb on a free display number, so that
// tests driving the real application side by side never take each other's
// keyboard focus. `use()` points this process (and so every program it starts)
// at it.
#include <QProcess>
#include <QSize>
#include <QString>

namespace zevor::test {

class PrivateDisplay {
public:
    // One screen of `screen` pixels.
    explicit PrivateDisplay(QSize screen = QSize(1920, 1080));
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", empty when Xvfb did not start.
    const QString& name() const { return name_; }
    // Sets DISPLAY of this process to it (and drops XAUTHORITY); restored on destruction.
    void use();

private:
    QProcess xvfb_;
    QString name_;
    QByteArray oldDisplay_;
    bool used_ = false;
};

}  // namespace zevor::test
