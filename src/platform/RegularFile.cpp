/*
 * Opens a path once and judges what was opened through the descriptor, so later reads concern the
 * very file that was checked. open() fills a RegularFile that owns the descriptor, or one that
 * holds only the reason for the failure. read() and device() work on that same descriptor and
 * therefore share its file position.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevor {

// A failing stat for whatever reason, a folder without search permission included, counts as
// missing here, whereas open() tells missing from unreadable.
FileKind fileKind(const QString& path) {
    if (path.isEmpty()) return FileKind::missing;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return FileKind::missing;
    return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), problem_(other.problem_) {
    // Ownership is carried by fd_ alone: without this reset both destructors would close the same
    // number, which by then may belong to another file.
    other.fd_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        problem_ = other.problem_;
        other.fd_ = -1;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

RegularFile RegularFile::open(const QString& path) {
    RegularFile f;
    // The default state is already closed with Problem::missing, so an empty path needs nothing
    // more.
    if (path.isEmpty()) return f;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting for one; O_NOCTTY: a terminal never becomes ours.
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist at the
        // path either.
        f.problem_ = (errno == ENOENT || errno == ENOTDIR) ? Problem::missing : Problem::unreadable;
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        f.problem_ = Problem::unreadable;
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        f.problem_ = Problem::notRegular;
        return f;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Only from here does f own the descriptor; the failures above must close it themselves.
    f.fd_ = fd;
    f.size_ = qint64(st.st_size);
    f.problem_ = Problem::none;
    return f;
}

QString RegularFile::problemText(Problem problem) {
    switch (problem) {
    case Problem::none: return {};
    case Problem::missing: return QStringLiteral("il file non esiste");
    case Problem::notRegular: return QStringLiteral("non è un file normale");
    case Problem::unreadable: return QStringLiteral("il file non si può leggere");
    }
    return {};
}

QString RegularFile::problemText() const { return problemText(problem_); }

QString RegularFile::procPath() const {
    if (fd_ < 0) return {};
    return QStringLiteral("/proc/self/fd/") + QString::number(fd_);
}

// The QFile must not outlive this object, because DontCloseHandle leaves the closing of the
// descriptor to the destructor here.
std::unique_ptr<QFile> RegularFile::device() const {
    auto file = std::make_unique<QFile>();
    if (fd_ < 0 || !file->open(fd_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return nullptr;
    return file;
}

std::optional<QByteArray> RegularFile::read(qint64 maxBytes) const {
    if (fd_ < 0 || maxBytes < 0) return std::nullopt;
    QByteArray bytes;
    // The size the file had when it was opened, bounded; it may grow or shrink.
    bytes.resize(qsizetype(std::min(maxBytes, std::max<qint64>(size_, 0))));
    qint64 got = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows until read() returns 0 or
        // maxBytes is reached. With a recorded size of 0 and maxBytes 10000 it takes 4096, then
        // 8192, then 10000 bytes.
        if (got == bytes.size()) {
            if (got >= maxBytes) break;
            bytes.resize(qsizetype(std::min(maxBytes, std::max<qint64>(got * 2, 4096))));
        }
        const ssize_t n = ::read(fd_, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

}  // namespace zevor
