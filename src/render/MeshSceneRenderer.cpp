/*
 * Turns a mesh scene into OpenGL draw calls, with one shader program for all materials and a table
 * of GPU buffers keyed by geometry address. A frame first brings the table in line with the scene:
 * new geometries are written within the budget and those no longer drawn are freed. It then clears
 * the framebuffer and draws the nodes in the scene's drawing order, passing over those without
 * buffers. Both steps share the table and the statistics, which start from zero in each frame.
 */
#include "render/MeshSceneRenderer.h"

#include "render/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <unordered_map>

namespace zevor::render {

namespace {

constexpr const char* kVertex = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
void main() {
    gl_Position = uViewProjection * uModel * vec4(aPos, 1.0);
    vNormal = uNormalMatrix * aNormal;
}
)GLSL";

// Back faces get their normal flipped, so both sides are lit alike. With ambient 0.25 and diffuse
// 0.75, a face whose normal is 60 degrees off the light gets 0.25 + 0.75 * 0.5 = 0.625 of its
// colour; one turned away keeps the ambient part.
constexpr const char* kFragment = R"GLSL(#version 330 core
in vec3 vNormal;
uniform vec3 uColor;
uniform float uAlpha;
uniform int uLit;
uniform vec3 uToLight;
uniform float uAmbient;
uniform float uDiffuse;
out vec4 fragColor;
void main() {
    vec3 c = uColor;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        c *= uAmbient + uDiffuse * max(0.0, dot(n, uToLight));
    }
    fragColor = vec4(c, uAlpha);
}
)GLSL";

}  // namespace

struct MeshSceneRenderer::Impl {
    QOpenGLExtraFunctions* f = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program;
    int viewProjection = -1, model = -1, normalMatrix = -1, color = -1, alpha = -1, lit = -1, toLight = -1,
        ambient = -1, diffuse = -1;
    QString error;
    struct Buffers {
        // The table's key is a bare pointer: were the geometry freed, a new one at the same
        // address would be drawn with the old buffers.
        std::shared_ptr<const MeshGeometry> geometry;  // keeps the key's address from being reused
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
        bool used = false;
    };
    std::unordered_map<const MeshGeometry*, Buffers> buffers;

    // Expects `geometry` to be set and the names still 0. The vertex array records the attribute
    // layout and the index buffer, so drawing later needs only the vertex array bound.
    void upload(Buffers& b) {
        const MeshGeometry& g = *b.geometry;
        f->glGenVertexArrays(1, &b.vao);
        f->glGenBuffers(1, &b.vbo);
        f->glGenBuffers(1, &b.ebo);
        f->glBindVertexArray(b.vao);
        f->glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.vertices.size() * sizeof(float)), g.vertices.data(),
                        GL_STATIC_DRAW);
        f->glEnableVertexAttribArray(0);
        f->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        f->glEnableVertexAttribArray(1);
        // A vertex takes 24 bytes: the position at 0, the normal at 12.
        f->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                 reinterpret_cast<const void*>(3 * sizeof(float)));
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ebo);
        f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(g.indices.size() * sizeof(uint32_t)), g.indices.data(),
                        GL_STATIC_DRAW);
        // Unbound before anything else binds an index buffer, which would otherwise replace the
        // one recorded here.
        f->glBindVertexArray(0);
        b.count = GLsizei(g.indices.size());
    }

    void drop(Buffers& b) {
        f->glDeleteVertexArrays(1, &b.vao);
        f->glDeleteBuffers(1, &b.vbo);
        f->glDeleteBuffers(1, &b.ebo);
    }
};

// Needs a current context. On failure `program` stays null or is reset, which is what isValid()
// tests, and `error` says why.
MeshSceneRenderer::MeshSceneRenderer() : d_(std::make_unique<Impl>()) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) {
        d_->error = QStringLiteral("Nessun contesto OpenGL attivo.");
        return;
    }
    d_->f = context->extraFunctions();
    d_->program = std::make_unique<QOpenGLShaderProgram>();
    if (!d_->program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) ||
        !d_->program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment) || !d_->program->link()) {
        d_->error = QStringLiteral("Il programma della vista 3D non si compila: ") + d_->program->log();
        d_->program.reset();
        return;
    }
    auto& p = *d_->program;
    d_->viewProjection = p.uniformLocation("uViewProjection");
    d_->model = p.uniformLocation("uModel");
    d_->normalMatrix = p.uniformLocation("uNormalMatrix");
    d_->color = p.uniformLocation("uColor");
    d_->alpha = p.uniformLocation("uAlpha");
    d_->lit = p.uniformLocation("uLit");
    d_->toLight = p.uniformLocation("uToLight");
    d_->ambient = p.uniformLocation("uAmbient");
    d_->diffuse = p.uniformLocation("uDiffuse");
}

// Deleting GL names needs a current context, so the owner makes it current before letting the
// renderer go.
MeshSceneRenderer::~MeshSceneRenderer() {
    if (!d_->f || !QOpenGLContext::currentContext()) return;
    for (auto& [key, b] : d_->buffers) d_->drop(b);
}

bool MeshSceneRenderer::isValid() const { return d_->program != nullptr; }
QString MeshSceneRenderer::errorText() const { return d_->error; }
size_t MeshSceneRenderer::buffersKept() const { return d_->buffers.size(); }

// Marks and sweeps: every entry starts unused, each drawable node marks its geometry's entry, and
// the unmarked ones are freed at the end. Nodes that share a geometry share one entry and one
// upload.
void MeshSceneRenderer::upload(const MeshScene& scene) {
    stats_ = {};
    if (!isValid()) return;
    for (auto& [key, b] : d_->buffers) b.used = false;
    for (const MeshNode* n : scene.drawingOrder()) {
        const auto& geometry = n->geometry;
        auto it = d_->buffers.find(geometry.get());
        if (it == d_->buffers.end()) {
            // With a budget of 24 MiB, geometries of 10, 10, 10 and 2 MiB go as 10, 10 and 2,
            // while the third waits: a later, smaller one may still fit. The test for an earlier
            // upload lets a 30 MiB geometry through when it comes first; otherwise it would wait
            // forever. `waiting` counts nodes, so two nodes sharing a waiting geometry count
            // twice.
            if (stats_.uploads > 0 && stats_.bytesUploaded + geometry->bytes() > uploadBudget) {
                ++stats_.waiting;
                continue;
            }
            it = d_->buffers.emplace(geometry.get(), Impl::Buffers{geometry}).first;
            d_->upload(it->second);
            ++stats_.uploads;
            stats_.bytesUploaded += geometry->bytes();
        }
        it->second.used = true;
    }
    // Buffers of geometries no node shows any more go now.
    for (auto it = d_->buffers.begin(); it != d_->buffers.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        // The GL names go before the entry, which holds the only record of them.
        d_->drop(it->second);
        it = d_->buffers.erase(it);
    }
}

void MeshSceneRenderer::render(const MeshScene& scene, const SceneCamera& camera, const SceneLights& lights,
                               QSize px) {
    stats_ = {};
    // An empty size also stops here, so the aspect ratio below never divides by zero.
    if (!isValid() || px.isEmpty()) return;
    QOpenGLExtraFunctions* f = d_->f;
    upload(scene);
    const std::vector<const MeshNode*> order = scene.drawingOrder();

    f->glViewport(0, 0, px.width(), px.height());
    const QColor bg = lights.background;
    f->glClearColor(bg.redF(), bg.greenF(), bg.blueF(), 1);
    f->glClearDepthf(1);
    // glClear obeys the depth mask and the scissor test: with the mask off, the old depths would
    // stay and hide new meshes.
    f->glDepthMask(GL_TRUE);
    f->glDisable(GL_SCISSOR_TEST);
    f->glDisable(GL_STENCIL_TEST);
    f->glDisable(GL_CULL_FACE);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A fragment at equal depth passes, so of two coinciding surfaces the one drawn later shows.
    f->glDepthFunc(GL_LEQUAL);
    f->glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque background stays opaque: alpha 0.5 over 1 gives
    // 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
    f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    auto& p = *d_->program;
    p.bind();
    p.setUniformValue(d_->viewProjection, SceneRenderer::viewProjection(camera, double(px.width()) / px.height()));
    // The shader wants the unit vector towards the light, the reverse of the direction it shines
    // in.
    p.setUniformValue(d_->toLight, (-lights.direction).normalized());
    p.setUniformValue(d_->ambient, float(lights.ambient));
    p.setUniformValue(d_->diffuse, float(lights.directional));
    for (const MeshNode* node : order) {
        const auto it = d_->buffers.find(node->geometry.get());
        if (it == d_->buffers.end()) continue;  // waits for a later frame
        const MeshNode& n = *node;
        const MeshMaterial& m = n.material;
        p.setUniformValue(d_->model, n.transform);
        // The inverse transpose keeps normals perpendicular to their surface when the transform
        // scales the axes unequally.
        p.setUniformValue(d_->normalMatrix, n.transform.normalMatrix());
        p.setUniformValue(d_->color, QVector3D(float(m.color.redF()), float(m.color.greenF()), float(m.color.blueF())));
        p.setUniformValue(d_->alpha, float(m.alpha));
        p.setUniformValue(d_->lit, m.shading == MeshMaterial::Shading::lit ? 1 : 0);
        if (m.depthTest) f->glEnable(GL_DEPTH_TEST);
        else f->glDisable(GL_DEPTH_TEST);
        f->glDepthMask(m.depthTest && m.depthWrite ? GL_TRUE : GL_FALSE);
        f->glBindVertexArray(it->second.vao);
        const bool lines = n.geometry->primitive == MeshGeometry::Primitive::lines;
        // With an index buffer in the vertex array, the null pointer means offset 0 in that
        // buffer.
        f->glDrawElements(lines ? GL_LINES : GL_TRIANGLES, it->second.count, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
    }
    f->glBindVertexArray(0);
    f->glDepthMask(GL_TRUE);
    f->glEnable(GL_DEPTH_TEST);
    p.release();
}

}  // namespace zevor::render
