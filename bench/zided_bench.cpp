// The control-room tablet link: cutting a stream of tiny frames (a peer's worst case for the
// reader), and one board tablet's state written and read back (sent at every change).
#include "zided/ZidedMessages.h"
#include "zided/ZidedProtocol.h"

#include <benchmark/benchmark.h>

using namespace zevor::zided;

namespace {

void BM_ZidedReaderTinyFrames(benchmark::State& state) {
    // Built once, outside the timed loop, from whole frames, so it ends at or just past 1,048,576
    // bytes and never in the middle of a frame.
    QByteArray stream;
    // The payload is empty, so nearly all the reader's work is finding frame boundaries.
    const QByteArray one = ZidedProtocol::frame(ZidedProtocol::Kind::command, {});
    while (stream.size() < (1 << 20)) stream += one;
    for (auto _ : state) {
        // A new reader in each iteration, so that no buffered bytes carry over from the one
        // before.
        ZidedFrameReader reader(ZidedProtocol::linkLimit);
        // Socket-sized chunks, as the connection hands them over.
        size_t frames = 0;
        // A chunk may end inside a frame, whose start then has to wait in the reader for the next
        // append. Draining after each append keeps the backlog to about one chunk.
        for (qsizetype at = 0; at < stream.size(); at += 65536) {
            reader.append(QByteArrayView(stream).sliced(at, std::min<qsizetype>(65536, stream.size() - at)));
            while (reader.next()) ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_ZidedReaderTinyFrames)->Unit(benchmark::kMillisecond);

// A full board to measure with: of 100 prizes, the 34 whose index divides by 3 have the last flag
// set, and the 50 boxes with an even index carry a text.
ZidedState hundredPrizes() {
    ZidedBoard board;
    board.title = QStringLiteral("Pacchi");
    board.reveal = true;
    board.columns = 10;
    for (int i = 0; i < 100; ++i) {
        board.prizes.push_back({QUuid::createUuid(), QStringLiteral("Premio %1 €").arg(i), QStringLiteral("#FFAA00"), i % 3 == 0});
        // Boxes count from 1 while the texts count from 0: i = 0 gives box 1 with "Premio 0 €", i
        // = 1 gives box 2 with no text.
        board.boxes.push_back({i + 1, i % 2 == 0, i % 2 == 0 ? std::optional(QStringLiteral("Premio %1 €").arg(i)) : std::nullopt});
    }
    board.offerText = QStringLiteral("Offerta");
    board.offerState = QStringLiteral("pending");
    board.offerPendingColor = QStringLiteral("#FFFF00");
    board.offerAcceptedColor = QStringLiteral("#00FF00");
    const ZidedState s{QStringLiteral("KIVO Zevor su regia"), QStringLiteral("Serata"), ZidedRole::board(QUuid::createUuid()),
                       false, board, std::nullopt};
    return s;
}

void BM_ZidedBoardStateRoundTrip(benchmark::State& state) {
    // Made before the loop, so creating the 101 UUIDs and the strings is not timed.
    const ZidedState s = hundredPrizes();
    for (auto _ : state) {
        const QByteArray bytes = s.encoded();
        auto back = ZidedState::decode(bytes);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_ZidedBoardStateRoundTrip)->Unit(benchmark::kMicrosecond);

// The two halves, to see which one a change moves.
void BM_ZidedBoardStateEncode(benchmark::State& state) {
    const ZidedState s = hundredPrizes();
    for (auto _ : state) benchmark::DoNotOptimize(s.encoded());
}
BENCHMARK(BM_ZidedBoardStateEncode)->Unit(benchmark::kMicrosecond);

void BM_ZidedBoardStateDecode(benchmark::State& state) {
    // Only decoding is timed; the throughput below is in encoded bytes.
    const QByteArray bytes = hundredPrizes().encoded();
    for (auto _ : state) benchmark::DoNotOptimize(ZidedState::decode(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ZidedBoardStateDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
