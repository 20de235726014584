#!/bin/bash
# Resident memory over GO/stop cycles of movie cues: `zevor-probe run --real`
# (libmpv players, the system clock) GOes a 1080p movie cue and stops it
# CYCLES times, then stays quiet; beside it, one mpv process loads and stops
# the same file as many times. Prints each one's resident memory after the
# first 10 cycles, at the end of the cycles, after the quiet pause, and the
# peak over the whole run (sampled every 0.1 s). Run from the source folder:
#   bash bench/go_stop_memory.sh [CYCLES] [PAUSE] [PROBE]
set -u
CYCLES=${1:-200}
PAUSE=${2:-3}
PROBE=$(realpath "${3:-build/tools/zevor-probe}")
W=$(mktemp -d /tmp/go_stop_memory.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$W"' EXIT
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=f=440:r=48000 -t 20 \
    -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -shortest "$W/film.mp4" || exit 1
printf '{"format":"Vostrane","version":1,"name":"film","cues":[{"number":"1","name":"Film","kind":"video","filePath":"%s","transition":"cut","layer":2},{"number":"2","name":"Film 2","kind":"video","filePath":"%s","transition":"cut","layer":2}]}\n' \
    "$W/film.mp4" "$W/film.mp4" > "$W/show.json"
{
    for i in $(seq 1 "$CYCLES"); do
        echo '{"action":"goNumber","text":"1"}'
        echo 'advance 0.4'
        echo '{"action":"stopAll"}'
        echo 'advance 0.1'
        [ "$i" = 10 ] && echo 'log' && echo 'advance 2'
    done
    echo 'log'
    echo "advance $PAUSE"
} > "$W/script"
rss() { awk '/^VmRSS/{print $2}' /proc/$1/status 2>/dev/null; }
# Samples $1's resident memory into $2 every 0.1 s while it runs.
sample() { while kill -0 "$1" 2>/dev/null; do echo "$(date +%s.%N) $(rss "$1")" >> "$2"; sleep 0.1; done; }

# Ours: marks in the output tell where the cycles stand.
QT_QPA_PLATFORM=offscreen ${PROBE_ENV:-} "$PROBE" run --real "$W/show.json" "$W/script" > "$W/probe.out" 2>&1 &
P=$!
sample $P "$W/probe.rss" &
marks=()
n=0
while kill -0 $P 2>/dev/null; do
    if [ "$n" = 0 ] && grep -q . "$W/probe.out" 2>/dev/null && [ "$(grep -c 'Film' "$W/probe.out")" -ge 10 ]; then
        n=1; sleep 1.5; marks+=("$(rss $P)")
    fi
    if [ "$n" = 1 ] && [ "$(grep -c 'Film' "$W/probe.out")" -ge "$CYCLES" ]; then
        n=2; marks+=("$(rss $P)"); sleep "$(echo "$PAUSE - 0.3" | bc -l)"; marks+=("$(rss $P)")
    fi
    sleep 0.05
done
peak=$(awk 'BEGIN{m=0} $2>m{m=$2} END{print m}' "$W/probe.rss")
printf 'ours: after 10 cycles %s MiB, after %s cycles %s MiB, after %s s quiet %s MiB, peak %s MiB\n' \
    "$(( ${marks[0]:-0} / 1024 ))" "$CYCLES" "$(( ${marks[1]:-0} / 1024 ))" "$PAUSE" "$(( ${marks[2]:-0} / 1024 ))" \
    "$((peak / 1024))"

# mpv: one process (vo=gpu drawn by the CPU in one window kept open, on an X
# server of its own; without --force-window each file made its renderer anew
# and mpv grew to over 1 GiB in 200 cycles) loads
# the file, plays it for the same 0.4 s and stops, as many times.
DISP=:$((200 + RANDOM % 500))
Xvfb $DISP -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
sleep 2
DISPLAY=$DISP mpv --no-config --vo=gpu --gpu-sw --ao=null --idle=yes --force-window=yes --geometry=1920x1080 --really-quiet \
    --input-ipc-server="$W/mpv.sock" >/dev/null 2>&1 &
M=$!
sleep 1
sample $M "$W/mpv.rss" &
python3 - "$W/mpv.sock" "$W/film.mp4" "$CYCLES" "$PAUSE" "$M" > "$W/mpv.marks" <<'PY'
import json, socket, sys, threading, time
sock, film, cycles, pause, pid = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
s = socket.socket(socket.AF_UNIX); s.connect(sock)
# mpv's replies and events are read and dropped, or its writes would stall it.
threading.Thread(target=lambda: [None for _ in iter(lambda: s.recv(65536), b"")], daemon=True).start()
def cmd(*a): s.sendall((json.dumps({"command": list(a)}) + "\n").encode())
def rss():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS"): return int(line.split()[1]) // 1024
marks = []
for i in range(1, cycles + 1):
    cmd("loadfile", film); time.sleep(0.4); cmd("stop"); time.sleep(0.1)
    if i == 10: time.sleep(1.5); marks.append(rss()); time.sleep(0.5)
marks.append(rss()); time.sleep(pause - 0.3); marks.append(rss())
print(*marks)
PY
kill $M; wait $M 2>/dev/null
read -r m10 mend mquiet < "$W/mpv.marks"
mpeak=$(awk 'BEGIN{m=0} $2>m{m=$2} END{print m}' "$W/mpv.rss")
printf 'mpv: after 10 cycles %s MiB, after %s cycles %s MiB, after %s s quiet %s MiB, peak %s MiB\n' \
    "$m10" "$CYCLES" "$mend" "$PAUSE" "$mquiet" "$((mpeak / 1024))"
