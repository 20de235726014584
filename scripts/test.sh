#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Tests needing OpenGL (label render) run under Xvfb with Mesa; the rest on Qt's offscreen platform.
# ZEVOR_TEST_LABELS (a ctest -L regex) narrows the run, e.g. ZEVOR_TEST_LABELS=unit.
# ZEVOR_SANITIZE=1 builds with AddressSanitizer + UBSan (scripts/build.sh) and runs unit, gui and
# render there (slow is left out: its real-clock bounds do not hold at sanitizer speed, and its
# fuzzer has sanitizers of its own; so are the tests that drive the real application, for the same
# reason); a memory fault, undefined behaviour or a leak of ours fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEVOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export LC_ALL=C.UTF-8
labels="${ZEVOR_TEST_LABELS:-}"
if [ "${ZEVOR_SANITIZE:-0}" = 1 ]; then
  build="$build-asan"
  labels="${ZEVOR_TEST_LABELS:-^(unit|gui|render)\$}"
  # The tests that drive the real application wait for its windows and pixels
  # within bounds that do not hold at sanitizer speed.
  exclude='^(RealShell|AppOutput|RealLayoutEditor|[A-Za-z]+InTheApplication)\.'
  # Leaks inside the system's libraries (Qt, Mesa, fontconfig, glib...) are theirs, not ours.
  supp="$root/scripts/sanitizers"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  # The leak check at exit stops every thread and reads its stack; Mesa's rasteriser threads,
  # still ending then, made its tracer fault now and then under load. Drawn on the calling thread,
  # the pictures are the same.
  export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
fi
args=(--test-dir "$build" --output-on-failure -j "${ZEVOR_JOBS:-$(nproc)}" --timeout 600)
[ -n "$labels" ] && args+=(-L "$labels")
[ -n "${exclude:-}" ] && args+=(-E "$exclude")
# -noreset: every test connects and leaves; a server reset when the last one leaves turns away
# a test connecting at that moment.
run() { xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest "$@"; }
status=0
run "${args[@]}" || status=$?
failed="$build/Testing/Temporary/LastTestsFailed.log"
if [ "$status" -ne 0 ] && [ -s "$failed" ]; then
  # A test that failed among many in parallel runs again alone: failing there too fails the run;
  # passing there is still listed below, as a test to mend for load.
  parallel_failures="$(cut -d: -f2- "$failed")"
  echo "== Tests failed in the parallel run; each runs again alone =="
  echo "$parallel_failures"
  status=0
  # By name: the tests' numbers can differ between two runs of ctest, since each executable's
  # list is read when ctest starts.
  names="$(printf '%s\n' "$parallel_failures" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')"
  run --test-dir "$build" -R "^($names)\$" --output-on-failure -j 1 --timeout 600 || status=$?
  {
    echo "== Failed under parallel load ($(basename "$build")) =="
    echo "$parallel_failures"
    if [ "$status" -ne 0 ]; then
      echo "== Failed again alone =="
      cut -d: -f2- "$failed"
    else
      echo "== Each passed alone =="
    fi
  } | tee "$build/failure-summary.txt"
fi
exit "$status"
