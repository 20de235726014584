/*
 * Serves byte ranges either from an open file or from memory held by the caller, behind one
 * interface. Both kinds refuse a range that does not lie wholly inside the size known at opening.
 * File reads of up to 64 KiB are answered from a buffered window and larger ones go straight to
 * the descriptor. A file read changes that window without a lock, so one source must not be read
 * from two threads at once.
 */
#include "layout/readers/ByteSource.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevor {

namespace {

// Reads go through a window so that thousands of small field reads cost a few
// system calls; a window never outlives a seek far away.
class FileSource final : public ByteSource {
public:
    // Takes over the descriptor, which the destructor closes.
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    uint64_t size() const override { return size_; }

    bool readAt(uint64_t pos, char* to, size_t n) override {
        // n is tested first so that size_ - n cannot wrap below zero. With a size of 10 and n of
        // 4, the last valid pos is 6.
        if (n > size_ || pos > size_ - n) return false;
        if (n > kWindow) return readDirect(pos, to, n);
        // A miss refills the window from pos onward, so reads that move forward hit it and a step
        // back before its start loads it again.
        if (pos < windowPos_ || pos + n > windowPos_ + uint64_t(window_.size())) {
            const uint64_t want = std::min<uint64_t>(kWindow, size_ - pos);
            window_.resize(qsizetype(want));
            windowPos_ = pos;
            if (!readDirect(pos, window_.data(), size_t(want))) {
                // The failed read may have overwritten part of the buffer, so it is emptied and
                // later reads cannot be served from it.
                window_.clear();
                return false;
            }
        }
        std::memcpy(to, window_.constData() + (pos - windowPos_), n);
        return true;
    }

private:
    static constexpr size_t kWindow = 64 * 1024;

    bool readDirect(uint64_t pos, char* to, size_t n) {
        size_t done = 0;
        while (done < n) {
            // pread may return fewer bytes than asked, hence the loop. It takes its own offset and
            // leaves the descriptor's position alone.
            const ssize_t got = ::pread(fd_, to + done, n - done, off_t(pos + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;  // truncated meanwhile, or an I/O error
            done += size_t(got);
        }
        return true;
    }

    int fd_;
    uint64_t size_;
    QByteArray window_;
    uint64_t windowPos_ = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const char* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t pos, char* to, size_t n) override {
        if (n > size_ || pos > size_ - n) return false;
        if (n) std::memcpy(to, data_ + pos, n);
        return true;
    }

private:
    const char* data_;
    size_t size_;
};

QString reason(int err) {
    switch (err) {
    case ENOENT: return QStringLiteral("il file non esiste");
    case EACCES:
    case EPERM: return QStringLiteral("permesso negato");
    case EISDIR: return QStringLiteral("è una cartella");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

}  // namespace

std::unique_ptr<ByteSource> ByteSource::openFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the calls that build the text may change errno.
        const int err = errno;
        throw FileOpenError{QStringLiteral("Il file «%1» non si può aprire: %2.").arg(path, reason(err))};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        QString why = S_ISDIR(st.st_mode) ? reason(EISDIR) : QStringLiteral("non è un file normale");
        // st starts zeroed, so a mode of 0 means that fstat itself failed and errno holds the
        // reason.
        if (st.st_mode == 0) why = reason(err);
        ::close(fd);
        throw FileOpenError{QStringLiteral("Il file «%1» non si può aprire: %2.").arg(path, why)};
    }
    // Reads block as usual again; a regular file never waits anyway.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<FileSource>(fd, uint64_t(st.st_size));
}

std::unique_ptr<ByteSource> ByteSource::memory(const char* data, size_t size) {
    return std::make_unique<MemorySource>(data, size);
}

}  // namespace zevor
