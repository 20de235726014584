#pragma once
// Random access to the bytes of a layout file without mapping it: a mapped
// file that another program truncates while it is read kills the process, a
// short read here is only a short read.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace zevor {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The size the file had when it was opened.
    virtual uint64_t size() const = 0;
    // Copies `n` bytes at `pos` into `to`; false when fewer could be read.
    virtual bool readAt(uint64_t pos, char* to, size_t n) = 0;

    // A regular file opened read-only without waiting on a FIFO or a device;
    // throws FileOpenError with an Italian text.
    static std::unique_ptr<ByteSource> openFile(const QString& path);
    // Bytes held by the caller, which must outlive the source.
    static std::unique_ptr<ByteSource> memory(const char* data, size_t size);
};

struct FileOpenError {
    QString description;
};

}  // namespace zevor
