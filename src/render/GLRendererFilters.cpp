// Filter passes: a layer drawn offscreen, through its chain of effect shaders,
// then composited once.
#include "render/GLRendererImpl.h"

#include "render/FilterRegistry.h"

namespace zevor::render {

// Runs a layer's effect chain: the layer is drawn into an offscreen picture, each usable filter
// redraws it into a second one, and the last result is composited into the target below.
// filterProgram builds a program when a kind is first met and keeps it with its uniform locations,
// or records the kind as failed so it is not compiled again. setUniform converts a filter's stored
// values to the type the shader declares. The passes use the frame's vertex buffer and target
// stack, and put back blending, stencil test and quad program before compositing.
const GLRenderer::Impl::FilterProgram* GLRenderer::Impl::filterProgram(const QString& kind) {
    auto it = filterPrograms.find(kind);
    if (it != filterPrograms.end()) return &it->second;
    if (failedFilters.count(kind) || !filterVertexShader) return nullptr;
    const QByteArray src = FilterRegistry::shared().fragmentSource(kind);
    QString log;
    GLuint fs = src.isEmpty() ? 0 : compile(GL_FRAGMENT_SHADER, src, &log);
    GLuint prog = fs ? link(filterVertexShader, fs, &log) : 0;
    if (fs) f->glDeleteShader(fs);
    if (!prog) {
        if (!src.isEmpty()) qWarning("filtro %s non compilato: %s", qPrintable(kind), qPrintable(log));
        failedFilters.insert(kind);
        return nullptr;
    }
    FilterProgram p;
    p.program = prog;
    p.srcTexture = f->glGetUniformLocation(prog, "srcTexture");
    p.zvExtent = f->glGetUniformLocation(prog, "zvExtent");
    p.inputExtent = f->glGetUniformLocation(prog, "inputExtent");
    GLint count = 0;
    f->glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        f->glGetActiveUniform(prog, GLuint(i), sizeof name - 1, &len, &size, &type, name);
        QString n = QString::fromLatin1(name, len);
        // GL reports an array under its first element; with the suffix cut, weights[0] is found
        // under the plain name weights.
        if (n.endsWith(QLatin1String("[0]"))) n.chop(3);
        p.uniforms[n] = {f->glGetUniformLocation(prog, name), type};
    }
    // drawOffscreen holds these pointers while later kinds are still being added, so the container
    // has to keep its entries in place as it grows.
    return &filterPrograms.emplace(kind, std::move(p)).first->second;
}

// Widens a value to four numbers, filling with 0 and the fourth with 1, then passes as many as the
// shader's type takes: a plain 3 for a vec4 becomes (3, 0, 0, 1). An empty list, or a type not
// handled here such as a matrix, leaves the uniform as it was. The filter's program must be in
// use.
void GLRenderer::Impl::setUniform(GLint loc, GLenum type, const QVariant& v) {
    std::vector<float> n;
    switch (v.typeId()) {
    case QMetaType::QPointF: n = {float(v.toPointF().x()), float(v.toPointF().y())}; break;
    case QMetaType::QSizeF: n = {float(v.toSizeF().width()), float(v.toSizeF().height())}; break;
    case QMetaType::QColor: {
        const QColor c = v.value<QColor>();
        n = {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
        break;
    }
    case QMetaType::QVariantList:
        for (const QVariant& x : v.toList()) n.push_back(float(x.toDouble()));
        break;
    default: n = {float(v.toDouble())}; break;
    }
    if (n.empty()) return;
    while (n.size() < 4) n.push_back(n.size() == 3 ? 1.0f : 0.0f);
    switch (type) {
    case GL_FLOAT: f->glUniform1f(loc, n[0]); break;
    case GL_FLOAT_VEC2: f->glUniform2f(loc, n[0], n[1]); break;
    case GL_FLOAT_VEC3: f->glUniform3f(loc, n[0], n[1], n[2]); break;
    case GL_FLOAT_VEC4: f->glUniform4f(loc, n[0], n[1], n[2], n[3]); break;
    case GL_INT:
    case GL_BOOL: f->glUniform1i(loc, int(std::lround(n[0]))); break;
    default: break;
    }
}

// Draws the layer's picture offscreen, through its filter chain, and
// composites it once with `opacity` (so overlapping parts of a fading
// group do not show through each other). False when there is nothing to
// do offscreen: no step of the chain can run and `group` is false.
bool GLRenderer::Impl::drawOffscreen(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip,
                                     int level, bool group) {
    std::vector<const FilterProgram*> progs;
    std::vector<const Filter*> steps;
    for (const Filter& fl : l->filters()) {
        if (auto* p = filterProgram(fl.kind)) {
            progs.push_back(p);
            steps.push_back(&fl);
        }
    }
    if (progs.empty() && !group) return false;
    const QRectF b = l->bounds();
    const QSize px = pixelSizeFor(b);
    if (px.isEmpty()) return true;
    auto src = acquireFbo(px);
    pushTarget(src.get());
    // Opacity 1 and stencil level 0 suit the freshly cleared target; the caller's opacity, clip
    // and level apply only to the finished picture, at the end.
    drawContentsOf(l, gl::boundsToNdc(b), 1.0, l->masksToBounds() ? std::optional<QRectF>(b) : std::nullopt, 0);
    auto dst = acquireFbo(px);
    const std::vector<Vertex> quad = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1},
                                      {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    for (size_t i = 0; i < progs.size(); ++i) {
        const FilterProgram* p = progs[i];
        // Replaces the top of the stack instead of pushing, so the single popTarget after the loop
        // is enough however long the chain is.
        targets.back() = {dst->handle(), dst->size()};
        bindTarget(targets.back());
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glDisable(GL_BLEND);
        f->glDisable(GL_STENCIL_TEST);
        f->glUseProgram(p->program);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, src->texture());
        f->glUniform1i(p->srcTexture, 0);
        if (p->zvExtent >= 0) f->glUniform2f(p->zvExtent, float(b.width()), float(b.height()));
        if (p->inputExtent >= 0) f->glUniform2f(p->inputExtent, float(b.width()), float(b.height()));
        for (auto it = steps[i]->uniforms.cbegin(); it != steps[i]->uniforms.cend(); ++it) {
            auto u = p->uniforms.find(it.key());
            if (u != p->uniforms.end()) setUniform(u->second.first, u->second.second, it.value());
        }
        const GLint first = upload(quad);
        f->glDrawArrays(GL_TRIANGLES, first, 6);
        ++stats->drawCalls;
        ++stats->filterPasses;
        // `src` now holds the newest result and `dst` the picture to overwrite. When the loop
        // ends, or never ran for a group without filters, `src` is the one to composite.
        std::swap(src, dst);
    }
    f->glEnable(GL_BLEND);
    f->glEnable(GL_STENCIL_TEST);
    f->glUseProgram(quadProgram);
    popTarget();
    drawState(level);
    // A framebuffer's texture has its first row at the bottom, so topDown is false; its pixels are
    // already premultiplied, so straightAlpha is false too.
    drawTexture(src->texture(), false, b, QRectF(0, 0, 1, 1), false, clip, m, opacity);
    releaseFbo(std::move(src));
    releaseFbo(std::move(dst));
    return true;
}

}  // namespace zevor::render
