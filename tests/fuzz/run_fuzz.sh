#!/usr/bin/env bash
# Builds a fuzzer with clang (libFuzzer, address and undefined behaviour
# sanitizers) and runs it for a bounded time, seeded with the test fixtures.
# Usage: run_fuzz.sh [SECONDS] [BUILD_DIR] [TARGET]
# TARGET: showfile (default; tests/fuzz/showfile_fuzz.cpp), osc, midi, msc, remotekey
# (tests/fuzz/remote/TARGET_fuzz.cpp), psd, psdpicture, svg (tests/fuzz/layout/TARGET_fuzz.cpp), or
# linkframes, linkpayloads (tests/fuzz/devicelink/TARGET_fuzz.cpp), callhead, callframes
# (tests/fuzz/calls/TARGET_fuzz.cpp), callmedia (the guest picture decoders, libav too),
# syncpayloads, syncrights (tests/fuzz/sync/TARGET_fuzz.cpp), or zidedframes, zidedrecords
# (tests/fuzz/zided/TARGET_fuzz.cpp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="${2:-${ZEVOR_FUZZ_BUILD:-$root/build-fuzz}}"
target="${3:-showfile}"
cxx="${ZEVOR_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
corpus="$build/corpus"
[[ "$target" == showfile ]] || corpus="$build/corpus-$target"
mkdir -p "$build/obj" "$corpus"

flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui simdjson ${extra_pkgs[@]+"${extra_pkgs[@]}"}))
# clang 14 crashes on a defaulted == of a record that holds a list of its own
# type (a cue's elements). The fuzzer never compares cues, so such a file is
# compiled a second time with that one comparison spelled out.
compile() {
    local src="$1" obj="$2"
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" 2>"$obj.log" && return 0
    grep -q 'operator==(const Cue&) const = default' "$src" || { cat "$obj.log" >&2; return 1; }
    local patched="$build/obj/$(basename "$src")"
    sed 's/^bool Cue::operator==(const Cue&) const = default;/bool Cue::operator==(const Cue\& o) const { return toJson() == o.toJson(); }/' \
        "$src" >"$patched"
    "$cxx" "${flags[@]}" -I"$(dirname "$src")" -c "$patched" -o "$obj"
}

objs=()
sources=("$root"/src/model/*.cpp)
headers=("$root/src/model")
max_len=65536
extra_pkgs=()
[[ "$target" == callmedia ]] && extra_pkgs=(libavcodec libavutil libswscale)
case "$target" in
    showfile) sources+=("$root/tests/fuzz/showfile_fuzz.cpp") ;;
    psd | psdpicture | svg)
        # The layout readers without their picture plugin (it needs moc and only
        # hands the device to the reader).
        sources+=("$root"/src/layout/readers/{ByteSource,PSDDocument,PSDPicture,SVGShapes}.cpp "$root/tests/fuzz/layout/${target}_fuzz.cpp")
        headers+=("$root/src/layout/readers")
        max_len=262144 ;;
    linkframes | linkpayloads)
        # The device links' reader and payloads need the model and Qt Core only.
        sources+=("$root"/src/devicelink/{Frames,Messages,ScanProtocol}.cpp "$root/tests/fuzz/devicelink/${target}_fuzz.cpp")
        headers+=("$root/src/devicelink")
        max_len=262144 ;;
    callhead | callframes)
        # The guest connection on a fake transport: Qt Core, the model and virtual time.
        sources+=("$root"/src/calls/{CallConnection,CallHub,CallKeys,CallProtocol,GuestPage}.cpp
                  "$root"/src/platform/{FakeTime,NetworkInterfaces}.cpp "$root/tests/fuzz/calls/${target}_fuzz.cpp")
        headers+=("$root/src/calls")
        max_len=262144 ;;
    syncpayloads | syncrights)
        # The sync's messages and rights: the model, the link core's frames and messages, the
        # command record (its action texts from the fuzzer's own list) and the sync's codecs.
        sources+=("$root"/src/devicelink/{Frames,Messages}.cpp "$root/src/control/ShowCommand.cpp"
                  "$root"/src/sync/{SyncProtocol,OperatorRights}.cpp "$root/tests/fuzz/sync/ActionTexts.cpp"
                  "$root/tests/fuzz/sync/${target}_fuzz.cpp")
        headers+=("$root/src/devicelink" "$root/src/control" "$root/src/sync") ;;
    zidedframes | zidedrecords)
        # The control-room tablet link's reader and records: the model and Qt Core only.
        sources+=("$root"/src/devicelink/Frames.cpp "$root"/src/zided/{ZidedProtocol,ZidedMessages,ZidedStateRead,ZidedStateText}.cpp
                  "$root/tests/fuzz/zided/${target}_fuzz.cpp")
        headers+=("$root/src/devicelink" "$root/src/zided")
        max_len=262144 ;;
    callmedia)
        # The slot's decoders: the H.264 decoder on libav, the JPEG reader, the pool.
        sources+=("$root"/src/calls/{H264Decoder,PicturePool,DecodingSlotMedia,SerialQueue,AudioRing}.cpp
                  "$root"/src/playback/FrameColour.cpp "$root/tests/fuzz/calls/${target}_fuzz.cpp")
        headers+=("$root/src/calls")
        max_len=262144 ;;
    *)  # The remote inputs' parsers need the model and Qt Core only.
        sources+=("$root"/src/remote/{OscParser,MidiParser,RemoteVocabulary,RemoteSettings}.cpp "$root/tests/fuzz/remote/${target}_fuzz.cpp")
        headers+=("$root/src/remote") ;;
esac
for src in "${sources[@]}"; do
    obj="$build/obj/$(basename "${src%.cpp}").o"
    if [[ ! -f "$obj" || "$src" -nt "$obj" ]] || [[ -n "$(find "${headers[@]}" -name '*.h' -newer "$obj" -print -quit)" ]]; then
        compile "$src" "$obj" &
    fi
    objs+=("$obj")
    # Keep a few compilers going at once, not one per file.
    while (( $(jobs -rp | wc -l) >= ${ZEVOR_JOBS:-4} )); do wait -n; done
done
for job in $(jobs -p); do wait "$job"; done
"$cxx" -fsanitize=fuzzer,address,undefined "${objs[@]}" $(pkg-config --libs Qt6Core Qt6Gui simdjson ${extra_pkgs[@]+"${extra_pkgs[@]}"}) -o "$build/${target}_fuzz"

case "$target" in
    showfile) cp "$root"/tests/model/data/*.json "$corpus/" ;;
    osc) cp "$root"/tests/remote/data/*.osc "$corpus/" ;;
    psd | psdpicture) cp "$root"/tests/fuzz/seeds/psd/* "$corpus/" ;;
    svg) cp "$root"/tests/fuzz/seeds/svg/* "$corpus/" ;;
    linkframes | linkpayloads) cp "$root"/tests/fuzz/seeds/devicelink/* "$corpus/" ;;
    zidedframes | zidedrecords) cp "$root"/tests/fuzz/seeds/zided/* "$corpus/" ;;
    callhead)
        printf 'GET /2?k=evtyb7sv8aqtfgwh4buf HTTP/1.1\r\nHost: x\r\n\r\n' >"$corpus/page"
        printf 'GET /ws?slot=1&k=zscf8ayu2gw4dafh79hg HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: a\r\n\r\n' >"$corpus/upgrade"
        printf 'POST /1 HTTP/1.1\r\n\r\n' >"$corpus/post" ;;
    callframes)
        printf '\x81\x1d{"type":"hello","name":"Zoe"}\x82\x03\x01\x01x' >"$corpus/hello"
        printf '\x02\x82\x11\x22\x33\x44\x12\x20\x80\x81\x11\x22\x33\x44\x10\x89\x00\x88\x00' >"$corpus/fragments" ;;
    syncpayloads | syncrights) cp "$root"/tests/fuzz/seeds/sync/* "$corpus/" ;;
    callmedia)
        # An H.264 stream with its delimiters and a JPEG, each behind its path byte.
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0x3366cc:s=64x48:r=30 -frames:v 3 -c:v libx264 \
            -profile:v baseline -x264-params aud=1 -f h264 "$build/seed.h264"
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0xe08020:s=32x24 -frames:v 1 "$build/seed.jpg"
        { printf '\x00'; cat "$build/seed.h264"; } >"$corpus/h264"
        { printf '\x01'; cat "$build/seed.jpg"; } >"$corpus/jpeg" ;;
    midi | msc)
        printf '\x90\x3c\x64\x3e\x64' >"$corpus/notes"
        printf '\xf0\x7f\x7f\x02\x01\x01\x31\x2e\x35\x00\x31\xf7' >"$corpus/msc-go"
        printf '\xf0\x7f\x7f\x01\x01\x21\x02\x03\x04\xf7\xf1\x25' >"$corpus/mtc" ;;
    remotekey)
        printf 'board.3' >"$corpus/board"
        printf 'cue.6F1C2B9E-3D4A-4B5C-8D7E-0123456789AB.volume' >"$corpus/cue"
        printf '{"mappings":{"go":{"kind":"note","channel":0,"number":60}},"oscPort":9000}' >"$corpus/settings" ;;
esac
cd "$build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    "./${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 "$corpus"
