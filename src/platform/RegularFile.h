#pragma once
// Opening media and show files for reading without ever waiting on a pipe or
// a device. A check by name and a later open by name leave a gap in which the
// file can be swapped for a FIFO; here the open itself does not wait
// (O_NONBLOCK) and the check is made on the open descriptor (fstat).

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace zevor {

enum class FileKind { missing, regular, other };

// What stands at `path` now (links followed): nothing, a regular file, or
// anything else (folder, FIFO, device, socket).
FileKind fileKind(const QString& path);
inline bool isRegularFile(const QString& path) { return fileKind(path) == FileKind::regular; }

class RegularFile {
public:
    enum class Problem { none, missing, notRegular, unreadable };

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens `path` read-only if it is a regular file; otherwise the result is
    // closed and says why. On success the descriptor blocks again as usual.
    static RegularFile open(const QString& path);

    bool isOpen() const { return fd_ >= 0; }
    Problem problem() const { return problem_; }
    // "il file non esiste", "non è un file normale", "il file non si può leggere".
    QString problemText() const;
    static QString problemText(Problem problem);

    int fd() const { return fd_; }
    qint64 size() const { return size_; }
    // The same open file under a path ("/proc/self/fd/N"), for libraries that
    // only take paths; valid while this object is open.
    QString procPath() const;
    // A QFile reading this descriptor (which stays owned by this object).
    std::unique_ptr<QFile> device() const;
    // At most `maxBytes` from the current position; none on a read error.
    std::optional<QByteArray> read(qint64 maxBytes) const;

private:
    int fd_ = -1;
    qint64 size_ = 0;
    Problem problem_ = Problem::missing;
};

}  // namespace zevor
