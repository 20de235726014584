// Textures and pictures: uploads into the share group's cache, their release,
// the picture a layer's contents draw, and snapshots of a subtree.
#include "render/GLRendererImpl.h"

namespace zevor::render {

// Fills `tex` with `image`. `storage` is the size the texture holds (empty
// for a new one): a picture of that size is written into it in place, so
// a video refilled every frame keeps one allocation. 32-bit pictures go up
// byte for byte (the driver's plain copy) and the texture's swizzle puts
// the channels of Qt's 0xAARRGGBB words in place; others are converted.
void GLRenderer::Impl::fillTexture(GLuint tex, const QImage& image, QSize& storage) {
    QImage img = image;
    if (img.width() > gl::kMaxTextureSide || img.height() > gl::kMaxTextureSide)
        img = img.scaled(std::min(img.width(), gl::kMaxTextureSide), std::min(img.height(), gl::kMaxTextureSide),
                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
    bool argbWords = false;
    switch (img.format()) {
    case QImage::Format_RGB32:  // 0xffRRGGBB
    case QImage::Format_ARGB32_Premultiplied: argbWords = true; break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied: break;
    default: img = img.convertToFormat(QImage::Format_RGBA8888_Premultiplied); break;
    }
    f->glBindTexture(GL_TEXTURE_2D, tex);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
    const bool fresh = storage.isEmpty();
    if (storage == img.size()) {
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width(), img.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                           img.constBits());
    } else {
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width(), img.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        img.constBits());
        storage = img.size();
        ++stats->texturesAllocated;
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const GLint words[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};  // bytes B, G, R, A
#else
    const GLint words[4] = {GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED};  // bytes A, R, G, B
#endif
    const GLint plain[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    const GLint* swizzle = argbWords ? words : plain;
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (fresh) {
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ++stats->texturesUploaded;
}

GLuint GLRenderer::Impl::textureForSource(const std::shared_ptr<TextureSource>& source, const TextureFrame& frame) {
    std::weak_ptr<TextureSource> owner = source->cacheOwner();
    if (source->cacheId() == source.get()) owner = source;
    auto& e = textures->sources[source->cacheId()];
    // A new source at a reused address (compared without taking the owner:
    // this may be a thread that must never hold the last reference).
    if (e.source.owner_before(owner) || owner.owner_before(e.source) || owner.expired()) {
        if (e.texture) f->glDeleteTextures(1, &e.texture);
        e = {};
        e.source = owner;
    }
    e.lastUsed = textures->clock;
    const bool fresh = e.texture == 0;
    if (fresh) f->glGenTextures(1, &e.texture);
    if (fresh || e.serial != frame.serial || e.size != frame.image.size()) {
        fillTexture(e.texture, frame.image, e.storage);
        e.serial = frame.serial;
        e.size = frame.image.size();
    }
    return e.texture;
}

void GLRenderer::Impl::evictTextures() {
    evictPictures();
    auto& src = textures->sources;
    for (auto it = src.begin(); it != src.end();) {
        if (it->second.source.expired() || it->second.lastUsed + gl::kTextureMaxAge < textures->clock) {
            if (it->second.texture) f->glDeleteTextures(1, &it->second.texture);
            it = src.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = snapshots.begin(); it != snapshots.end();) {
        if (it->second.layer.expired() || it->second.frame + gl::kTextureMaxAge < frame) it = snapshots.erase(it);
        else ++it;
    }
    for (auto it = batches.begin(); it != batches.end();) {
        if (it->second.frame + gl::kTextureMaxAge < frame) {
            deleteBatch(it->second);
            it = batches.erase(it);
        } else {
            ++it;
        }
    }
}

void GLRenderer::Impl::deleteBatch(PieceBatch& b) {
    if (b.vbo) f->glDeleteBuffers(1, &b.vbo);
    if (b.vao) f->glDeleteVertexArrays(1, &b.vao);
    b.vbo = b.vao = 0;
}
GLRenderer::Impl::Picture GLRenderer::Impl::pictureOf(const Contents& c) {
    Picture p;
    if (!c.image.isNull()) {
        p.texture = textureFor(c.image);
        p.pixelSize = c.image.size();
        p.straightAlpha = false;
        p.opaque = !c.image.hasAlphaChannel();
    } else if (c.source) {
        TextureFrame fr = c.source->currentFrame();
        if (fr.texture) {
            // Drawn by another context: its commands must be complete here first.
            if (fr.fence) f->glWaitSync(static_cast<GLsync>(fr.fence), 0, GL_TIMEOUT_IGNORED);
            p.texture = fr.texture;
            p.pixelSize = fr.size;
            p.topDown = !fr.bottomUp;
            p.straightAlpha = !fr.premultiplied;
        } else if (!fr.image.isNull()) {
            p.texture = textureForSource(c.source, fr);
            p.pixelSize = fr.image.size();
            p.opaque = !fr.image.hasAlphaChannel();
        }
    } else if (const LayerPtr& shown = shownLayer(c.layer)) {
        if (QOpenGLFramebufferObject* fbo = snapshot(shown, c.layer)) {
            p.texture = fbo->texture();
            p.pixelSize = shown->bounds().size() * scale;
            p.topDown = false;
        }
    }
    return p;
}

// The subtree of `layer` drawn into its bounds once per frame, kept under
// `owner`: the layer itself, or the stand-in a frozen copy shows it
// through, which stays the same while each frame brings a new copy.
QOpenGLFramebufferObject* GLRenderer::Impl::snapshot(const LayerPtr& layer, const LayerPtr& owner) {
    const Layer* key = owner.get();
    auto& s = snapshots[key];
    if (s.layer.lock() != owner) s = Snapshot{};
    s.layer = owner;
    if (s.frame == frame && s.fbo) return s.fbo.get();
    if (snapshotting.count(key)) return nullptr;  // a layer showing itself
    const QRectF b = layer->bounds();
    const QSize px = pixelSizeFor(b);
    if (px.isEmpty()) return nullptr;
    if (!s.fbo || s.fbo->size() != px) s.fbo = acquireFbo(px);
    snapshotting.insert(key);
    pushTarget(s.fbo.get());
    drawContentsOf(layer.get(), gl::boundsToNdc(b), 1.0,
                   layer->masksToBounds() ? std::optional<QRectF>(b) : std::nullopt, 0);
    popTarget();
    snapshotting.erase(key);
    s.frame = frame;
    ++stats->snapshots;
    return s.fbo.get();
}

}  // namespace zevor::render
