// The pre-show check on a show of 1,000 cues: 250 compositions of four video elements over 300
// media files on disk (every tenth element names a file that is not there).
#include "../tests/control/ControllerRig.h"
#include "checks/ShowCheck.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace zevor;

// The files and the cues are set up once, before the loop, so the timing covers only repeated
// checks of an unchanged show.
static void BM_ShowCheck1000Cues(benchmark::State& state) {
    test::Rig rig;
    rig.make();
    QTemporaryDir media;
    for (int i = 0; i < 300; ++i) {
        QFile f(media.path() + QStringLiteral("/clip%1.mp4").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    std::vector<Cue> cues;
    int n = 0;
    for (int c = 0; c < 250; ++c) {
        Cue comp = test::Rig::cue(QString::number(c + 1), CueKind::composition);
        for (int e = 0; e < 4; ++e, ++n) {
            Cue v = test::Rig::cue(QString(), CueKind::video);
            // n runs on from 0 to 999 across the compositions. n = 309 ends in 9 and names
            // manca309.mp4, which was not created; n = 310 gives clip10.mp4. So 100 elements miss
            // their file, and the clips whose number ends in 9 are created but not referenced.
            v.filePath = media.path() + (n % 10 == 9 ? QStringLiteral("/manca%1.mp4").arg(n) : QStringLiteral("/clip%1.mp4").arg(n % 300));
            comp.elements.push_back(std::move(v));
        }
        cues.push_back(std::move(comp));
    }
    rig.controller->setCues(std::move(cues));
    const ShowCheck check;
    size_t issues = 0;
    for (auto _ : state) {
        auto list = check.run(*rig.controller);
        issues = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["issues"] = double(issues);
}
BENCHMARK(BM_ShowCheck1000Cues)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the application object, which chooses its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
