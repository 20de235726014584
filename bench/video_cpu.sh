#!/bin/bash
# CPU per frame shown of a 1080p30 movie on N outputs of 1920 × 1080, the
# application beside N `mpv --vo=gpu` processes (N decodes) on the same X
# server, one after the other in one run. Needs Xvfb, xdotool, xwininfo,
# ffmpeg, mpv and a C compiler; run from the source folder after a build:
#   bash bench/video_cpu.sh [OUTPUTS] [SECONDS] [APPLICATION]
# CPU is utime + stime of the process over SECONDS; frames are the swaps of
# each output window, counted by a preloaded shim and held to the movie's
# 30 a second (mpv: its frame number less its drops).
set -u
N=${1:-1}
SECS=${2:-10}
APP=$(realpath "${3:-build/apps/kivo-zevor}")
HERE=$(cd "$(dirname "$0")" && pwd)
W=$(mktemp -d /tmp/video_cpu.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$W"' EXIT
cc -shared -fPIC -O2 -o "$W/swapcount.so" "$HERE/video_swapcount.c" -ldl || exit 1
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t $((SECS + 20)) -c:v libx264 \
    -preset veryfast -g 30 -pix_fmt yuv420p "$W/film.mp4" || exit 1

ROWS=$(((N + 2) / 2))
DISP=:$((200 + RANDOM % 500))
Xvfb $DISP -screen 0 3840x$((1080 * ROWS))x24 -noreset -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$DISP
sleep 2
TICK=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' /proc/$1/stat; }
# Window i (0 is the main window) at its place in the grid of 1920 × 1080 cells.
place() { xdotool windowmove "$1" $((($2 % 2) * 1920)) $((($2 / 2) * 1080)); xdotool windowsize "$1" 1920 1080; }
named() { for w in $(xdotool search --pid "$1" --onlyvisible --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "$2" ] && echo "$w"; done | head -1; }
# Swaps of the drawables under window $1 between the two dumps in file $2.
swaps() {
    local ids; ids=$(xwininfo -children -id "$1" | awk '/^ +0x/{print $1}'; printf '0x%x' "$1")
    awk -v ids="$ids" 'BEGIN{part=0; n=split(ids,a,/[ \n]+/); for(i=1;i<=n;i++){sub(/^0x0*/,"",a[i]); want[a[i]]=1}}
        /^--/{part++; next} {if(want[$1]) c[part]+=$2} END{print c[1]-c[0]}' "$2"
}

# The application: a show of one movie cue and N windowed outputs.
{
    printf '{"format":"Vostrane","version":1,"name":"film","cues":[{"number":"1","name":"Film","kind":"video",'
    printf '"filePath":"%s","transition":"cut","layer":2}],"outputs":[' "$W/film.mp4"
    for i in $(seq 1 "$N"); do
        [ "$i" -gt 1 ] && printf ','
        printf '{"id":"00000000-0000-4000-8000-%012d","name":"Uscita %d","windowed":true}' "$i" "$i"
    done
    printf ']}\n'
} > "$W/film.json"
mkdir -p "$W/config/Dorbel" "$W/data" "$W/state" "$W/runtime"; chmod 700 "$W/runtime"
printf '[General]\nlegalAcceptedVersion=1\nshowSplash=false\n' > "$W/config/Dorbel/KIVO Zevor.conf"
XDG_CONFIG_HOME=$W/config XDG_DATA_HOME=$W/data XDG_STATE_HOME=$W/state XDG_RUNTIME_DIR=$W/runtime \
    QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 SWAPCOUNT_FILE=$W/app.swaps LD_PRELOAD=$W/swapcount.so \
    "$APP" "$W/film.json" >"$W/app.log" 2>&1 &
PID=$!
for _ in $(seq 1 200); do MAIN=$(named $PID film); [ -n "$MAIN" ] && break; sleep 0.3; done
[ -n "${MAIN:-}" ] || { echo "the application showed no window"; tail "$W/app.log"; exit 1; }
sleep 2
place "$MAIN" 0
xdotool windowfocus --sync "$MAIN"; xdotool key --window "$MAIN" ctrl+shift+o
OUTS=()
for i in $(seq 1 "$N"); do
    for _ in $(seq 1 200); do O=$(named $PID "Uscita $i"); [ -n "$O" ] && break; sleep 0.3; done
    [ -n "$O" ] || { echo "no window Uscita $i"; exit 1; }
    OUTS+=("$O")
done
sleep 2
for i in $(seq 1 "$N"); do place "${OUTS[$((i - 1))]}" "$i"; done
sleep 2
xdotool windowfocus --sync "$MAIN"; xdotool key --window "$MAIN" space
sleep 2
kill -USR1 $PID; a=$(cpu $PID)
sleep "$SECS"
b=$(cpu $PID); kill -USR1 $PID; sleep 0.5
frames=""
for o in "${OUTS[@]}"; do frames="$frames $(swaps "$o" "$W/app.swaps")"; done
ours=$(echo "($b - $a) / $TICK" | bc -l)
kill $PID; wait $PID 2>/dev/null

# Frames an mpv process showed so far: its frame number less what it dropped.
shown() {
    python3 - "$1" <<'PY'
import json, socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); f = s.makefile("rw")
def get(name):
    f.write(json.dumps({"command": ["get_property", name]}) + "\n"); f.flush()
    while True:
        r = json.loads(f.readline())
        if "error" in r: return r.get("data") or 0
print(int(get("estimated-frame-number") - get("frame-drop-count") - get("decoder-frame-drop-count")))
PY
}

# N mpv processes, one window each, in the same cells.
PIDS=()
for i in $(seq 1 "$N"); do
    mpv --no-config --input-ipc-server="$W/mpv$i.sock" --vo=gpu --gpu-sw --no-audio \
        --geometry=1920x1080+$(((i % 2) * 1920))+$(((i / 2) * 1080)) --no-border --really-quiet \
        --loop-file=inf "$W/film.mp4" >/dev/null 2>&1 &
    PIDS+=($!)
done
sleep 4
for i in $(seq 1 "$N"); do shown "$W/mpv$i.sock" >"$W/mpv$i.before"; done; ma=0; for p in "${PIDS[@]}"; do ma=$((ma + $(cpu "$p"))); done
sleep "$SECS"
mb=0; for p in "${PIDS[@]}"; do mb=$((mb + $(cpu "$p"))); done
mframes=""
for i in $(seq 1 "$N"); do mframes="$mframes $(($(shown "$W/mpv$i.sock") - $(cat "$W/mpv$i.before")))"; done
theirs=$(echo "($mb - $ma) / $TICK" | bc -l)
for p in "${PIDS[@]}"; do kill "$p"; wait "$p" 2>/dev/null; done

# A window may swap without a new picture (an expose): no output shows more
# frames than the movie has in that time.
sum() { local t=0; for f in $1; do t=$((t + (f < 30 * SECS ? f : 30 * SECS))); done; echo $t; }
of=$(sum "$frames"); mf=$(sum "$mframes")
printf 'load %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'ours: %.1f s CPU in %s s, swaps per output:%s, %.1f ms CPU per frame shown\n' "$ours" "$SECS" "$frames" \
    "$(echo "$ours * 1000 / ($of + ($of == 0))" | bc -l)"
printf 'mpv ×%s: %.1f s CPU in %s s, frames shown per window:%s, %.1f ms CPU per frame shown\n' "$N" "$theirs" "$SECS" \
    "$mframes" "$(echo "$theirs * 1000 / ($mf + ($mf == 0))" | bc -l)"
printf 'ratio per frame shown: %.2f\n' "$(echo "($ours / ($of + ($of == 0))) / ($theirs / ($mf + ($mf == 0)))" | bc -l)"
