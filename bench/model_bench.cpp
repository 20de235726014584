// Reading and writing a cue list of 1,000 cues of mixed kinds, a quarter of
// them compositions of four elements, as a show file holds them (one prize
// board, as a game show has, the rest videos, images, texts, generators…).
#include "model/Cue.h"
#include "model/ShowFile.h"

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

// Times JSON encoding and decoding of cues at three levels: the record tree alone, the printed
// text, and a whole show file. The cue list built here feeds every benchmark, directly or through
// makeShow, and it is built before the timing loop, so its cost stays out of the results. Pairs of
// benchmarks differ by one stage, such as text against tree, so the gap between two results shows
// what that stage costs. Screen IDs are random, so two calls give lists that are not equal.
std::vector<Cue> makeCues() {
    std::vector<Cue> cues;
    cues.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        Cue c;
        c.number = QString::number(i + 1);
        // This kind survives only when i % 4 is 3; the other three branches overwrite it. The
        // index wraps round the table, so it stays in range whatever the table's length.
        c.kind = kAllCueKinds[size_t(i) % std::size(kAllCueKinds)];
        switch (i % 4) {
        case 0:
            c.kind = CueKind::composition;
            for (int e = 0; e < 4; ++e) {
                Cue el;
                el.filePath = QStringLiteral("/media/show/element-%1-%2.mov").arg(i).arg(e);
                el.mediaDuration = 30 + e;
                // The four elements tile a 2 × 2 grid: e % 2 picks the column and the integer
                // division e / 2 the row. For e = 2 this gives {0, 0.5, 0.5, 0.5}.
                el.frame = {0.5 * (e % 2), 0.5 * (e / 2), 0.5, 0.5};
                el.effects = {VideoEffect(VideoEffectKind::blur)};
                c.elements.push_back(el);
            }
            break;
        case 1:
            c.kind = CueKind::video;
            c.filePath = QStringLiteral("/media/show/clip-%1.mov").arg(i);
            c.mediaDuration = 120.5;
            c.modulations = {Modulation{}};
            c.effects = {VideoEffect(VideoEffectKind::color), VideoEffect(VideoEffectKind::vignette)};
            break;
        case 2:
            c.kind = CueKind::text;
            c.text = TextStyle{};
            c.text->content = QStringLiteral("Titolo %1\nsottotitolo").arg(i);
            break;
        default:
            // Must come before the image test below, so that a cue turned from board into image
            // also gets a file path. It also leaves the list without a board until cue 500 is set
            // after the loop.
            if (c.kind == CueKind::board) c.kind = CueKind::image;
            if (c.kind == CueKind::generator) c.generator = GeneratorSpec{};
            if (c.kind == CueKind::image) c.filePath = QStringLiteral("/media/show/still-%1.png").arg(i);
            break;
        }
        c.gridColumn = i % 12;
        c.screenIDs = {QUuid::createUuid()};
        cues.push_back(std::move(c));
    }
    // Index 500 took the composition branch (500 % 4 is 0), so this cue keeps its four elements
    // while its kind becomes board.
    cues[500].kind = CueKind::board;
    cues[500].board = BoardSpec{};
    return cues;
}

// Two stages, building the tree and printing it. BM_EncodeCueList times both,
// BM_EncodeCueListToTree only the first.
std::string encodeText(const std::vector<Cue>& cues) { return json::dumpPretty(json::encode(cues)); }

// Parsing the text and decoding the tree are both inside the loop; BM_DecodeCueListFromTree leaves
// out the parsing.
void BM_DecodeCueList(benchmark::State& state) {
    const std::string text = encodeText(makeCues());
    for (auto _ : state) {
        auto cues = json::decode<std::vector<Cue>>(json::parse(text), "cues");
        benchmark::DoNotOptimize(cues);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DecodeCueList)->Unit(benchmark::kMillisecond);

// The records alone, without the JSON text.
void BM_DecodeCueListFromTree(benchmark::State& state) {
    const Json tree = json::encode(makeCues());
    for (auto _ : state) {
        auto cues = json::decode<std::vector<Cue>>(tree, "cues");
        benchmark::DoNotOptimize(cues);
    }
}
BENCHMARK(BM_DecodeCueListFromTree)->Unit(benchmark::kMillisecond);

void BM_EncodeCueList(benchmark::State& state) {
    const auto cues = makeCues();
    for (auto _ : state) {
        auto text = encodeText(cues);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeCueList)->Unit(benchmark::kMillisecond);

// The records alone, without printing the JSON text.
void BM_EncodeCueListToTree(benchmark::State& state) {
    const auto cues = makeCues();
    for (auto _ : state) {
        auto tree = json::encode(cues);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_EncodeCueListToTree)->Unit(benchmark::kMillisecond);

// A whole show file of those cues, as opening and saving read and write it.
ShowFile makeShow() {
    ShowFile f;
    f.name = QStringLiteral("Mille cue");
    f.cues = makeCues();
    f.outputs = std::vector<OutputConfig>{OutputConfig(QStringLiteral("Uscita 1"))};
    f.layout = ScreenLayout{};
    return f;
}

void BM_DecodeShowFile(benchmark::State& state) {
    const std::string text = makeShow().encodePretty();
    for (auto _ : state) {
        auto show = ShowFile::decode(text);
        benchmark::DoNotOptimize(show);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DecodeShowFile)->Unit(benchmark::kMillisecond);

// The same through one whole tree (how files were read before the streaming reader).
void BM_DecodeShowFileWholeTree(benchmark::State& state) {
    const std::string text = makeShow().encodePretty();
    for (auto _ : state) {
        auto show = ShowFile::fromJson(json::parse(text));
        benchmark::DoNotOptimize(show);
    }
}
BENCHMARK(BM_DecodeShowFileWholeTree)->Unit(benchmark::kMillisecond);

void BM_EncodeShowFile(benchmark::State& state) {
    const ShowFile show = makeShow();
    for (auto _ : state) {
        auto text = show.encodePretty();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeShowFile)->Unit(benchmark::kMillisecond);

void BM_CompareCueList(benchmark::State& state) {
    const auto a = makeCues();
    // Copied rather than built by a second makeCues call, whose random screen IDs would make the
    // very first cues differ.
    auto b = a;
    // The vectors have equal length and are compared in order up to the first difference. With the
    // change in the last cue, 999 equal cues are walked before the result is known.
    b.back().notes = QStringLiteral("x");
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_CompareCueList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
