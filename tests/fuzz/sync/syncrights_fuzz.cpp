// libFuzzer target: operator rights read from any bytes, and any command judged by them. Rights
// that decode encode back to themselves; their summary is never empty; judging never crashes.
#include "model/Cue.h"
#include "sync/OperatorRights.h"

#include <cstdint>
#include <cstdlib>

using namespace zevor;
using namespace zevor::sync;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const auto r = OperatorRights::decode(bytes);
    if (!r) return 0;
    if (OperatorRights::decode(r->encoded()) != r) std::abort();
    if (r->summary().isEmpty()) std::abort();
    std::vector<Cue> cues(2);
    cues[0].layer = CueLayer(1 + data[1] % 4);
    ShowCommand c(ShowCommand::Action(data[0] % kShowCommandActionCount));
    if (data[1] & 0x10) c.cueID = cues[0].id;
    if (data[1] & 0x20) c.number = int64_t(data[1] >> 6) + 1;
    const bool allowed = r->allows(c, cues);
    // Nothing allows without a right.
    if (allowed && !r->show && !r->board && !r->master && r->layers.empty()) std::abort();
    return 0;
}
