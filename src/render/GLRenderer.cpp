// Set-up and tear-down, the offscreen targets, and one frame from the top.
#include "render/GLRendererImpl.h"

#include <QObject>

#include <atomic>
#include <map>

namespace zevor::render {

namespace {

// Sets a renderer up, tears it down and runs each frame from the top. init() builds the shaders,
// the vertex layout of the streamed quads and the texture caches; render() then clears the
// caller's framebuffer, binds that shared state and hands the root to drawLayer at stencil level
// 0. Offscreen work goes through acquireFbo, pushTarget, popTarget and releaseFbo, with a small
// pool keeping pictures between frames. A failed init() leaves quadProgram at 0, which turns
// render() into a no-op.
constexpr const char* kQuadVertex = R"GLSL(#version 330 core
// Texture coordinates come as (u, v, 0, 1) from plain vertices and as
// (u·q, v·q, 0, q) from batched pieces, whose positions are already through
// their own warp: divided per fragment, they keep the piece's perspective.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aUV;
uniform mat4 uMatrix;
out vec4 vUV;
void main() {
    gl_Position = uMatrix * vec4(aPos, 0.0, 1.0);
    vUV = aUV;
}
)GLSL";

// The output is premultiplied in each mode, as the blend function expects. Mode 2 is a flat colour
// the caller has already premultiplied, mode 1 a texture with straight alpha, other values a
// premultiplied one. A straight texel (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5) in mode 1, and
// opacity then scales all four channels.
constexpr const char* kQuadFragment = R"GLSL(#version 330 core
uniform sampler2D uTex;
uniform int uMode;
uniform vec4 uColor;
uniform float uOpacity;
in vec4 vUV;
out vec4 fragColor;
void main() {
    vec4 c;
    if (uMode == 2) {
        c = uColor;
    } else {
        c = texture(uTex, vUV.xy / vUV.w);
        if (uMode == 1) c.rgb *= c.a;
    }
    fragColor = c * uOpacity;
}
)GLSL";

// A picture at full opacity, already premultiplied, through plain vertices
// (w = 1): the quad program's work without its branches, divide and multiply,
// which a software rasteriser runs for every pixel.
constexpr const char* kPlainFragment = R"GLSL(#version 330 core
uniform sampler2D uTex;
in vec4 vUV;
out vec4 fragColor;
void main() {
    fragColor = texture(uTex, vUV.xy);
}
)GLSL";

constexpr const char* kFilterVertex = R"GLSL(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
out vec2 vUV;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vUV = aUV;
}
)GLSL";
// One cache per share group: textures are shared by every context in it.
std::shared_ptr<gl::TextureCache> cacheForCurrentGroup() {
    // Weak pointers let a cache go with its last renderer; an expired entry is replaced by a new
    // cache. The map has no lock, so callers must share one thread: init() comes here only for
    // renderers without ownTextures.
    static std::map<QOpenGLContextGroup*, std::weak_ptr<gl::TextureCache>> caches;
    QOpenGLContextGroup* g = QOpenGLContextGroup::currentContextGroup();
    auto& w = caches[g];
    if (auto c = w.lock()) return c;
    auto c = std::make_shared<gl::TextureCache>();
    w = c;
    return c;
}

}  // namespace

// ---- set-up ----------------------------------------------------------------

GLuint GLRenderer::Impl::compile(GLenum type, const QByteArray& src, QString* log) {
    GLuint s = f->glCreateShader(type);
    const char* p = src.constData();
    f->glShaderSource(s, 1, &p, nullptr);
    f->glCompileShader(s);
    GLint ok = 0;
    f->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        f->glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
        if (log) *log = QString::fromUtf8(buf);
        f->glDeleteShader(s);
        return 0;
    }
    return s;
}

// Both shaders stay the caller's to delete, which is how one vertex shader serves several
// programs.
GLuint GLRenderer::Impl::link(GLuint vs, GLuint fs, QString* log) {
    GLuint p = f->glCreateProgram();
    f->glAttachShader(p, vs);
    f->glAttachShader(p, fs);
    f->glLinkProgram(p);
    GLint ok = 0;
    f->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        f->glGetProgramInfoLog(p, sizeof buf - 1, nullptr, buf);
        if (log) *log = QString::fromUtf8(buf);
        f->glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Only the quad program decides success. Without a plain program drawTexture falls back to the
// quad one, and without the filter vertex shader filterProgram returns null for each kind, so
// pictures are still drawn, unfiltered.
bool GLRenderer::Impl::init() {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) {
        error = QStringLiteral("Nessun contesto OpenGL attivo.");
        return false;
    }
    f = ctx->extraFunctions();
    QString log;
    GLuint vs = compile(GL_VERTEX_SHADER, kQuadVertex, &log);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kQuadFragment, &log) : 0;
    if (vs && fs) quadProgram = link(vs, fs, &log);
    QString plainLog;
    GLuint plainFs = quadProgram ? compile(GL_FRAGMENT_SHADER, kPlainFragment, &plainLog) : 0;
    if (plainFs) plainProgram = link(vs, plainFs, &plainLog);
    // A linked program keeps its attached shaders alive, so deleting them here only marks them to
    // go with the program.
    if (vs) f->glDeleteShader(vs);
    if (fs) f->glDeleteShader(fs);
    if (plainFs) f->glDeleteShader(plainFs);
    if (!quadProgram) {
        error = QStringLiteral("OpenGL 3.3 non disponibile: ") + log.trimmed();
        return false;
    }
    uMatrix = f->glGetUniformLocation(quadProgram, "uMatrix");
    uOpacity = f->glGetUniformLocation(quadProgram, "uOpacity");
    uMode = f->glGetUniformLocation(quadProgram, "uMode");
    uColor = f->glGetUniformLocation(quadProgram, "uColor");
    uTex = f->glGetUniformLocation(quadProgram, "uTex");
    if (plainProgram) {
        uPlainMatrix = f->glGetUniformLocation(plainProgram, "uMatrix");
        // The sampler unit is stored in the program, so setting it once lasts; drawTexture sets
        // only the matrix.
        f->glUseProgram(plainProgram);
        f->glUniform1i(f->glGetUniformLocation(plainProgram, "uTex"), 0);
        f->glUseProgram(0);
    }
    filterVertexShader = compile(GL_VERTEX_SHADER, kFilterVertex, &log);
    f->glGenVertexArrays(1, &vao);
    f->glGenBuffers(1, &vbo);
    f->glBindVertexArray(vao);
    f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // Only u and v are supplied. GL fills the missing parts of a vec4 input with 0 and 1, so
    // kQuadVertex sees (u, v, 0, 1) and the divide by w changes nothing. The vertex array
    // remembers this buffer by name, so upload() can give it new storage without setting the
    // pointers again.
    f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
    f->glBindVertexArray(0);
    textures = ownTextures ? std::make_shared<TextureCache>() : cacheForCurrentGroup();
    pictures = gl::picturesForCurrentGroup();
    return true;
}

void GLRenderer::Impl::destroy() {
    if (!f) return;
    for (auto& [k, b] : batches) deleteBatch(b);
    batches.clear();
    snapshots.clear();
    freeFbos.clear();
    for (auto& [k, p] : filterPrograms)
        if (p.program) f->glDeleteProgram(p.program);
    if (filterVertexShader) f->glDeleteShader(filterVertexShader);
    if (quadProgram) f->glDeleteProgram(quadProgram);
    if (plainProgram) f->glDeleteProgram(plainProgram);
    if (vbo) f->glDeleteBuffers(1, &vbo);
    if (vao) f->glDeleteVertexArrays(1, &vao);
    releasePictures();
    // A shared cache may still serve other renderers of the group, so only an own one has its
    // textures deleted here.
    if (ownTextures && textures) {
        for (auto& [k, e] : textures->sources)
            if (e.texture) f->glDeleteTextures(1, &e.texture);
        textures.reset();
    }
}

// ---- targets ---------------------------------------------------------------

void GLRenderer::Impl::pushTarget(QOpenGLFramebufferObject* fbo) {
    targets.push_back({fbo->handle(), fbo->size()});
    bindTarget(targets.back());
    // glClear writes only the stencil bits the mask lets through, and a clip pass may have
    // narrowed it; stale bits would spoil the clips drawn in this target.
    f->glStencilMask(0xFF);
    f->glClearColor(0, 0, 0, 0);
    f->glClearStencil(0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Needs a target below the one removed; render() puts the caller's framebuffer at the bottom for
// this.
void GLRenderer::Impl::popTarget() {
    targets.pop_back();
    bindTarget(targets.back());
}

// Reuse wants the exact size, and a pooled picture still holds its old pixels: pushTarget or the
// filter pass clears it before use. Sampling settings belong to the texture and are set once, when
// it is made.
std::unique_ptr<QOpenGLFramebufferObject> GLRenderer::Impl::acquireFbo(QSize size) {
    for (auto it = freeFbos.begin(); it != freeFbos.end(); ++it) {
        if ((*it)->size() == size) {
            auto fbo = std::move(*it);
            freeFbos.erase(it);
            return fbo;
        }
    }
    QOpenGLFramebufferObjectFormat fmt;
    fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    fmt.setInternalTextureFormat(GL_RGBA8);
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
    if (stats) ++stats->offscreenAllocated;
    f->glBindTexture(GL_TEXTURE_2D, fbo->texture());
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return fbo;
}

// Beyond eight pooled pictures the argument is destroyed on return, which frees its GL storage, so
// the context must be current.
void GLRenderer::Impl::releaseFbo(std::unique_ptr<QOpenGLFramebufferObject> fbo) {
    if (freeFbos.size() < 8) freeFbos.push_back(std::move(fbo));
}

// ---- the renderer ------------------------------------------------------------

GLRenderer::GLRenderer(TextureCaching caching) : d_(std::make_unique<Impl>()) {
    d_->ownTextures = caching == TextureCaching::own;
    if (!d_->init()) d_->quadProgram = 0;
}

GLRenderer::~GLRenderer() {
    // Without a current context nothing is deleted, but nobody may ask it to flush any more.
    d_->setFlushRequest({});
    if (QOpenGLContext::currentContext()) d_->destroy();
}

bool GLRenderer::isValid() const { return d_->quadProgram != 0; }

void GLRenderer::setReleaseDeferred(bool deferred) { d_->releaseDeferred = deferred; }

void GLRenderer::releaseUnused() {
    if (isValid()) d_->evictTextures();
}

void GLRenderer::setFlushRequest(std::function<void()> request) { d_->setFlushRequest(std::move(request)); }

std::function<void()> queuedFlushRequest(QObject& context, std::function<void()> work) {
    // Shared by the copies of the returned function and by the queued call, so requests from
    // several threads meet in one flag and only the first of them posts.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    return [target = &context, posted, work = std::move(work)] {
        if (posted->exchange(true)) return;
        QMetaObject::invokeMethod(target, [posted, work] {
            *posted = false;
            // The flag is cleared before the work, so a request made while it runs queues another
            // run instead of being lost.
            work();
        }, Qt::QueuedConnection);
    };
}
QString GLRenderer::errorText() const { return d_->error; }

void GLRenderer::render(Layer& root, QSize pixelSize, double scale, double now, QColor clear) {
    stats_ = {};
    if (!isValid() || pixelSize.isEmpty()) return;
    Impl& d = *d_;
    auto* f = d.f;
    d.stats = &stats_;
    d.now = now;
    d.scale = scale > 0 ? scale : 1;
    ++d.frame;
    ++d.textures->clock;
    {
        // Still pictures are shared with renderers on other threads, so their clock moves under
        // the lock; the cache of refilled textures above stays on one thread and needs none.
        const std::lock_guard lock(d.pictures->mutex);
        ++d.pictures->clock;
    }
    d.root = &root;
    root.pruneAnimations(now);

    GLint fbo = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    d.targets.clear();
    d.targets.push_back({GLuint(fbo), pixelSize});
    d.bindTarget(d.targets.back());

    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_CULL_FACE);
    f->glDisable(GL_SCISSOR_TEST);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f->glEnable(GL_STENCIL_TEST);
    f->glStencilMask(0xFF);
    // The view is in points: 1920x1080 pixels at scale 2 give 960x540.
    const QRectF view(0, 0, pixelSize.width() / d.scale, pixelSize.height() / d.scale);
    const Transform3D toNdc = gl::boundsToNdc(view);
    // A root whose opaque background covers the target is painted by the
    // clear: a full-size pass fewer (clears are cheap, even in software).
    d.clearedBackground = d.backgroundFillsTarget(&root, toNdc) ? &root : nullptr;
    const QColor fill = d.clearedBackground ? root.backgroundColor() : clear;
    const float a = fill.alphaF();
    // Premultiplied like the rest of the frame: white at alpha 0.5 clears to 0.5 in all four
    // channels.
    f->glClearColor(fill.redF() * a, fill.greenF() * a, fill.blueF() * a, a);
    f->glClearStencil(0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // drawTris and upload() rely on this program, vertex array and buffer staying bound; code that
    // switches program has to put this one back.
    f->glUseProgram(d.quadProgram);
    f->glUniform1i(d.uTex, 0);
    f->glBindVertexArray(d.vao);
    f->glBindBuffer(GL_ARRAY_BUFFER, d.vbo);

    d.shownUses.clear();
    d.countShown(&root);
    d.drawLayer(&root, toNdc, 1.0, std::nullopt, 0);
    d.clearedBackground = nullptr;

    f->glBindVertexArray(0);
    f->glUseProgram(0);
    // A texture left bound here would outlive its deletion by another context.
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_STENCIL_TEST);
    if (!d.releaseDeferred) d.evictTextures();
    {
        const std::lock_guard lock(d.pictures->mutex);
        stats_.texturesHeld = int(d.pictures->entries.size() + d.textures->sources.size());
    }
    // Outside render() there is no frame to count. Code that can run then has to check the
    // pointer, as acquireFbo does; drawTris counts without a check and so belongs inside a frame.
    d.stats = nullptr;
    d.root = nullptr;
}

}  // namespace zevor::render
