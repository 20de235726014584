#!/usr/bin/env bash
# Installs what is missing, builds and starts KIVO Zevor. Extra arguments (show files) go to the application.
# Without a display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM chosen) it starts on the
# virtual screen of scripts/run-xvfb.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Nessun display: KIVO Zevor parte sullo schermo virtuale di scripts/run-xvfb.sh"
    exec bash "$root/scripts/run-xvfb.sh" "$@"
fi
exec "${ZEVOR_BUILD_DIR:-$root/build}/apps/kivo-zevor" "$@"
