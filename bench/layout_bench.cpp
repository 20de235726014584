// The layout readers on files of the size a stage plan may reach: the layer
// records of a 2 GiB large document (its image data a hole in a sparse file)
// and a 20 MB SVG drawing of 20,000 paths. Extra memory is the growth of the
// peak resident size over the run.
#include "../tests/control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "layout/readers/PSDDocument.h"
#include "layout/readers/SVGShapes.h"
#include "layout/editor/ScreenLayoutEditor.h"
#include "layout/views/ImportSheet.h"
#include "layout/views/LayoutCanvas.h"
#include "layout/views/LayoutPanels.h"
#include "layout/views/ScreenLayoutPage.h"
#include "layout/views/StagePreview.h"
#include "model/StageSetupPlan.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace zevor;

namespace {

void put(QByteArray& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
}

double peakMiB() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 2000 layers of 4 channels each, their channel data stated but never written.
QString sparseLargeDocument(int layers, uint64_t totalBytes, uint32_t width = 4096, uint32_t height = 8192,
                            bool hideEveryThird = true) {
    const QString path =
        QDir::tempPath() + QStringLiteral("/zevor-stage-bench-%1-%2.psb").arg(::getpid()).arg(layers);
    // The channel data of the layers fills `totalBytes`.
    const uint64_t perChannel = totalBytes / uint64_t(layers) / 4;
    QByteArray records;
    put(records, uint64_t(layers), 2);
    for (int i = 0; i < layers; ++i) {
        put(records, uint32_t(i), 4);
        put(records, uint32_t(i), 4);
        put(records, uint32_t(i + 512), 4);
        put(records, uint32_t(i + 512), 4);
        put(records, 4, 2);
        for (int c : {-1, 0, 1, 2}) {
            put(records, uint16_t(c), 2);
            put(records, perChannel, 8);
        }
        records += "8BIMnorm";
        records.append(char(0xff)).append('\0').append(char(i % 3 || !hideEveryThird ? 0 : 2)).append('\0');
        QByteArray extra;
        put(extra, 0, 4);
        put(extra, 0, 4);
        const QByteArray name = "Schermo " + QByteArray::number(i);
        extra.append(char(name.size())).append(name);
        while (extra.size() % 4) extra.append('\0');
        QByteArray luni;
        put(luni, uint32_t(name.size()), 4);
        for (char ch : name) put(luni, uint8_t(ch), 2);
        while (luni.size() % 4) luni.append('\0');
        extra += "8BIMluni";
        put(extra, uint32_t(luni.size()), 4);
        extra += luni;
        put(records, uint32_t(extra.size()), 4);
        records += extra;
    }
    const uint64_t info = uint64_t(records.size()) + perChannel * 4 * uint64_t(layers);
    QByteArray head = "8BPS";
    put(head, 2, 2);
    head.append(6, '\0');
    put(head, 3, 2);
    put(head, height, 4);
    put(head, width, 4);
    put(head, 8, 2);
    put(head, 3, 2);
    put(head, 0, 4);
    put(head, 0, 4);
    put(head, info + 8 + 4, 8);
    put(head, info, 8);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(head + records);
    // Channel data and the raw merged picture are a hole: only the records are on disk.
    const uint64_t sectionEnd = uint64_t(head.size()) + info + 4;
    f.resize(qint64(sectionEnd + 2 + 3ull * width * height));
    return path;
}

}  // namespace

static void BM_PsbRecords2GiB2000Layers(benchmark::State& state) {
    const QString path = sparseLargeDocument(2000, uint64_t(2) << 30);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the sparse file");
        return;
    }
    const double before = peakMiB();
    size_t layers = 0;
    for (auto _ : state) {
        const PSDDocument doc = PSDDocument::read(path);
        layers = doc.layers.size();
        benchmark::DoNotOptimize(doc.layers.data());
    }
    state.counters["layers"] = double(layers);
    state.counters["peak_extra_MiB"] = peakMiB() - before;
    const double resident = residentMiB();
    {
        const PSDDocument doc = PSDDocument::read(path);
        state.counters["held_MiB"] = residentMiB() - resident;
        benchmark::DoNotOptimize(doc.layers.data());
    }
    QFile::remove(path);
}
BENCHMARK(BM_PsbRecords2GiB2000Layers)->Unit(benchmark::kMillisecond);

static void BM_Svg20MB20000Paths(benchmark::State& state) {
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="19200" height="10800">)";
    svg.reserve(21 << 20);
    // 4000 closed outlines (the screens; at most 4096 are taken) and 16,000
    // hatching paths of two-point strokes, as a drawing office exports them.
    for (int i = 0; i < 20000; ++i) {
        const double x = (i % 200) * 96.123456, y = (i / 200) * 108.654321;
        const bool screen = i % 5 == 0;
        svg += R"(<path id="Schermo )" + QByteArray::number(i) + R"(" d="M )" + QByteArray::number(x, 'f', 6) + ' ' +
               QByteArray::number(y, 'f', 6);
        for (int k = 0; k < (screen ? 38 : 20); ++k) {
            if (!screen) svg += " M " + QByteArray::number(x + k, 'f', 6) + ',' + QByteArray::number(y, 'f', 6);
            svg += " L " + QByteArray::number(x + k * 2.123456, 'f', 6) + ',' + QByteArray::number(y + (k % 5) * 3.654321, 'f', 6);
        }
        svg += screen ? " c 1.234567,2.345678 3.456789,4.567891 5.678912,6.789123 z\"/>\n" : "\"/>\n";
    }
    svg += "</svg>";
    const double before = peakMiB();
    size_t shapes = 0;
    for (auto _ : state) {
        try {
            const SVGShapes s = SVGShapes::fromBytes(svg);
            shapes = s.shapes.size();
            benchmark::DoNotOptimize(s.shapes.data());
        } catch (const SVGReadError& e) {
            state.SkipWithError(e.description.toUtf8().constData());
            return;
        }
    }
    state.counters["MB"] = svg.size() / 1e6;
    state.counters["shapes"] = double(shapes);
    state.counters["peak_extra_MiB"] = peakMiB() - before;
}
BENCHMARK(BM_Svg20MB20000Paths)->Unit(benchmark::kMillisecond);
// The layout editor on a stage of 64 screens, each a 48-point outline.
namespace {

struct EditorStage {
    test::ServiceFakes fakes;
    FakePlayback engine;
    std::unique_ptr<ShowController> show;
    std::unique_ptr<ScreenLayoutEditor> editor;
    EditorStage() {
        ControllerServices services;
        services.engine = &engine;
        show = std::make_unique<ShowController>(fakes.fill(services));
        editor = std::make_unique<ScreenLayoutEditor>(*show, nullptr);
        ScreenLayout l;
        for (int i = 0; i < 64; ++i) {
            std::vector<NormPoint> outline;
            const double cx = 0.0625 + 0.125 * (i % 8), cy = 0.0625 + 0.125 * (i / 8);
            for (int k = 0; k < 48; ++k) {
                const double a = 2 * M_PI * k / 48;
                const double r = 0.05 * (k % 2 ? 0.8 : 1.0);
                outline.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            l.screens.emplace_back(QStringLiteral("Schermo ") + QString::number(i + 1), outline, i);
        }
        engine.setLayout(l);
    }
};

}  // namespace

static void BM_LayoutMoveDragStep64Screens48Points(benchmark::State& state) {
    EditorStage stage;
    const QSizeF drawn(1280, 720);
    const QUuid id = stage.engine.layout().screens[27].id;
    const NormRect start = stage.engine.layout().screens[27].frame;
    int step = 0;
    for (auto _ : state) {
        // One pointer change of a move drag: snap lines, snapped move, clamp, write.
        NormRect proposed = start;
        proposed.x += 0.0007 * (step % 100);
        proposed.y += 0.0003 * (step % 100);
        ++step;
        const NormRect f = ScreenLayoutEditor::clampFrame(stage.editor->snappedMove(proposed, drawn, id));
        stage.show->updateScreen(id, [&](StageScreen& s) { s.frame = f; });
        benchmark::DoNotOptimize(stage.engine.layout());
    }
}
BENCHMARK(BM_LayoutMoveDragStep64Screens48Points)->Unit(benchmark::kMicrosecond);

// A repaint during a move drag: the selected screen moved since the last one.
static void BM_LayoutCanvasRepaint64Screens48Points(benchmark::State& state) {
    EditorStage stage;
    const QUuid moving = stage.engine.layout().screens[5].id;
    stage.editor->setSelectedID(moving);
    LayoutCanvas canvas(*stage.editor);
    canvas.resize(1280, 720);
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const double dx = 0.001 * (++step % 50);
        stage.show->updateScreen(moving, [&](StageScreen& s) { s.frame.x = 0.6 + dx; });
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        canvas.paintCanvas(p, QSizeF(1280, 720));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_LayoutCanvasRepaint64Screens48Points)->Unit(benchmark::kMillisecond);

// The first paint of a page: every layer drawn from nothing.
static void BM_LayoutCanvasFirstPaint64Screens48Points(benchmark::State& state) {
    EditorStage stage;
    stage.editor->setSelectedID(stage.engine.layout().screens[5].id);
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        LayoutCanvas canvas(*stage.editor);
        canvas.resize(1280, 720);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        canvas.paintCanvas(p, QSizeF(1280, 720));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_LayoutCanvasFirstPaint64Screens48Points)->Unit(benchmark::kMillisecond);

// A repaint of the canvas's layers during a move drag, with a clip on the
// first N screens (0, 4, 64): each such screen lets the live picture through
// its outline, and the layers are then composed apart first. The picture
// view draws itself on its own frames, so it is a plain widget here.
static void BM_LayoutCanvasLayersRepaint64Screens48Points(benchmark::State& state) {
    EditorStage stage;
    const QUuid moving = stage.engine.layout().screens[5].id;
    stage.editor->setSelectedID(moving);
    QWidget* picture = nullptr;
    LayoutCanvas canvas(*stage.editor, [&picture] { return picture = new QWidget; });
    canvas.resize(1280, 720);
    if (state.range(0)) {
        Cue cue;
        cue.kind = CueKind::image;
        for (int i = 0; i < state.range(0); ++i) cue.screenIDs.push_back(stage.engine.layout().screens[size_t(i)].id);
        stage.engine.go(cue);
    }
    QWidget* layers = nullptr;
    for (QWidget* w : canvas.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != picture) layers = w;
    if (!layers || picture->isHidden() == (state.range(0) > 0)) {
        state.SkipWithError("the canvas is not as expected");
        return;
    }
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const double dx = 0.001 * (++step % 50);
        stage.show->updateScreen(moving, [&](StageScreen& s) { s.frame.x = 0.6 + dx; });
        layers->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["screens_on_air"] = double(canvas.liveScreens().size());
}
BENCHMARK(BM_LayoutCanvasLayersRepaint64Screens48Points)->Arg(0)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// A Photoshop file of 1000 layers on a 1920 × 1080 canvas: read, turned
// into screens, and its preview sheet built and painted.
static void BM_LayoutImport1000LayersToTheSheet(benchmark::State& state) {
    const QString path = sparseLargeDocument(1000, 1000ull * 4 * 64, 1920, 1080, false);
    test::ServiceFakes fakes;
    ShowController show(fakes.fill({}));
    ScreenLayoutPage page(show, nullptr);
    page.resize(1300, 800);
    page.show();
    size_t screens = 0;
    for (auto _ : state) {
        page.editor().importURL(path);
        ImportSheet* sheet = page.panels().importSheet();
        sheet->repaint();
        screens = page.editor().pendingImport() ? page.editor().pendingImport()->screens.size() : 0;
        state.PauseTiming();
        page.editor().cancelImport();
        state.ResumeTiming();
    }
    state.counters["screens"] = double(screens);
    QFile::remove(path);
}
BENCHMARK(BM_LayoutImport1000LayersToTheSheet)->Unit(benchmark::kMillisecond);

// Confirming an import of 1000 screens over a layout that has some: one layout change.
static void BM_LayoutConfirm1000Screens(benchmark::State& state) {
    const QString path = sparseLargeDocument(1000, 1000ull * 4 * 64, 1920, 1080, false);
    test::ServiceFakes fakes;
    ShowController show(fakes.fill({}));
    ScreenLayoutEditor editor(show, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        show.updateLayout([](ScreenLayout& l) { l.screens.assign(8, StageScreen()); });
        editor.importURL(path);
        state.ResumeTiming();
        editor.confirmImport(true);
        benchmark::DoNotOptimize(show.engine().layout().screens.size());
    }
    state.counters["screens"] = double(show.engine().layout().screens.size());
    QFile::remove(path);
}
BENCHMARK(BM_LayoutConfirm1000Screens)->Unit(benchmark::kMillisecond);

// Confirming an import of N screens in the shown layout page, its screens
// list and canvas following: the cost per screen stays flat as N grows.
static void BM_LayoutPageConfirmScreens(benchmark::State& state) {
    const int n = int(state.range(0));
    // Every layer on the canvas: boxes from (i, i) to (i + 512, i + 512).
    const QString path = sparseLargeDocument(n, uint64_t(n) * 4 * 64, 4608, 4608, false);
    test::ServiceFakes fakes;
    ShowController show(fakes.fill({}));
    ScreenLayoutPage page(show, nullptr);
    page.resize(1300, 800);
    page.show();
    size_t screens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        show.updateLayout([](ScreenLayout& l) { l.screens.assign(8, StageScreen()); });
        page.editor().importURL(path);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        page.editor().confirmImport(true);
        QCoreApplication::processEvents();
        screens = show.engine().layout().screens.size();
    }
    state.counters["screens"] = double(screens);
    state.counters["per_screen"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
    QFile::remove(path);
}
BENCHMARK(BM_LayoutPageConfirmScreens)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
// Building a stage setup plan of 16 projectors over four canvases.
void BM_StageSetupBuild16Projectors(benchmark::State& state) {
    StageSetupPlan plan;
    plan.canvases = {StageSetupPlan::Canvas(QStringLiteral("Fondale"), 4, StageSetupPlan::Combine::horizontal, 15),
                     StageSetupPlan::Canvas(QStringLiteral("Laterale"), 4, StageSetupPlan::Combine::vertical, 10),
                     StageSetupPlan::Canvas(QStringLiteral("Proscenio"), 4, StageSetupPlan::Combine::stacked, 0),
                     StageSetupPlan::Canvas(QStringLiteral("Sipario"), 4, StageSetupPlan::Combine::horizontal, 20)};
    for (int g = 0; g < 16; ++g) plan.displays.push_back(uint32_t(g + 1));
    for (auto _ : state) benchmark::DoNotOptimize(plan.build());
}
BENCHMARK(BM_StageSetupBuild16Projectors)->Unit(benchmark::kMicrosecond);

// One repaint of the stage preview of that plan at 800 × 480 points.
void BM_StagePreviewRepaint16Projectors(benchmark::State& state) {
    StageSetupPlan plan;
    plan.canvases = {StageSetupPlan::Canvas(QStringLiteral("Fondale"), 8, StageSetupPlan::Combine::horizontal, 15),
                     StageSetupPlan::Canvas(QStringLiteral("Sipario"), 8, StageSetupPlan::Combine::vertical, 15)};
    const auto built = plan.build();
    StagePreview preview;
    preview.resize(800, 480);
    preview.setStage(built.layout, built.outputs);
    QImage target(800, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        preview.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StagePreviewRepaint16Projectors)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The canvas is a widget: an application on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
