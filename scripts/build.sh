#!/usr/bin/env bash
# Configures and builds into build/ (or $ZEVOR_BUILD_DIR).
# ZEVOR_SANITIZE=1 builds with AddressSanitizer + UBSan into build-asan/ (or $ZEVOR_BUILD_DIR-asan).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEVOR_BUILD_DIR:-$root/build}"
options=()
# Paths inside the tree are hashed relative to it, so another clone of it reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
if [ "${ZEVOR_SANITIZE:-0}" = 1 ]; then
  build="$build-asan"
  options+=(-DZEVOR_SANITIZE=ON)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ZEVOR_BUILD_TYPE:-RelWithDebInfo}" "${options[@]}" "$@" >/dev/null
cmake --build "$build" -j "${ZEVOR_JOBS:-$(nproc)}"
