#!/usr/bin/env bash
# The scrolling capture of the tests' window that scrolls (a page 1000 pixels wide under a 60-row header and
# above a 40-row footer, 600 rows of it in view) on a private Xvfb desktop with openbox, for pages of 30,000
# and 100,000 rows or those given: the capture command's time, the steps it took, the floor their settling
# sets (each step waits 60 ms for the wheel and then needs two alike copies 70 ms apart: 130 ms), and the
# running copy's resident memory at rest and its peak above that during the capture.
#   bench/scrolling.sh <build folder> [rows ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?build folder}")
shift
heights=("$@")
[[ ${#heights[@]} -gt 0 ]] || heights=(30000 100000)
source bench/desk.sh
desk_need Xvfb openbox xdotool
desk_start wm
page=$build/bench/scrolled-page
[[ -x $page ]] || page=$build/tests/scrolled-page
kib() { awk "/^$1/ {print \$2}" "/proc/$lumetra/status"; }

printf '%8s %6s %8s %8s %6s %9s %10s %8s\n' rows steps "time s" "floor s" ratio "rest MiB" "peak+ MiB" "PNG MiB"
for rows in "${heights[@]}"; do
    rm -rf "$work/out" "$XDG_RUNTIME_DIR"/*
    mkdir -p "$work/out"
    printf '[General]\npath=%s\nmouse=0\nlanguage=en\nscroll_height=%s\n' "$work/out" $((rows + 1000)) >"$config"
    "$build/lumetra" /start >"$work/lumetra.log" 2>&1 &
    lumetra=$!
    pids+=($lumetra)
    for _ in $(seq 200); do [[ -S "$XDG_RUNTIME_DIR/TFrmLumetra" ]] && break; sleep 0.05; done
    coproc PAGE { "$page" --height "$rows"; }
    pids+=($PAGE_PID)
    read -r -t 60 ready x y width height <&"${PAGE[0]}"
    [[ $ready == ready ]] || { echo "the window that scrolls did not show" >&2; exit 1; }
    xdotool mousemove $((x + width / 2)) $((y + height / 2))
    sleep 2
    rest=$(kib VmRSS)
    # The peak from here on.
    echo 5 >"/proc/$lumetra/clear_refs"
    begin=${EPOCHREALTIME/./}
    "$build/lumetra" capture --source scrolling --path "$work/out/long.png" >/dev/null
    end=${EPOCHREALTIME/./}
    peak=$(kib VmHWM)
    steps=$(grep -o 'ended after [0-9]* steps' "$work/lumetra.log" | grep -o '[0-9]*')
    size=$(stat -c %s "$work/out/long.png")
    awk -v rows="$rows" -v steps="$steps" -v us=$((end - begin)) -v rest="$rest" -v peak="$peak" -v size="$size" \
        'BEGIN { t = us / 1e6; f = steps * 0.13;
                 printf "%8d %6d %8.1f %8.1f %6.2f %9.1f %10.1f %8.1f\n", rows, steps, t, f, t / f, rest / 1024,
                        (peak - rest) / 1024, size / 1048576 }'
    kill "$lumetra" "$PAGE_PID" 2>/dev/null || true
    wait "$lumetra" "$PAGE_PID" 2>/dev/null || true
done
