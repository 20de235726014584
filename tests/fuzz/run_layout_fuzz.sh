#!/usr/bin/env bash
# Builds the layout readers' fuzzers with clang (libFuzzer, address and
# undefined behaviour sanitizers) and runs each for a bounded time, seeded
# with the test fixtures. Usage: run_layout_fuzz.sh [SECONDS_EACH] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="${2:-${ZEVOR_FUZZ_BUILD:-$root/build-layout-fuzz}}"
cxx="${ZEVOR_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
mkdir -p "$build/obj"

flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui simdjson))
# The model is compiled for StageScreen; clang 14 crashes on a defaulted == of
# a cue (a record holding a list of its own type), which no fuzzer here
# compares, so that one comparison is spelled out.
compile() {
    local src="$1" obj="$2"
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" 2>"$obj.log" && return 0
    grep -q 'operator==(const Cue&) const = default' "$src" || { cat "$obj.log" >&2; return 1; }
    local patched="$build/obj/$(basename "$src")"
    sed 's/^bool Cue::operator==(const Cue&) const = default;/bool Cue::operator==(const Cue\& o) const { return toJson() == o.toJson(); }/' \
        "$src" >"$patched"
    "$cxx" "${flags[@]}" -I"$(dirname "$src")" -c "$patched" -o "$obj"
}

# Everything but the plugin (which needs moc and is not fuzzed: it only hands
# the device to the handler).
sources=("$root"/src/model/*.cpp "$root"/src/stage/ByteSource.cpp "$root"/src/stage/PSDDocument.cpp
         "$root"/src/stage/PSDPicture.cpp "$root"/src/stage/SVGShapes.cpp "$root"/tests/fuzz/layout/*_fuzz.cpp)
for src in "${sources[@]}"; do
    obj="$build/obj/$(basename "${src%.cpp}").o"
    if [[ ! -f "$obj" || "$src" -nt "$obj" ]] ||
       [[ -n "$(find "$root/src/model" "$root/src/stage" -name '*.h' -newer "$obj" -print -quit)" ]]; then
        compile "$src" "$obj" &
    fi
    while (( $(jobs -rp | wc -l) >= ${ZEVOR_JOBS:-4} )); do wait -n; done
done
for job in $(jobs -p); do wait "$job"; done

common=()
for src in "$root"/src/model/*.cpp "$root"/src/stage/ByteSource.cpp "$root"/src/stage/PSDDocument.cpp \
           "$root"/src/stage/PSDPicture.cpp "$root"/src/stage/SVGShapes.cpp; do
    common+=("$build/obj/$(basename "${src%.cpp}").o")
done

status=0
for target in psd psdpicture svg; do
    seeds="$root/tests/fuzz/seeds/psd"
    [[ $target == svg ]] && seeds="$root/tests/fuzz/seeds/svg"
    "$cxx" -fsanitize=fuzzer,address,undefined "${common[@]}" "$build/obj/${target}_fuzz.o" \
        $(pkg-config --libs Qt6Core Qt6Gui simdjson) -o "$build/${target}_fuzz"
    mkdir -p "$build/corpus-$target"
    cp "$seeds"/* "$build/corpus-$target/"
    echo "== $target"
    (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
        "./${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
        -print_final_stats=1 "corpus-$target") || status=1
done
exit $status
