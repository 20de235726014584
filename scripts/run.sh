#!/usr/bin/env bash
# Installs what is missing, builds and starts KIVO Zevor. Extra arguments (show files) go to the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${ZEVOR_BUILD_DIR:-$root/build}/apps/kivo-zevor" "$@"
