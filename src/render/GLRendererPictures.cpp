// Still pictures' textures, shared by every renderer of a share group on
// every thread: one upload of a picture however many windows show it.
#include "render/GLRendererImpl.h"

namespace zevor::render {

namespace {

std::mutex groupsMutex;

}  // namespace

namespace gl {

std::shared_ptr<PictureTextures> picturesForCurrentGroup() {
    static std::map<QOpenGLContextGroup*, std::weak_ptr<PictureTextures>> groups;
    const std::lock_guard lock(groupsMutex);
    auto& w = groups[QOpenGLContextGroup::currentContextGroup()];
    if (auto p = w.lock()) return p;
    auto p = std::make_shared<PictureTextures>();
    w = p;
    return p;
}

}  // namespace gl

GLuint GLRenderer::Impl::textureFor(const QImage& image) {
    const qint64 key = image.cacheKey();
    {
        const std::lock_guard lock(pictures->mutex);
        auto it = pictures->entries.find(key);
        if (it != pictures->entries.end()) {
            it->second.lastUsed = pictures->clock;
            // Uploaded by another context, maybe on another thread: complete before it is read here.
            if (it->second.uploaded) f->glWaitSync(it->second.uploaded, 0, GL_TIMEOUT_IGNORED);
            return it->second.texture;
        }
    }
    // Uploaded outside the lock: other threads go on drawing what they have.
    GLuint tex = 0;
    f->glGenTextures(1, &tex);
    QSize storage;
    fillTexture(tex, image, storage);
    GLsync uploaded = f->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Another context can only wait for a fence that reached the GPU.
    f->glFlush();
    const std::lock_guard lock(pictures->mutex);
    auto [it, added] = pictures->entries.try_emplace(key);
    if (!added) {
        // Another thread uploaded it meanwhile: its texture is the one kept.
        f->glDeleteTextures(1, &tex);
        if (uploaded) f->glDeleteSync(uploaded);
        it->second.lastUsed = pictures->clock;
        if (it->second.uploaded) f->glWaitSync(it->second.uploaded, 0, GL_TIMEOUT_IGNORED);
        return it->second.texture;
    }
    it->second = {tex, image.size(), pictures->clock, image, uploaded};
    return tex;
}

void GLRenderer::Impl::evictPictures() {
    const std::lock_guard lock(pictures->mutex);
    auto& e = pictures->entries;
    bool deleted = false;
    for (auto it = e.begin(); it != e.end();) {
        // A picture some frozen tree still holds is not detached, so no
        // renderer drawing it loses its texture here.
        if (it->second.lastUsed + gl::kTextureMaxAge < pictures->clock || it->second.image.isDetached()) {
            f->glDeleteTextures(1, &it->second.texture);
            if (it->second.uploaded) f->glDeleteSync(it->second.uploaded);
            it = e.erase(it);
            deleted = true;
        } else {
            ++it;
        }
    }
    // The other contexts that drew these still hold their storage until they flush.
    if (deleted)
        for (const auto& [owner, request] : pictures->flushRequests)
            if (owner != this && request) request();
}

void GLRenderer::Impl::setFlushRequest(std::function<void()> request) {
    if (!pictures) return;
    const std::lock_guard lock(pictures->mutex);
    if (request) pictures->flushRequests[this] = std::move(request);
    else pictures->flushRequests.erase(this);
}

void GLRenderer::Impl::releasePictures() {
    if (!pictures) return;
    setFlushRequest({});
    const std::lock_guard groups(groupsMutex);
    // The last renderer of the group: nobody else can draw these any more.
    if (pictures.use_count() == 1) {
        const std::lock_guard lock(pictures->mutex);
        for (auto& [k, e] : pictures->entries) {
            f->glDeleteTextures(1, &e.texture);
            if (e.uploaded) f->glDeleteSync(e.uploaded);
        }
        pictures->entries.clear();
    }
    pictures.reset();
}

}  // namespace zevor::render
