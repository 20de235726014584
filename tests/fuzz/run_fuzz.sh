#!/usr/bin/env bash
# Builds the show-file fuzzer with clang (libFuzzer, address and undefined
# behaviour sanitizers) and runs it for a bounded time, seeded with the test
# fixtures. Usage: run_fuzz.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="${2:-${ZEVOR_FUZZ_BUILD:-$root/build-fuzz}}"
cxx="${ZEVOR_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
mkdir -p "$build/obj" "$build/corpus"

flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui simdjson))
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
for src in "$root"/src/model/*.cpp "$root/tests/fuzz/showfile_fuzz.cpp"; do
    obj="$build/obj/$(basename "${src%.cpp}").o"
    if [[ ! -f "$obj" || "$src" -nt "$obj" ]] || [[ -n "$(find "$root/src/model" -name '*.h' -newer "$obj" -print -quit)" ]]; then
        compile "$src" "$obj" &
    fi
    objs+=("$obj")
    # Keep a few compilers going at once, not one per file.
    while (( $(jobs -rp | wc -l) >= ${ZEVOR_JOBS:-4} )); do wait -n; done
done
for job in $(jobs -p); do wait "$job"; done
"$cxx" -fsanitize=fuzzer,address,undefined "${objs[@]}" $(pkg-config --libs Qt6Core Qt6Gui simdjson) -o "$build/showfile_fuzz"

cp "$root"/tests/model/data/*.json "$build/corpus/"
cd "$build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ./showfile_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 corpus
