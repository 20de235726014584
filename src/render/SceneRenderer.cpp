/*
 * Draws a list of SceneNodes with OpenGL, using one vertex buffer for the whole list and two
 * shader programs. render() rebuilds the buffer through upload() when the serial or the node count
 * changes, then sorts the nodes and draws each one's range with its own colour, texture and
 * blending. Pictures and rendered texts become textures in two caches; entries are marked while a
 * frame uses them and deleted at its end if unmarked. The renderer belongs to the context that was
 * current when it was made, which must be current again for each drawing.
 */
#include "render/SceneRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>

namespace zevor::render {

namespace {

// Vertices are already in world space, so there is no model matrix. For a billboard, x and y are
// offsets along the camera's right and up from the anchor, and z is ignored.
constexpr const char* kVertex = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uViewProjection;
uniform int uBillboard;
uniform vec3 uAnchor;
uniform vec3 uRight;
uniform vec3 uUp;
out vec3 vNormal;
out vec2 vUV;
void main() {
    vec3 p = uBillboard == 1 ? uAnchor + uRight * aPos.x + uUp * aPos.y : aPos;
    gl_Position = uViewProjection * vec4(p, 1.0);
    vNormal = aNormal;
    vUV = aUV;
}
)GLSL";

// A texture replaces the colour and does not tint it. With a transform of (0.5, 1, 0.5, 0), u from
// 0 to 1 reads the right half of the picture. With the default lights a lambert surface facing the
// light gets 0.25 + 0.5 = 0.75 of its colour, and one facing away 0.25. Back faces flip the
// normal, so both sides of a double-sided node are lit properly. The output is not premultiplied,
// which the blend functions in render() rely on.
constexpr const char* kFragment = R"GLSL(#version 330 core
in vec3 vNormal;
in vec2 vUV;
uniform vec3 uColor;
uniform float uAlpha;
uniform int uLambert;
uniform vec3 uToLight;
uniform float uAmbient;
uniform float uDiffuse;
uniform int uTextured;
uniform sampler2D uTexture;
uniform vec4 uUVTransform;
out vec4 fragColor;
void main() {
    vec4 c = vec4(uColor, 1.0);
    if (uTextured == 1) c = texture(uTexture, vUV * uUVTransform.xy + uUVTransform.zw);
    if (uLambert == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        c.rgb *= uAmbient + uDiffuse * max(0.0, dot(n, uToLight));
    }
    fragColor = vec4(c.rgb, c.a * uAlpha);
}
)GLSL";

// Constant colour without texture (lines, beams, shadows): the cheapest
// fragment, most of the blended area on a software rasteriser.
constexpr const char* kPlainVertex = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * vec4(aPos, 1.0); }
)GLSL";

// Alpha travels in the fourth component here, where the full shader has a separate uAlpha; both
// give the same straight-alpha output.
constexpr const char* kPlainFragment = R"GLSL(#version 330 core
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; }
)GLSL";

// The layout of the vertex buffer: eight floats, 32 bytes. The attribute pointers set in the
// constructor depend on this order.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Counted in vertices, not bytes, as glDrawArrays takes them. A count of 0 makes render() skip the
// node.
struct Range {
    GLint first = 0;
    GLsizei count = 0;
};

}  // namespace

struct SceneRenderer::Impl {
    QOpenGLExtraFunctions* f = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program;
    std::unique_ptr<QOpenGLShaderProgram> plain;
    struct Locations {
        int viewProjection, right, up, toLight, ambient, diffuse, texture, textured, uvTransform, color, alpha, lambert,
            billboard, anchor;
    } at{};
    int plainViewProjection = -1, plainColor = -1;
    GLuint vao = 0;
    GLuint vbo = 0;
    QString error;
    // What the vertex buffer was filled from. `uploaded` tells a buffer never filled from one
    // filled under serial 0.
    uint64_t serial = 0;
    bool uploaded = false;
    // Indexed like the node list, not in drawing order.
    std::vector<Range> ranges;
    // Kept between frames, like `order`, so that their memory can be used again.
    std::vector<Vertex> scratch;
    std::vector<size_t> order;
    struct Picture {
        GLuint texture = 0;
        // Cleared at the start of a frame and set by whichever node needs the picture; still false
        // at the end, the texture is deleted.
        bool used = false;
        // Width over height, filled in for texts only.
        double aspect = 1;
    };
    // Qt gives an image a new key when its pixels change, so an edited picture is a new entry and
    // the old one drops out unused.
    std::unordered_map<qint64, Picture> pictures;  // by QImage::cacheKey
    // By text and opaque colour. The node's alpha is left out because the shader applies it, so
    // labels that differ only in alpha share a texture.
    std::map<std::pair<QString, QRgb>, Picture> texts;

    int loc(const char* name) { return program->uniformLocation(name); }

    // Returns the picture's texture, uploading it on first use, and leaves it bound for the draw
    // that follows. A texture of 0 marks an entry the lookup has just created.
    GLuint pictureTexture(const QImage& image, bool repeat, SceneStats& stats) {
        Picture& p = pictures[image.cacheKey()];
        p.used = true;
        if (!p.texture) {
            // Turned upside down because OpenGL takes the first row as the bottom one; this puts
            // uv (0, 0) at the bottom left.
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
            f->glGenTextures(1, &p.texture);
            f->glBindTexture(GL_TEXTURE_2D, p.texture);
            f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba.constBits());
            f->glGenerateMipmap(GL_TEXTURE_2D);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            ++stats.texturesUploaded;
        }
        f->glBindTexture(GL_TEXTURE_2D, p.texture);
        // Set on each use, not just at upload: two nodes may show the same picture, one repeating
        // and one clamped.
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return p.texture;
    }

    // Called from upload() for the aspect and from render() for the texture. It binds the texture
    // only when making it, so the caller has to bind it itself. The aspect is stored because later
    // frames no longer run textImage().
    Picture& textPicture(const SceneNode& n, SceneStats& stats) {
        Picture& p = texts[{n.text, n.color.rgb()}];
        p.used = true;
        if (!p.texture) {
            const QImage img = textImage(n.text, n.color, &p.aspect);
            // Leaving the premultiplied format gives straight alpha, as the blending expects.
            const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888).mirrored();
            f->glGenTextures(1, &p.texture);
            f->glBindTexture(GL_TEXTURE_2D, p.texture);
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba.constBits());
            f->glGenerateMipmap(GL_TEXTURE_2D);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            ++stats.texturesUploaded;
        }
        return p;
    }

    // Writes all nodes one after another into a single buffer and notes where each begins. A text
    // followed by one triangle gives the ranges (0, 6) and (6, 3).
    void upload(const std::vector<SceneNode>& nodes, SceneStats& stats) {
        scratch.clear();
        ranges.assign(nodes.size(), Range{});
        for (size_t i = 0; i < nodes.size(); ++i) {
            const SceneNode& n = nodes[i];
            ranges[i].first = GLint(scratch.size());
            if (!n.text.isEmpty()) {
                // The quad of a name: its bottom edge's middle on the anchor.
                const float h = n.size.y();
                // The width follows from the text: at height 0.5 and aspect 3 the quad is 1.5
                // wide, from -0.75 to 0.75.
                const float w = float(textPicture(n, stats).aspect) * h;
                // Two triangles, counter-clockwise so that culling keeps them. The corners are
                // offsets, which the shader moves to the node's position when `billboard` is set.
                const Vertex q[6] = {{-w / 2, 0, 0, 0, 0, 1, 0, 0}, {w / 2, 0, 0, 0, 0, 1, 1, 0},
                                     {w / 2, h, 0, 0, 0, 1, 1, 1},  {-w / 2, 0, 0, 0, 0, 1, 0, 0},
                                     {w / 2, h, 0, 0, 0, 1, 1, 1},  {-w / 2, h, 0, 0, 0, 1, 0, 1}};
                scratch.insert(scratch.end(), std::begin(q), std::end(q));
            } else {
                const bool lines = n.kind == SceneNode::Kind::lines;
                // Incomplete primitives at the end are cut off: 8 triangle vertices become 6. The
                // face normal below relies on this when it reads t + 2.
                const size_t count = n.vertices.size() - n.vertices.size() % (lines ? 2 : 3);
                for (size_t k = 0; k < count; ++k) {
                    const QVector3D& p = n.vertices[k];
                    QVector3D normal(0, 0, 1);
                    // Checked per vertex, so a normal list that is too short is filled up with
                    // face normals.
                    if (k < n.normals.size()) {
                        normal = n.normals[k];
                    } else if (!lines) {
                        // The first vertex of the triangle k lies in: k = 4 gives 3, so vertices
                        // 3, 4 and 5 are used. Counter-clockwise corners make the cross product
                        // point to the front.
                        const size_t t = k - k % 3;
                        normal = QVector3D::crossProduct(n.vertices[t + 1] - n.vertices[t],
                                                         n.vertices[t + 2] - n.vertices[t])
                                     .normalized();
                    }
                    const QVector2D uv = k < n.uvs.size() ? n.uvs[k] : QVector2D();
                    scratch.push_back({p.x(), p.y(), p.z(), normal.x(), normal.y(), normal.z(), uv.x(), uv.y()});
                }
            }
            ranges[i].count = GLsizei(scratch.size()) - ranges[i].first;
        }
        f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // Replaces the whole content under the same buffer name, so the attribute pointers
        // recorded in the vertex array stay valid.
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch.size() * sizeof(Vertex)), scratch.data(), GL_STATIC_DRAW);
        ++stats.geometryUploads;
    }
};

// Needs a current context. On any failure `program` ends up null, which is what isValid() looks
// at.
SceneRenderer::SceneRenderer() : d_(std::make_unique<Impl>()) {
    QOpenGLContext* c = QOpenGLContext::currentContext();
    if (!c) {
        d_->error = QStringLiteral("Nessun contesto OpenGL attivo.");
        return;
    }
    d_->f = c->extraFunctions();
    d_->program = std::make_unique<QOpenGLShaderProgram>();
    if (!d_->program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) ||
        !d_->program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment) || !d_->program->link()) {
        d_->error = QStringLiteral("Impossibile preparare il disegno della stanza: ") + d_->program->log();
        d_->program.reset();
        return;
    }
    d_->plain = std::make_unique<QOpenGLShaderProgram>();
    if (!d_->plain->addShaderFromSourceCode(QOpenGLShader::Vertex, kPlainVertex) ||
        !d_->plain->addShaderFromSourceCode(QOpenGLShader::Fragment, kPlainFragment) || !d_->plain->link()) {
        d_->error = QStringLiteral("Impossibile preparare il disegno della stanza: ") + d_->plain->log();
        // The first program did link, but it is dropped too so that isValid() reports the failure.
        d_->program.reset();
        return;
    }
    auto& at = d_->at;
    at.viewProjection = d_->loc("uViewProjection");
    at.right = d_->loc("uRight");
    at.up = d_->loc("uUp");
    at.toLight = d_->loc("uToLight");
    at.ambient = d_->loc("uAmbient");
    at.diffuse = d_->loc("uDiffuse");
    at.texture = d_->loc("uTexture");
    at.textured = d_->loc("uTextured");
    at.uvTransform = d_->loc("uUVTransform");
    at.color = d_->loc("uColor");
    at.alpha = d_->loc("uAlpha");
    at.lambert = d_->loc("uLambert");
    at.billboard = d_->loc("uBillboard");
    at.anchor = d_->loc("uAnchor");
    d_->plainViewProjection = d_->plain->uniformLocation("uViewProjection");
    d_->plainColor = d_->plain->uniformLocation("uColor");
    d_->f->glGenVertexArrays(1, &d_->vao);
    d_->f->glGenBuffers(1, &d_->vbo);
    // The vertex array records the attribute pointers and the buffer bound while they are set, so
    // render() only has to bind the array. Both programs can use it because they agree on location
    // 0.
    d_->f->glBindVertexArray(d_->vao);
    d_->f->glBindBuffer(GL_ARRAY_BUFFER, d_->vbo);
    d_->f->glEnableVertexAttribArray(0);
    d_->f->glEnableVertexAttribArray(1);
    d_->f->glEnableVertexAttribArray(2);
    d_->f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    d_->f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                 reinterpret_cast<void*>(offsetof(Vertex, nx)));
    // Normals start at byte 12 and texture coordinates at byte 24 of each 32-byte vertex.
    d_->f->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                 reinterpret_cast<void*>(offsetof(Vertex, u)));
    d_->f->glBindVertexArray(0);
}

SceneRenderer::~SceneRenderer() {
    // `f` is null when construction found no context. OpenGL names can be deleted only with one
    // current, so the owner makes it current before destroying the renderer.
    if (!d_->f || !QOpenGLContext::currentContext()) return;
    for (auto& [key, p] : d_->pictures) d_->f->glDeleteTextures(1, &p.texture);
    for (auto& [key, p] : d_->texts) d_->f->glDeleteTextures(1, &p.texture);
    if (d_->vbo) d_->f->glDeleteBuffers(1, &d_->vbo);
    if (d_->vao) d_->f->glDeleteVertexArrays(1, &d_->vao);
}

bool SceneRenderer::isValid() const { return d_->program != nullptr; }
QString SceneRenderer::errorText() const { return d_->error; }

// The matrix from world space to clip space. The lower bound on the aspect keeps an extremely
// narrow target from dividing by zero.
QMatrix4x4 SceneRenderer::viewProjection(const SceneCamera& camera, double aspect) {
    QMatrix4x4 projection;
    projection.perspective(float(camera.fieldOfView), float(std::max(1e-3, aspect)), float(camera.nearPlane),
                           float(camera.farPlane));
    QVector3D up(0, 1, 0);
    // The squared length of the cross product is that of `forward` times the squared sine of the
    // angle to `up`. Comparing it with `forward` makes the test depend on the angle alone, not on
    // how far away the target is.
    const QVector3D forward = camera.target - camera.position;
    // Looking straight up or down: any up that is not along the view.
    if (QVector3D::crossProduct(forward, up).lengthSquared() < 1e-10f * forward.lengthSquared()) up = QVector3D(0, 0, -1);
    QMatrix4x4 view;
    view.lookAt(camera.position, camera.target, up);
    return projection * view;
}

// Paints the text at a fixed 96 pixels whatever its size in the scene; the texture's mipmaps serve
// the smaller sizes.
QImage SceneRenderer::textImage(const QString& text, const QColor& color, double* aspect) {
    QFont font;
    font.setPixelSize(96);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF m(font);
    // With the text centred, the 8 extra pixels leave about 4 on each side, so glyph edges stay
    // clear of the border. An advance of 200.3 gives 201 + 8 = 209.
    const int w = std::max(1, int(std::ceil(m.horizontalAdvance(text))) + 8);
    const int h = int(std::ceil(m.height()));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    QColor c = color;
    // Opaque here, since the shader multiplies by the node's alpha; this also fits the cache key,
    // which holds no alpha.
    c.setAlphaF(1);
    p.setPen(c);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
    // Ended before the image is handed on, while the painter would otherwise still be active on
    // it.
    p.end();
    if (aspect) *aspect = double(w) / h;
    return img;
}

// Draws into the framebuffer that is bound, whose context must be current. With an invalid
// renderer or an empty size it only resets the statistics.
void SceneRenderer::render(const std::vector<SceneNode>& nodes, uint64_t serial, const SceneCamera& camera,
                           const SceneLights& lights, QSize px) {
    stats_ = {};
    if (!isValid() || px.isEmpty()) return;
    QOpenGLExtraFunctions* f = d_->f;
    // Before upload(), which already marks the texts it measures.
    for (auto& [key, p] : d_->pictures) p.used = false;
    for (auto& [key, p] : d_->texts) p.used = false;

    // Vertices, normals, uvs and the widths of texts are read only here, so changing them needs a
    // new serial. Colour, alpha, position and blending are read from the nodes each frame.
    if (!d_->uploaded || serial != d_->serial || d_->ranges.size() != nodes.size()) {
        d_->upload(nodes, stats_);
        d_->serial = serial;
        d_->uploaded = true;
    }

    f->glViewport(0, 0, px.width(), px.height());
    const QColor bg = lights.background;
    f->glClearColor(bg.redF(), bg.greenF(), bg.blueF(), 1);
    f->glClearDepthf(1);
    // Clearing obeys the depth mask and the scissor, so both are set first; with the mask off the
    // old depth values would stay.
    f->glDepthMask(GL_TRUE);
    f->glDisable(GL_SCISSOR_TEST);
    f->glDisable(GL_STENCIL_TEST);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f->glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a node lying exactly on an earlier one can still be drawn over it.
    f->glDepthFunc(GL_LEQUAL);
    f->glEnable(GL_BLEND);
    f->glFrontFace(GL_CCW);
    f->glCullFace(GL_BACK);

    const QMatrix4x4 vp = viewProjection(camera, double(px.width()) / px.height());
    const QVector3D forward = (camera.target - camera.position).normalized();
    // The axes billboards are spread along. Looking straight down, the cross product vanishes and
    // right becomes (1, 0, 0); up is then (0, 0, -1), the same up that viewProjection() falls back
    // to.
    QVector3D right = QVector3D::crossProduct(forward, QVector3D(0, 1, 0));
    if (right.lengthSquared() < 1e-8f) right = QVector3D(1, 0, 0);
    right.normalize();
    const QVector3D up = QVector3D::crossProduct(right, forward).normalized();

    const auto& at = d_->at;
    // Uniforms belong to a program, so the matrix is set on both. The full program is bound last,
    // and `bound` starts from it.
    d_->plain->bind();
    d_->plain->setUniformValue(d_->plainViewProjection, vp);
    d_->program->bind();
    d_->program->setUniformValue(at.viewProjection, vp);
    d_->program->setUniformValue(at.right, right);
    d_->program->setUniformValue(at.up, up);
    // The shader needs the direction towards the light at length 1, so that its dot product is the
    // cosine of the angle.
    d_->program->setUniformValue(at.toLight, (-lights.direction).normalized());
    d_->program->setUniformValue(at.ambient, float(lights.ambient));
    d_->program->setUniformValue(at.diffuse, float(lights.directional));
    d_->program->setUniformValue(at.texture, 0);
    QOpenGLShaderProgram* bound = d_->program.get();
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindVertexArray(d_->vao);

    // By drawing order; within one, what is opaque first.
    d_->order.resize(nodes.size());
    std::iota(d_->order.begin(), d_->order.end(), size_t(0));
    // False sorts before true: of A (order 1), B (order 0, alpha 0.5) and C (order 0, opaque), C
    // is drawn first, then B, then A. Distance plays no part; nodes with equal keys keep their
    // order in the list, which therefore decides how blended ones overlap.
    std::stable_sort(d_->order.begin(), d_->order.end(), [&](size_t a, size_t b) {
        const auto key = [&](size_t i) { return std::pair(nodes[i].order, nodes[i].alpha < 1 || nodes[i].additive); };
        return key(a) < key(b);
    });

    for (size_t i : d_->order) {
        const SceneNode& n = nodes[i];
        const Range& r = d_->ranges[i];
        // Skipped before its texture is looked up, so an empty node does not keep a picture in the
        // cache.
        if (r.count == 0) continue;
        bool textured = false;
        // Text wins over a shared texture, and that over an image.
        if (!n.text.isEmpty()) {
            f->glBindTexture(GL_TEXTURE_2D, d_->textPicture(n, stats_).texture);
            textured = true;
        } else if (n.texture.texture) {
            f->glBindTexture(GL_TEXTURE_2D, n.texture.texture);
            // A texture from elsewhere may have no mipmaps, and a filter that expects them would
            // make it incomplete.
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            textured = true;
        } else if (!n.texture.image.isNull()) {
            d_->pictureTexture(n.texture.image, n.texture.repeat, stats_);
            textured = true;
        }
        const bool lambert = n.lighting == SceneNode::Lighting::lambert;
        // The plain program has no texture, light or anchor, so a node needing any of them takes
        // the full one. Programs are switched only when the choice differs from the last node's.
        if (!textured && !lambert && !n.billboard) {
            if (bound != d_->plain.get()) {
                bound = d_->plain.get();
                bound->bind();
            }
            bound->setUniformValue(d_->plainColor, QVector4D(n.color.redF(), n.color.greenF(), n.color.blueF(),
                                                             float(n.alpha)));
        } else {
            if (bound != d_->program.get()) {
                bound = d_->program.get();
                bound->bind();
            }
            bound->setUniformValue(at.textured, textured ? 1 : 0);
            // A text's quad already covers its whole picture, so the node's own transform is not
            // applied.
            bound->setUniformValue(at.uvTransform, n.text.isEmpty() ? n.texture.transform : QVector4D(1, 1, 0, 0));
            bound->setUniformValue(at.color, QVector3D(n.color.redF(), n.color.greenF(), n.color.blueF()));
            bound->setUniformValue(at.alpha, float(n.alpha));
            bound->setUniformValue(at.lambert, lambert ? 1 : 0);
            bound->setUniformValue(at.billboard, n.billboard ? 1 : 0);
            bound->setUniformValue(at.anchor, n.position);
        }
        // Additive nodes only brighten: 0.5 at alpha 0.5 over 0.2 gives 0.45, where normal
        // blending gives 0.35. Neither changes the background's alpha of 1.
        if (n.additive)
            f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        f->glDepthMask(n.depthWrite && n.depthTest ? GL_TRUE : GL_FALSE);
        if (n.depthTest)
            f->glEnable(GL_DEPTH_TEST);
        else
            f->glDisable(GL_DEPTH_TEST);
        // upload() writes triangles for a text whatever its kind, so the kind counts only without
        // one.
        const bool lines = n.kind == SceneNode::Kind::lines && n.text.isEmpty();
        if (!lines && !n.doubleSided)
            f->glEnable(GL_CULL_FACE);
        else
            f->glDisable(GL_CULL_FACE);
        f->glDrawArrays(lines ? GL_LINES : GL_TRIANGLES, r.first, r.count);
        ++stats_.drawCalls;
    }

    f->glBindVertexArray(0);
    bound->release();
    // Blended nodes may have left depth writing off, which would keep a later clear from reaching
    // the depth buffer.
    f->glDepthMask(GL_TRUE);
    f->glDisable(GL_CULL_FACE);
    f->glDisable(GL_DEPTH_TEST);
    f->glBindTexture(GL_TEXTURE_2D, 0);

    // Pictures no node showed this time go.
    for (auto it = d_->pictures.begin(); it != d_->pictures.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        // One frame without use is enough; a picture that comes back is uploaded again, even under
        // the same serial.
        f->glDeleteTextures(1, &it->second.texture);
        it = d_->pictures.erase(it);
    }
    // The same for texts: a label that changes loses its old texture in the frame that first shows
    // the new one.
    for (auto it = d_->texts.begin(); it != d_->texts.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        f->glDeleteTextures(1, &it->second.texture);
        it = d_->texts.erase(it);
    }
}

}  // namespace zevor::render
