#!/usr/bin/env bash
# Capture-to-file latency on a Wayland desktop: `lumetra --command capture` (answered once the PNG is
# written) through the compositor's screen copy and through the desktop portal, against grim on the same
# 1920x1080 output, interleaved, on the private headless sway desk of the Wayland floor. Prints the median
# wall time of each, the ratios and the resident memory at rest. Needs root (the desk runs as a test user).
#   bench/wayland-capture.sh [build folder, default build-bench] [runs, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
runs=${2:-15}

if [[ -z ${SWAYSOCK:-} ]]; then
    tools/deps.sh test
    [[ $(id -u) -eq 0 ]] && renice -n -15 $$ >/dev/null
    exec tests/wayland/run-in-sway.sh "$PWD/bench/wayland-capture.sh" "$build" "$runs"
fi

source bench/desk.sh
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/config/Brenholt" "$work/grim"
# A busy picture, so that the PNG writers have work to do.
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 "$work/background.png"
swaymsg "output HEADLESS-1 bg $work/background.png stretch" >/dev/null
swaymsg "focus output HEADLESS-1" >/dev/null
sleep 1
printf '[General]\npath=%s\nmouse=0\nlanguage=en\ndesktop_keys_told=1\nportal_told=1\nsaveto=0\narea=0\n' "$work/out" \
    >"$work/config/Brenholt/Lumetra.conf"
export XDG_CONFIG_HOME=$work/config

declare -A times
lumetra_capture() { "$build/lumetra" --command '{"command":"capture"}'; }
grim_capture() { grim -o HEADLESS-1 "$work/grim/shot.png"; }
start_lumetra() {
    env "$@" "$build/lumetra" /start >"$work/lumetra.log" 2>&1 &
    lumetra=$!
    for _ in $(seq 200); do [[ -S "$XDG_RUNTIME_DIR/TFrmLumetra" ]] && return; sleep 0.05; done
    echo "Lumetra did not start" >&2
    exit 1
}
stop_lumetra() {
    kill %?lumetra 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$XDG_RUNTIME_DIR/TFrmLumetra"
}

start_lumetra LUMETRA_WAYLAND_CAPTURE=
sleep 2
idle=$(awk '/^VmRSS/ {print $2}' "/proc/$lumetra/status")
lumetra_capture >/dev/null; grim_capture
for ((i = 0; i < runs; i++)); do
    time_it screencopy lumetra_capture
    time_it grim grim_capture
done
stop_lumetra
start_lumetra LUMETRA_WAYLAND_CAPTURE=portal
lumetra_capture >/dev/null
for ((i = 0; i < runs; i++)); do
    time_it portal lumetra_capture
    time_it grim grim_capture
done
stop_lumetra

median_of() { tr ' ' '\n' <<<"$1" | grep -v '^$' | median; }
sm=$(median_of "${times[screencopy]}")
pm=$(median_of "${times[portal]}")
gm=$(median_of "${times[grim]}")
echo "runs: $runs, output HEADLESS-1 1920x1080 (testsrc2 picture), times in ms"
printf '%-22s median %8.1f   all: %s\n' "lumetra (screen copy)" "$sm" "${times[screencopy]}" \
    "lumetra (portal)" "$pm" "${times[portal]}" grim "$gm" "${times[grim]}"
awk -v s="$sm" -v p="$pm" -v g="$gm" \
    'BEGIN { printf "screen copy/grim %.3f   portal/grim %.3f\n", s / g, p / g }'
awk -v k="$idle" 'BEGIN { printf "idle resident memory (screen copy): %d KiB, %.1f MiB\n", k, k / 1024 }'
ls -l "$work/out" | tail -n +2 | head -2
