#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Tests needing OpenGL (label render) run under Xvfb with Mesa; the rest on Qt's offscreen platform.
# ZEVOR_TEST_LABELS (a ctest -L regex) narrows the run, e.g. ZEVOR_TEST_LABELS=unit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEVOR_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export LC_ALL=C.UTF-8
args=(--test-dir "$build" --output-on-failure -j "${ZEVOR_JOBS:-$(nproc)}" --timeout 600)
[ -n "${ZEVOR_TEST_LABELS:-}" ] && args+=(-L "$ZEVOR_TEST_LABELS")
xvfb-run -a -s "-screen 0 1920x1080x24" ctest "${args[@]}"
