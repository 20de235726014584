// libFuzzer target: decoding a show file must either succeed or throw
// DecodeError, never crash, hang or throw anything else; a decoded show,
// saved and read again, must save to the same text; and the geometry the
// renderer computes from whatever was read must not crash either.
#include "model/ShowFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace {

void drawGeometry(const zevor::ShowFile& show) {
    using namespace zevor;
    size_t sink = 0;
    const ScreenLayout layout = show.layout.value_or(ScreenLayout{});
    for (const auto& s : layout.screens) sink += s.outline().size() + size_t(layout.aspect(s.id) > 1);
    for (const auto& o : show.outputsToApply(OutputConfig(QStringLiteral("Uscita 1")))) {
        const OutputMapping& m = o.mapping;
        sink += m.warp.pieces(m.corners).size() + m.warp.outline(m.corners).size();
        for (const auto& surface : m.surfaces) sink += surface.warp.pieces(surface.corners).size();
        sink += o.pixelMap.pieces(layout.canvasWidth, layout.canvasHeight).size() + o.pixelMap.overflowing().size();
        const auto fold = PixelMap::fold(o.pixelMap.wall, {o.pixelMap.outputWidth, o.pixelMap.outputHeight},
                                         {o.pixelMap.cabinetWidth, o.pixelMap.cabinetHeight});
        sink += fold.slices.size();
        if (auto img = o.blend.overlayImage(64, 36)) sink += size_t(img->width());
    }
    if (show.projection)
        for (const auto& p : show.projection->projectors)
            sink += show.projection->report(p, NormRect::full(), layout.aspect()).overlaps.size();
    volatile size_t keep = sink;
    (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string first;
    try {
        const zevor::ShowFile show = zevor::ShowFile::decode(text);
        drawGeometry(show);
        first = show.encodePretty();
    } catch (const zevor::DecodeError&) {
        return 0;
    }
    std::string second;
    try {
        second = zevor::ShowFile::decode(first).encodePretty();
    } catch (const zevor::DecodeError& e) {
        std::fprintf(stderr, "saved show does not read back: %s\n", e.what());
        std::abort();
    }
    if (first != second) {
        std::fprintf(stderr, "saving is not stable:\n%s\n----\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
