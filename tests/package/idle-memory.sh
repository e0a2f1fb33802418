#!/usr/bin/env bash
# The resident memory of two copies of the program at rest, one installed and one from its build folder, each
# on a private Xvfb desktop in a home of its own.
#   idle-memory.sh <installed bin folder> <build folder> <work folder>
set -euo pipefail
work=$3
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
desk=$!
read -r -t 15 number <&3
export DISPLAY=":$number"
trap 'kill $desk 2>/dev/null || true' EXIT
for side in "installed:$1" "build folder:$2"; do
    name=${side%%:*}
    home=$(mktemp -d "$work/idle-XXXXXX")
    mkdir -p "$home/run" "$home/config/Brenholt"
    chmod 700 "$home/run"
    printf '[General]\npath=%s\nlanguage=en\n' "$home" >"$home/config/Brenholt/Lumetra.conf"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run "${side#*:}/lumetra" /start >/dev/null 2>&1 &
    pid=$!
    sleep 4
    echo "$name: $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status") KiB resident at rest"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
