/*
 * Finds the NDI library on disk, checks it, loads it and looks up the functions the program calls.
 * shared() takes the existing files from candidatePaths and gives them to load, which opens them
 * in turn, judges the open descriptor with trustOf and runs dlopen through a descriptor of that
 * same file. A refused file leaves a line in refusals_ and the next is tried. The caller gets an
 * object even when nothing loads, so isReady() has to be asked before the function pointers are
 * used.
 */
#include "media/ndi/NdiRuntime.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevor::media {

namespace {

QString trustText(NdiTrust t) {
    switch (t) {
    case NdiTrust::trusted: return {};
    case NdiTrust::cannotOpen: return QStringLiteral("non si apre");
    case NdiTrust::notRegular: return QStringLiteral("non è un file normale");
    case NdiTrust::foreignOwner: return QStringLiteral("appartiene a un altro utente");
    case NdiTrust::writableByOthers: return QStringLiteral("è scrivibile da altri utenti");
    }
    return {};
}

}  // namespace

QString ndiInstallText() {
    return QStringLiteral("NDI non è installato: installa gratis «NDI Tools» da https://ndi.video/tools/ e riapri KIVO Zevor.");
}

// The search runs once per process, at the first call, so a library installed later is found only
// after a restart.
const std::shared_ptr<NdiRuntime>& NdiRuntime::shared() {
    static const std::shared_ptr<NdiRuntime> runtime = [] {
        const QStringList found = candidatePaths(qEnvironmentVariable("NDI_RUNTIME_DIR_V6"),
                                                 qEnvironmentVariable("NDI_RUNTIME_DIR_V5"),
                                                 standardLibraryDirs());
        return load(found);
    }();
    return runtime;
}

QStringList NdiRuntime::standardLibraryDirs() {
    return {QStringLiteral("/usr/local/lib"), QStringLiteral("/usr/lib/x86_64-linux-gnu"),
            QStringLiteral("/usr/lib"), QStringLiteral("/lib/x86_64-linux-gnu")};
}

QStringList NdiRuntime::candidatePaths(const QString& dirV6, const QString& dirV5, const QStringList& libraryDirs) {
    QStringList all;
    if (!dirV6.isEmpty()) all << dirV6 + QStringLiteral("/libndi.so.6");
    if (!dirV5.isEmpty()) all << dirV5 + QStringLiteral("/libndi.so.5");
    for (const QString& dir : libraryDirs)
        all << dir + QStringLiteral("/libndi.so.6") << dir + QStringLiteral("/libndi.so.5");
    QStringList found;
    // Compared as text: a folder named by a variable and listed again as a standard one keeps its
    // first, higher place. With both variables set and four standard folders, ten paths are tested
    // here.
    for (const QString& p : all)
        if (QFileInfo::exists(p) && !found.contains(p)) found << p;
    return found;
}

NdiTrust NdiRuntime::trustOf(int fd) {
    struct stat st {};
    // A failed open arrives here as -1, so callers need no check of their own.
    if (fd < 0 || fstat(fd, &st) != 0) return NdiTrust::cannotOpen;
    if (!S_ISREG(st.st_mode)) return NdiTrust::notRegular;
    if (st.st_uid != 0 && st.st_uid != geteuid()) return NdiTrust::foreignOwner;
    // Mode 0755 passes; 0775 has the group write bit and is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return NdiTrust::writableByOthers;
    return NdiTrust::trusted;
}

namespace {

// Non-blocking: a pipe put in place of the library must not hold the caller.
int openForCheck(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

NdiTrust NdiRuntime::trustOf(const QString& path) {
    const int fd = openForCheck(path);
    const NdiTrust t = trustOf(fd);
    if (fd >= 0) ::close(fd);
    return t;
}

std::shared_ptr<NdiRuntime> NdiRuntime::load(const QStringList& candidates) {
    auto rt = std::make_shared<NdiRuntime>();
    for (const QString& path : candidates) {
        // Checked and loaded through one descriptor: a file swapped in between
        // cannot be the one that gets loaded.
        int fd = openForCheck(path);
        const NdiTrust trust = trustOf(fd);
        if (trust != NdiTrust::trusted) {
            rt->refusals_ << path + QStringLiteral(": ") + trustText(trust);
            if (fd >= 0) ::close(fd);
            continue;
        }
        // The loader knows objects by name: a descriptor number of its own per
        // load keeps an earlier library opened as the same number from being
        // handed back.
        static std::atomic<int> nextNumber{600};
        // Gives the lowest free number from the requested one up: the first load asks from 600,
        // the next from 601. If that fails, the original descriptor is used.
        if (const int unique = fcntl(fd, F_DUPFD_CLOEXEC, nextNumber.fetch_add(1)); unique >= 0) {
            ::close(fd);
            fd = unique;
        }
        const QByteArray viaFd = "/proc/self/fd/" + QByteArray::number(fd);
        // RTLD_NOW makes an unresolved function fail here and not at a later call; RTLD_LOCAL
        // keeps the library's symbols from resolving those of others. The mapping outlives the
        // descriptor, which can be closed straight after.
        void* handle = dlopen(viaFd.constData(), RTLD_NOW | RTLD_LOCAL);
        ::close(fd);
        if (!handle) {
            rt->refusals_ << path + QStringLiteral(": ") + QString::fromLocal8Bit(dlerror());
            continue;
        }
        auto init = reinterpret_cast<NdiInitializeFn>(dlsym(handle, "NDIlib_initialize"));
        if (!init || !init()) {
            rt->refusals_ << path + QStringLiteral(": non si inizializza");
            // handle_ is not set yet, so the destructor would not close this one.
            dlclose(handle);
            continue;
        }
        rt->handle_ = handle;
        auto sym = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name)); };
        sym(rt->findCreate, "NDIlib_find_create_v2");
        sym(rt->findSources, "NDIlib_find_get_current_sources");
        sym(rt->findDestroy, "NDIlib_find_destroy");
        sym(rt->recvCreate, "NDIlib_recv_create_v3");
        sym(rt->recvCapture, "NDIlib_recv_capture_v2");
        sym(rt->recvFreeVideo, "NDIlib_recv_free_video_v2");
        sym(rt->recvDestroy, "NDIlib_recv_destroy");
        sym(rt->sendCreate, "NDIlib_send_create");
        sym(rt->sendVideo, "NDIlib_send_send_video_v2");
        sym(rt->sendConnections, "NDIlib_send_get_no_connections");
        sym(rt->sendDestroy, "NDIlib_send_destroy");
        rt->path_ = path;
        // The destroy functions and sendConnections are not required; NdiReceiver and NdiSources
        // test the destroy function they use before calling it. A library that lacks a required
        // function stays loaded with its path set, but isReady() is false.
        rt->ready_ = rt->findCreate && rt->findSources && rt->recvCreate && rt->recvCapture &&
                     rt->recvFreeVideo && rt->sendCreate && rt->sendVideo;
        break;
    }
    return rt;
}

NdiRuntime::~NdiRuntime() {
    // The function pointers lead nowhere after this, so a thread that calls them must hold the
    // shared pointer, as the receiver's does.
    if (handle_) dlclose(handle_);
}

}  // namespace zevor::media
