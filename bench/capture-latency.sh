#!/usr/bin/env bash
# Capture-to-file latency for a full 1920x1080 screen of text and photo: `lumetra --command capture`
# (the answer comes once the PNG is written) against scrot and `flameshot full -p`, interleaved, on a
# private Xvfb desktop. Prints the median wall time of each and the ratios.
#   bench/capture-latency.sh [build folder, default build-bench] [runs, default 9] [scrot-only]
# "scrot-only" leaves flameshot out (where its daemon cannot start it waits out a 35 s timeout per run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-9}
scrot_only=$([[ ${3:-} == scrot-only ]] && echo 1 || echo 0)
tools/deps.sh bench
# Other work on the machine disturbs the figures less at a raised priority (all tools get the same).
[[ $(id -u) -eq 0 ]] && renice -n -15 $$ >/dev/null

source bench/desk.sh
desk_need Xvfb scrot dbus-daemon
((scrot_only)) || desk_need flameshot
desk_start
mkdir -p "$work/out" "$work/scrot" "$work/flameshot"
printf '[General]\npath=%s\nmouse=0\n' "$work/out" >"$config"
"$build/bench/show-picture" &
pids+=($!)
desk_start_lumetra "$build"
sleep 1

if ((!scrot_only)); then
    # flameshot talks to its own daemon over D-Bus; it gets a private session bus.
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
    dbus_pid=$(sed -n 2p <<<"$bus")
    pids+=("$dbus_pid")
fi

declare -A times
lumetra_capture() { "$build/lumetra" --command '{"command":"capture"}'; }
scrot_capture() { scrot -o "$work/scrot/shot.png"; }
flameshot_capture() { flameshot full -p "$work/flameshot"; }

# One untimed round each: the first flameshot call starts its daemon.
lumetra_capture >/dev/null; scrot_capture; ((scrot_only)) || flameshot_capture >/dev/null 2>&1 || true
unset 'times[lumetra]' 'times[scrot]' 'times[flameshot]'
for ((i = 0; i < runs; i++)); do
    time_it lumetra lumetra_capture
    time_it scrot scrot_capture
    ((scrot_only)) || time_it flameshot flameshot_capture
done

median_of() { tr ' ' '\n' <<<"$1" | grep -v '^$' | median; }
lm=$(median_of "${times[lumetra]}")
sm=$(median_of "${times[scrot]}")
echo "runs: $runs, screen 1920x1080 (text and photo), times in ms"
printf '%-10s median %8.1f   all: %s\n' lumetra "$lm" "${times[lumetra]}" scrot "$sm" "${times[scrot]}"
if ((scrot_only)); then
    awk -v l="$lm" -v s="$sm" 'BEGIN { printf "lumetra/scrot %.3f\n", l / s }'
else
    fm=$(median_of "${times[flameshot]}")
    printf '%-10s median %8.1f   all: %s\n' flameshot "$fm" "${times[flameshot]}"
    awk -v l="$lm" -v s="$sm" -v f="$fm" 'BEGIN { printf "lumetra/scrot %.3f   lumetra/flameshot %.3f\n", l / s, l / f }'
fi
ls -l "$work/out" | tail -n +2 | head -3
