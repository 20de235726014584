#pragma once
// The NDI runtime, found and loaded at run time. Only a library file that is
// regular, owned by root or by this user and writable by nobody else is
// loaded, and the checks are made on the very file that is then loaded.

#include "media/ndi/NdiApi.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zevor::media {

enum class NdiTrust { trusted, cannotOpen, notRegular, foreignOwner, writableByOthers };

class NdiRuntime {
public:
    // Searched and loaded at first use, from the environment and the standard folders.
    static const std::shared_ptr<NdiRuntime>& shared();

    // Existing files among $NDI_RUNTIME_DIR_V6/libndi.so.6, $NDI_RUNTIME_DIR_V5/libndi.so.5
    // and libndi.so.6, libndi.so.5 in each of `libraryDirs`, in that order.
    static QStringList candidatePaths(const QString& dirV6, const QString& dirV5, const QStringList& libraryDirs);
    static QStringList standardLibraryDirs();
    // Checks the file open at `fd` (links already followed by the open).
    static NdiTrust trustOf(int fd);
    static NdiTrust trustOf(const QString& path);

    // Tries `candidates` in order; the first that initialises ends the search.
    static std::shared_ptr<NdiRuntime> load(const QStringList& candidates);

    NdiRuntime() = default;
    ~NdiRuntime();
    NdiRuntime(const NdiRuntime&) = delete;
    NdiRuntime& operator=(const NdiRuntime&) = delete;

    bool isReady() const { return ready_; }
    // The candidate as listed (a link keeps its own name); none when nothing loaded.
    const std::optional<QString>& libraryPath() const { return path_; }
    // Why each refused candidate was refused, for the diagnostics.
    const QStringList& refusals() const { return refusals_; }

    NdiFindCreateFn findCreate = nullptr;
    NdiFindSourcesFn findSources = nullptr;
    NdiFindDestroyFn findDestroy = nullptr;
    NdiRecvCreateFn recvCreate = nullptr;
    NdiRecvCaptureFn recvCapture = nullptr;
    NdiRecvFreeVideoFn recvFreeVideo = nullptr;
    NdiRecvDestroyFn recvDestroy = nullptr;
    NdiSendCreateFn sendCreate = nullptr;
    NdiSendVideoFn sendVideo = nullptr;
    NdiSendConnectionsFn sendConnections = nullptr;
    NdiSendDestroyFn sendDestroy = nullptr;

private:
    void* handle_ = nullptr;
    bool ready_ = false;
    std::optional<QString> path_;
    QStringList refusals_;
};

// What the operator reads when no runtime is installed.
QString ndiInstallText();

}  // namespace zevor::media
