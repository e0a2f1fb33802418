#!/usr/bin/env bash
# A tall web page (1280 x 800000 by default: just under the most one picture may hold) captured to PNG, for
# one build or two in one run: the time of the capture command, the running copy's resident memory before
# it and its peak during it (the web engine's own processes apart), the PNG's size and dimensions, and how
# long the command socket takes to answer meanwhile (a second capture command, which a busy copy takes and
# answers at once), asked every 100 ms.
#   bench/tall-page.sh <build folder> [another build folder] [rows, default 800000]
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("$(realpath "${1:?build folder}")")
rows=800000
if [[ $# -ge 2 && -d $2 ]]; then builds+=("$(realpath "$2")"); rows=${3:-$rows}; else rows=${2:-$rows}; fi
source bench/desk.sh
desk_need Xvfb openbox xdotool python3
desk_start wm
mkdir -p "$work/pages" "$work/out"
{
    echo '<!DOCTYPE html><html><head><title>Stripes</title><style>body{margin:0}'
    echo 'div{width:1280px;height:100px;font:40px sans-serif}</style></head><body>'
    for ((i = 0; i < rows / 100; i++)); do
        echo "<div style='background:rgb($((i * 37 % 256)),$((i * 91 % 256)),$((i * 53 % 256)))'>$i</div>"
    done
    echo '</body></html>'
} >"$work/pages/tall.html"
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/pages" >/dev/null 2>&1 &
pids+=($!)

now() { date +%s%N; }
kib() { awk "/^$1/ {print \$2}" "/proc/$lumetra/status"; }
find_window() { xdotool search --onlyvisible --class "$1" 2>/dev/null | head -1 || true; }

for build in "${builds[@]}"; do
    rm -rf "$work/out"/* "$XDG_RUNTIME_DIR"/*
    # The web page source, chosen before the start: its window opens with the program.
    printf '[General]\npath=%s\nmouse=0\nlanguage=en\narea=5\nsaveto=0\n' "$work/out" >"$config"
    desk_start_lumetra "$build"
    browser=
    for _ in $(seq 600); do browser=$(find_window '^lumetra$'); [[ -n $browser ]] && break; sleep 0.05; done
    [[ -n $browser ]] || { echo "the browser window did not show" >&2; exit 1; }
    sleep 1
    xdotool windowactivate --sync "$browser" key alt+d type "http://127.0.0.1:$port/tall.html"
    xdotool key Return
    for _ in $(seq 1200); do [[ $(xdotool getwindowname "$browser") == Stripes ]] && break; sleep 0.05; done
    sleep 3
    before=$(kib VmRSS)
    # The peak from here on.
    echo 5 >"/proc/$lumetra/clear_refs"
    begin=$(now)
    "$build/lumetra" --command '{"command":"capture"}' >"$work/answer" &
    capture=$!
    # Asked straight on the socket every 100 ms, so that the time is the running copy's alone.
    python3 - "$XDG_RUNTIME_DIR/TFrmLumetra" "$capture" >"$work/answers" <<'PING'
import os, socket, struct, sys, time
path, capture = sys.argv[1], int(sys.argv[2])
request = struct.pack("<II", 0x4A, 1) + '{"command":"capture"}'.encode("utf-16-le") + b"\0\0"
time.sleep(0.5)
while os.path.exists(f"/proc/{capture}") and open(f"/proc/{capture}/stat").read().split()[2] != "Z":
    asked = time.monotonic()
    with socket.socket(socket.AF_UNIX) as s:
        s.connect(path)
        s.sendall(request)
        s.recv(4)
    print(round((time.monotonic() - asked) * 1000))
    time.sleep(0.1)
PING
    wait "$capture" || true
    mapfile -t answers <"$work/answers"
    took=$((($(now) - begin) / 1000000))
    peak=$(kib VmHWM)
    file=$(ls "$work/out" | head -1)
    size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
        "$work/out/$file" 2>/dev/null || echo none)
    echo "$build: 1280 x $rows page to PNG, answer $(cat "$work/answer"), $took ms, $file $size" \
        "$(($(stat -c %s "$work/out/$file" 2>/dev/null || echo 0) / 1048576)) MiB"
    echo "    resident before $((before / 1024)) MiB, peak during $((peak / 1024)) MiB: $(((peak - before) / 1024)) MiB more"
    sorted=$(printf '%s\n' "${answers[@]:-0}" | sort -n)
    echo "    socket answers during the capture: ${#answers[@]}, median $(median <<<"$sorted") ms," \
        "90th percentile $(awk '{ v[NR] = $1 } END { print v[int(NR * 0.9 + 0.5)] }' <<<"$sorted") ms," \
        "slowest $(tail -1 <<<"$sorted") ms, over 200 ms: $(awk '$1 > 200' <<<"$sorted" | wc -l)"
    kill "$lumetra"
    wait "$lumetra" 2>/dev/null || true
done
