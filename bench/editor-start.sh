#!/usr/bin/env bash
# Capture command to the editor on the screen: `lumetra capture --source monitor --edit` (the launcher's
# start included) until the editor window is mapped, against `flameshot gui` until its overlay is mapped,
# interleaved, on a private 1920x1080 Xvfb desktop without a window manager (the running Lumetra is asked
# by the launcher; flameshot starts afresh each time). Prints the medians and the ratio. Each window is
# closed with Escape before the next run.
#   bench/editor-start.sh [build folder, default build-bench] [runs, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-15}
tools/deps.sh bench
[[ $(id -u) -eq 0 ]] && renice -n -15 $$ >/dev/null

source bench/desk.sh
desk_need Xvfb flameshot dbus-daemon xdotool
desk_start
printf '[General]\npath=%s\nmouse=0\nlanguage=en\n' "$work" >"$config"
"$build/bench/show-picture" &
pids+=($!)
desk_start_lumetra "$build"
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
pids+=("$(sed -n 2p <<<"$bus")")
sleep 1
# Keys go to the window under the pointer on a desktop without a window manager.
xdotool mousemove 960 540

# Runs one program until its window shows (its time in $ms), then closes it and waits until no window of
# the kind is on the screen.
shown() {
    local text=$1
    shift 1
    # No command substitution here: its subshell would run the desktop's clean-up when it ends.
    timeout 20 "$build/bench/window-shown" "$text" "$@" >"$work/ms" 2>/dev/null
    read -r ms <"$work/ms"
    sleep 1
    xdotool key Escape
    local search=(--class "${text#class:}")
    [[ $text == title:* ]] && search=(--name "^${text#title:}")
    for ((n = 0; n < 100; n++)); do xdotool search --onlyvisible "${search[@]}" >/dev/null || break; sleep 0.05; done
}
# The editor window's title, and the class of flameshot's overlay.
lumetra_editor() { shown title:Editor "$build/lumetra" capture --source monitor --edit; }
# On this desktop a second `flameshot gui` asked of a running flameshot never shows its overlay: each run is
# a flameshot of its own, which draws the overlay itself.
flameshot_gui() {
    pkill -x flameshot || true
    sleep 0.3
    shown class:flameshot flameshot gui
}

# One untimed round each: the first flameshot call starts its daemon.
lumetra_editor
flameshot_gui
l=() f=()
for ((i = 0; i < runs; i++)); do
    lumetra_editor
    l+=("$ms")
    flameshot_gui
    f+=("$ms")
done
lm=$(printf '%s\n' "${l[@]}" | median)
fm=$(printf '%s\n' "${f[@]}" | median)
echo "runs: $runs, screen 1920x1080, command to window mapped, ms"
printf '%-22s median %7.1f   all: %s\n' "lumetra editor" "$lm" "${l[*]}" "flameshot gui overlay" "$fm" "${f[*]}"
awk -v l="$lm" -v f="$fm" 'BEGIN { printf "lumetra/flameshot %.3f\n", l / f }'
