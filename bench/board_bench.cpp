// The prize-board console: a change of a 40-prize board with boxes reaching the console (the
// refresh it schedules, in place), and one keystroke in the offer field (the command and the
// console's redraw).
#include "../tests/control/ControllerRig.h"
#include "board/views/BoardConsoleView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

struct Console {
    test::Rig rig;
    std::unique_ptr<BoardConsoleView> view;
    QUuid cue;

    Console() {
        auto s = rig.services();
        s.board = nullptr;
        rig.controller = std::make_unique<ShowController>(s);
        Cue c = test::Rig::cue("1", CueKind::board);
        BoardSpec b;
        b.prizes.resize(40);
        int i = 0;
        for (auto& p : b.prizes) {
            p.id = QUuid::createUuid();
            p.label = QString::number(++i * 1000) + QStringLiteral(" €");
        }
        for (const auto& p : b.prizes) b.boxes.push_back(p.id);
        b.reveal = true;
        b.columns = 4;
        c.board = b;
        cue = c.id;
        {
            ShowController::MirrorScope quiet(*rig.controller);
            rig.controller->setCues({c});
        }
        view = std::make_unique<BoardConsoleView>(*rig.controller);
        view->resize(700, 800);
        view->show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

}  // namespace

static void BM_BoardConsoleFollowsAChangeOf40Prizes(benchmark::State& state) {
    Console c;
    bool on = false;
    for (auto _ : state) {
        // A highlight set and cleared by turns: one change of the cue each time.
        on = !on;
        c.rig.controller->boardHighlight(on ? std::optional<QUuid>(c.rig.at(0).board->prizes[7].id) : std::nullopt, c.cue);
        Console::settle();
    }
}
BENCHMARK(BM_BoardConsoleFollowsAChangeOf40Prizes)->Unit(benchmark::kMillisecond);

static void BM_BoardConsoleOfferKeystroke(benchmark::State& state) {
    Console c;
    QLineEdit* field = c.view->findChild<QLineEdit*>();
    field->setFocus();
    int n = 0;
    for (auto _ : state) {
        // Type, and every 200 keys clear, so the text stays short as an operator's offer.
        if (++n % 200 == 0) field->clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(field, &press);
        Console::settle();
    }
}
BENCHMARK(BM_BoardConsoleOfferKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
