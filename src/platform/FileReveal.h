#pragma once
// Showing a file or folder to the operator in the desktop's file manager.

#include <QString>
#include <QStringList>

namespace zevor {

class FileReveal {
public:
    virtual ~FileReveal() = default;
    // Main thread; never waits for the file manager.
    virtual void reveal(const QString& path) = 0;
};

// Records every path it was asked to show.
class FakeFileReveal final : public FileReveal {
public:
    void reveal(const QString& path) override { shown_.push_back(path); }
    const QStringList& shown() const { return shown_; }

private:
    QStringList shown_;
};

}  // namespace zevor
