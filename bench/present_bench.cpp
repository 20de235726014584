// Presentation designs side by side, on real OpenGL windows (run under X:
// `xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bench/present_bench`):
// four output windows (960 × 540) and two monitors (480 × 270) show one
// 1920 × 1080 picture that changes 30 times a second, as a movie on air does.
//
// - `BM_PresentMainThread`: the application's design. Every refresh the main
//   thread draws and swaps each window in turn; the first window swaps with
//   interval 1, after the others, which swap with interval 0.
// - `BM_PresentThreadPerWindow`: a render thread per window, each drawing and
//   swapping with interval 1 on its own, paced to the refresh; the main thread
//   only uploads the new picture into the shared group and fences it.
//
// Counters: frames presented per window (the lowest and the highest), the
// longest gap between two swaps of one window, and the main thread's busy
// time per refresh (mean and longest).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Measures how evenly windows receive frames when one thread draws them all and when each has its
// own. Both benchmarks open windows with makeWindows, put their contexts in one share group, and
// let every context draw the single Movie texture through its own Drawer. Each run lasts kSeconds
// on one clock, and the time after each swap goes into Figures, which report turns into counters
// at the end. In the threaded design a fence under a mutex orders uploads before draws, and the
// threads must be joined before the figures are read.
constexpr double kRefresh = 1.0 / 60.0;
constexpr double kMovieRate = 1.0 / 30.0;
constexpr double kSeconds = 5.0;

// The swap interval travels in the format: a window gets it here, and its context is then created
// from the window's requested format.
QSurfaceFormat format(int interval) {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setSwapInterval(interval);
    return f;
}

// Needs no vertex buffer: the corner comes from the bits of gl_VertexID. Numbers 0 to 3 give (-1,
// -1), (1, -1), (-1, 1) and (1, 1), a strip that fills the window; number 2, for example, has uv
// (0, 1).
const char* kVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2((gl_VertexID & 1) * 2.0 - 1.0, (gl_VertexID >> 1) * 2.0 - 1.0);
    uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
})";
// The sampler is not set from the code, so it keeps its default of unit 0, the unit that draw
// makes active before binding the texture.
const char* kFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D tex;
out vec4 colour;
void main() { colour = texture(tex, uv); })";

// One window's drawing state, made in its own context.
struct Drawer {
    // Vertex array objects are not shared between contexts, even in one share group, so one Drawer
    // cannot serve two windows.
    GLuint program = 0, vao = 0;
    // The context that will draw must be current on the calling thread. The vertex array stays
    // empty, but a core profile does not draw without one bound.
    void init(QOpenGLExtraFunctions* f) {
        auto compile = [f](GLenum kind, const char* src) {
            GLuint s = f->glCreateShader(kind);
            f->glShaderSource(s, 1, &src, nullptr);
            f->glCompileShader(s);
            return s;
        };
        program = f->glCreateProgram();
        f->glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
        f->glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
        f->glLinkProgram(program);
        f->glGenVertexArrays(1, &vao);
    }
    // Sets all the state it uses on each call, and expects the window's context to be current. The
    // size is in device pixels, not in Qt's logical ones.
    void draw(QOpenGLExtraFunctions* f, GLuint texture, QSize px) {
        f->glViewport(0, 0, px.width(), px.height());
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glUseProgram(program);
        f->glBindVertexArray(vao);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, texture);
        f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

// The movie: two pictures that alternate, uploaded into one texture of the
// share group by the main thread at the movie's rate.
struct Movie {
    // RGBA8888 has the byte order that GL_RGBA with GL_UNSIGNED_BYTE expects. A row is 1920 × 4 =
    // 7680 bytes, without padding, so the whole image can be uploaded from one pointer.
    QImage frames[2];
    GLuint texture = 0;
    int shown = 0;
    Movie() {
        for (int i = 0; i < 2; ++i) {
            frames[i] = QImage(1920, 1080, QImage::Format_RGBA8888);
            frames[i].fill(i ? Qt::blue : Qt::red);
        }
    }
    // Call once, with a context of the share group current. The filter must be set because the
    // default minifying filter wants mipmaps, and a texture with level 0 alone would count as
    // incomplete.
    void create(QOpenGLExtraFunctions* f) {
        f->glGenTextures(1, &texture);
        f->glBindTexture(GL_TEXTURE_2D, texture);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1920, 1080, 0, GL_RGBA, GL_UNSIGNED_BYTE, frames[0].constBits());
    }
    // Overwrites the pixels but keeps the storage and the texture name, so other contexts go on
    // using the same name. The first call shows picture 1, since create uploaded picture 0.
    void next(QOpenGLExtraFunctions* f) {
        shown ^= 1;
        f->glBindTexture(GL_TEXTURE_2D, texture);
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1920, 1080, GL_RGBA, GL_UNSIGNED_BYTE, frames[shown].constBits());
    }
};

struct Figures {
    // Sized to the number of windows before any drawing starts, so each render thread can append
    // to its own inner vector without a lock.
    std::vector<std::vector<qint64>> swaps;  // per window, ns
    std::vector<qint64> mainBusy;            // per refresh, ns
};

// Takes the real elapsed time as end, since the last refresh may finish after the planned one.
void report(benchmark::State& state, const Figures& fig, qint64 end) {
    size_t low = SIZE_MAX, high = 0;
    qint64 gap = 0;
    for (const auto& s : fig.swaps) {
        low = std::min(low, s.size());
        high = std::max(high, s.size());
        // The wait before the first swap and the one after the last count as gaps too, so a window
        // that stalls for good is not missed. Swaps at 10, 30 and 80 ms with an end of 100 ms give
        // 50 ms; no swaps at all give the full 100 ms.
        qint64 g = s.empty() ? end : s.front();
        for (size_t k = 1; k < s.size(); ++k) g = std::max(g, s[k] - s[k - 1]);
        if (!s.empty()) g = std::max(g, end - s.back());
        gap = std::max(gap, g);
    }
    qint64 sum = 0, longest = 0;
    for (qint64 b : fig.mainBusy) {
        sum += b;
        longest = std::max(longest, b);
    }
    state.counters["framesMin"] = double(low);
    state.counters["framesMax"] = double(high);
    state.counters["longestGapMs"] = double(gap) / 1e6;
    state.counters["mainMsPerRefresh"] = fig.mainBusy.empty() ? 0 : double(sum) / double(fig.mainBusy.size()) / 1e6;
    state.counters["mainMsLongest"] = double(longest) / 1e6;
}

// Layout 0: four outputs of 960 × 540 and two monitors of 480 × 270 over
// them; layout 1: six windows of 640 × 360, as `zevor-probe present --outputs 6` places them.
std::vector<std::unique_ptr<QWindow>> makeWindows(int layout, int firstInterval, int otherInterval) {
    std::vector<std::unique_ptr<QWindow>> windows;
    std::vector<QRect> rects;
    if (layout == 0)
        rects = {{0, 0, 960, 540},     {960, 0, 960, 540},  {0, 540, 960, 540},
                 {960, 540, 960, 540}, {1440, 0, 480, 270}, {1440, 270, 480, 270}};
    else
        for (int i = 0; i < 6; ++i) rects.push_back({(i % 3) * 640, (i / 3) * 360, 640, 360});
    // Window 0 alone takes the first interval. Later windows are shown after it, which puts the
    // monitors of layout 0 above the outputs they overlap.
    for (size_t i = 0; i < rects.size(); ++i) {
        auto w = std::make_unique<QWindow>();
        w->setSurfaceType(QSurface::OpenGLSurface);
        w->setFormat(format(i == 0 ? firstInterval : otherInterval));
        w->setGeometry(rects[i]);
        w->show();
        windows.push_back(std::move(w));
    }
    // Mapped before the measurement.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return windows;
}

// The target counts from the start of the clock, not from now. A time already past returns at
// once, which lets a late loop go on without a pause.
void sleepUntil(const QElapsedTimer& clock, qint64 ns) {
    const qint64 left = ns - clock.nsecsElapsed();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// Everything, window events included, runs on one thread, so a slow swap of one window delays all
// the others.
void BM_PresentMainThread(benchmark::State& state) {
    for (auto _ : state) {
        auto windows = makeWindows(int(state.range(0)), 1, 0);
        // Declared after the windows, so the contexts are destroyed before the surfaces they draw
        // on.
        std::vector<std::unique_ptr<QOpenGLContext>> contexts;
        std::vector<Drawer> drawers(windows.size());
        Movie movie;
        for (size_t i = 0; i < windows.size(); ++i) {
            auto c = std::make_unique<QOpenGLContext>();
            c->setFormat(windows[i]->requestedFormat());
            // Sharing must be set before create. The first context has nothing to share with; it
            // starts the group and makes the movie texture that the rest see.
            if (!contexts.empty()) c->setShareContext(contexts.front().get());
            if (!c->create() || !c->makeCurrent(windows[i].get())) {
                state.SkipWithError("no OpenGL");
                return;
            }
            drawers[i].init(c->extraFunctions());
            if (i == 0) movie.create(c->extraFunctions());
            contexts.push_back(std::move(c));
        }
        Figures fig;
        fig.swaps.resize(windows.size());
        QElapsedTimer clock;
        clock.start();
        const qint64 end = qint64(kSeconds * 1e9);
        qint64 nextMovie = 0;
        for (qint64 tick = 0; tick < end; tick += qint64(kRefresh * 1e9)) {
            sleepUntil(clock, tick);
            const qint64 began = clock.nsecsElapsed();
            // The due time moves on by a fixed step rather than from the present moment, so a late
            // upload does not slow the movie's rate. At most one picture is uploaded per refresh.
            if (began >= nextMovie) {
                contexts.front()->makeCurrent(windows.front().get());
                movie.next(contexts.front()->extraFunctions());
                nextMovie += qint64(kMovieRate * 1e9);
            }
            // The pacing window swaps last.
            for (size_t k = 1; k <= windows.size(); ++k) {
                // With six windows, k from 1 to 6 gives the order 1, 2, 3, 4, 5, 0.
                const size_t i = k % windows.size();
                contexts[i]->makeCurrent(windows[i].get());
                const QSize px = windows[i]->size() * windows[i]->devicePixelRatio();
                drawers[i].draw(contexts[i]->extraFunctions(), movie.texture, px);
                contexts[i]->swapBuffers(windows[i].get());
                // Taken after swapBuffers returns, so it includes any time the swap blocked.
                fig.swaps[i].push_back(clock.nsecsElapsed());
            }
            QCoreApplication::processEvents();
            // Covers upload, drawing, blocking in swaps and event handling, but not the sleep
            // before the refresh.
            fig.mainBusy.push_back(clock.nsecsElapsed() - began);
            // A refresh that overran starts the next at once.
            tick = std::max(tick, clock.nsecsElapsed() - qint64(kRefresh * 1e9));
        }
        report(state, fig, clock.nsecsElapsed());
        for (auto& c : contexts) c->doneCurrent();
    }
}
// The argument picks the window layout. One iteration is enough because the body runs for its own
// five seconds, and real time is used because much of that is spent asleep or waiting.
BENCHMARK(BM_PresentMainThread)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The main thread keeps a context of its own on an offscreen surface, so uploading does not need
// any window's context, each of which belongs to a render thread.
void BM_PresentThreadPerWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto windows = makeWindows(int(state.range(0)), 1, 1);
        // The main thread's context of the group: uploads and fences.
        QOffscreenSurface surface;
        surface.setFormat(format(0));
        surface.create();
        QOpenGLContext mainContext;
        mainContext.setFormat(format(0));
        if (!mainContext.create() || !mainContext.makeCurrent(&surface)) {
            state.SkipWithError("no OpenGL");
            return;
        }
        auto* mf = mainContext.extraFunctions();
        Movie movie;
        movie.create(mf);
        std::mutex fenceMutex;
        // Covers the upload made by create, so the render threads have a valid fence before the
        // first new picture. The flush sends it to the GPU; without it, another context could wait
        // on a fence that is never reached.
        GLsync fence = mf->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        mf->glFlush();

        Figures fig;
        fig.swaps.resize(windows.size());
        QElapsedTimer clock;
        std::atomic<bool> quit{false};
        std::vector<std::unique_ptr<QOpenGLContext>> contexts;
        for (size_t i = 0; i < windows.size(); ++i) {
            auto c = std::make_unique<QOpenGLContext>();
            c->setFormat(windows[i]->requestedFormat());
            c->setShareContext(&mainContext);
            if (!c->create()) {
                state.SkipWithError("no OpenGL");
                return;
            }
            contexts.push_back(std::move(c));
        }
        std::vector<QThread*> threads;
        clock.start();
        const qint64 end = qint64(kSeconds * 1e9);
        for (size_t i = 0; i < windows.size(); ++i) {
            QOpenGLContext* c = contexts[i].get();
            QWindow* w = windows[i].get();
            const QSize px = w->size() * w->devicePixelRatio();
            // The loop's own values are captured by copy because they change or go out of scope.
            // The rest are references to locals that outlive the threads, which are joined below.
            QThread* t = QThread::create([&, c, w, px, i] {
                // A thread that cannot make its context current ends without a swap, which shows
                // as framesMin 0.
                if (!c->makeCurrent(w)) return;
                Drawer d;
                auto* f = c->extraFunctions();
                d.init(f);
                for (qint64 tick = 0; !quit && tick < end; tick += qint64(kRefresh * 1e9)) {
                    sleepUntil(clock, tick);
                    {
                        // Held over the wait call so that the main thread cannot delete the fence
                        // between its reading and its use. glWaitSync makes the GPU wait, not this
                        // thread, so the lock is held briefly.
                        std::lock_guard lock(fenceMutex);
                        f->glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
                    }
                    // Binds the texture again after the wait, which OpenGL requires for changes
                    // made in another context to be seen for certain.
                    d.draw(f, movie.texture, px);
                    c->swapBuffers(w);
                    fig.swaps[i].push_back(clock.nsecsElapsed());
                    tick = std::max(tick, clock.nsecsElapsed() - qint64(kRefresh * 1e9));
                }
                c->doneCurrent();
            });
            // A context can be made current only on the thread it belongs to, and only its present
            // thread may hand it over, so this comes before start.
            c->moveToThread(t);
            threads.push_back(t);
            t->start();
        }
        qint64 nextMovie = 0;
        // Ticks keep to their fixed grid here: after an overrun, the late ones follow one another
        // without sleeping until the loop has caught up.
        for (qint64 tick = 0; tick < end; tick += qint64(kRefresh * 1e9)) {
            sleepUntil(clock, tick);
            const qint64 began = clock.nsecsElapsed();
            if (began >= nextMovie) {
                movie.next(mf);
                // The order matters: upload, fence, flush, and only then publish. The lock is
                // taken after the slow part, so render threads are not held up by the upload.
                GLsync made = mf->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
                mf->glFlush();
                std::lock_guard lock(fenceMutex);
                mf->glDeleteSync(fence);
                fence = made;
                nextMovie += qint64(kMovieRate * 1e9);
            }
            QCoreApplication::processEvents();
            fig.mainBusy.push_back(clock.nsecsElapsed() - began);
        }
        // Each thread finishes the frame it is in and then leaves its loop. The joins must come
        // before report, which reads the swap times without a lock, and before the last fence is
        // deleted.
        quit = true;
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        report(state, fig, clock.nsecsElapsed());
        mf->glDeleteSync(fence);
        mainContext.doneCurrent();
    }
}
BENCHMARK(BM_PresentThreadPerWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Takes effect only if set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
