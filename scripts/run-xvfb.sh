#!/usr/bin/env bash
# Runs KIVO Zevor on a virtual X display, so that outputs and control
# monitors can be seen without projectors.
#
# Qt sees one Xvfb screen only (RandR monitors and Xinerama screens of Xvfb
# do not become separate QScreens), so the display is one wide screen, by
# default 3840×1080: two 1920×1080 "displays" side by side. Outputs and
# monitors then open as windows on it (the first output is windowed when
# fewer than two displays are connected), stepped 40 points per output.
#
#   scripts/run-xvfb.sh [--size WxH] [--screenshot FILE [--after SECONDS]] [show.json ...]
#
#   --size WxH        size of the virtual screen (default 3840x1080)
#   --screenshot FILE after --after seconds (default 8) save the whole screen
#                     as FILE (needs ImageMagick's `import`) and quit
#   --screens-config FILE
#                     only write a two-display screens file for Qt's offscreen
#                     platform and print how to use it; with it the automated
#                     tests (and the application, without pictures) see two
#                     displays "DP-1" (main) and "HDMI-1" (the offscreen
#                     platform sorts its screens by name; the first is main):
#                       QT_QPA_PLATFORM="offscreen:configfile=FILE" build/apps/kivo-zevor
#
# The build folder is $ZEVOR_BUILD_DIR (default build/); build first with
# scripts/build.sh. While it runs, other programs reach the display through
# the DISPLAY number printed at start.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEVOR_BUILD_DIR:-$root/build}"
size="3840x1080"
shot=""
after=8
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --size) size="$2"; shift 2 ;;
        --screenshot) shot="$2"; shift 2 ;;
        --after) after="$2"; shift 2 ;;
        --screens-config)
            cat > "$2" <<'JSON'
{"screens":[
 {"name":"DP-1","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
 {"name":"HDMI-1","x":1920,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}
JSON
            echo "Scritto $2. Uso: QT_QPA_PLATFORM=\"offscreen:configfile=$2\" $build/apps/kivo-zevor"
            exit 0 ;;
        -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
        *) args+=("$1"); shift ;;
    esac
done
[[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "Dimensione non valida: $size (atteso LARGHEZZAxALTEZZA)" >&2; exit 2; }
app="$build/apps/kivo-zevor"
[ -x "$app" ] || { echo "Manca $app: esegui prima scripts/build.sh" >&2; exit 1; }
if [ -n "$shot" ] && ! command -v import >/dev/null; then
    echo "Per --screenshot serve ImageMagick: apt-get install -y --no-install-recommends imagemagick" >&2
    exit 1
fi

# A free display number.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
# -noreset: the readiness probe below leaving must not reset the server under the application.
Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset +extension GLX >/dev/null 2>&1 &
xvfb=$!
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo -display ":$n" >/dev/null 2>&1 && break; sleep 0.1; done
echo "Display virtuale :$n ($size)"

export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
"$app" "${args[@]}" &
app_pid=$!
if [ -n "$shot" ]; then
    sleep "$after"
    import -display ":$n" -window root "$shot"
    echo "Schermata salvata in $shot"
    exit 0
fi
wait "$app_pid"
