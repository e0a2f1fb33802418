#!/usr/bin/env bash
# The resident memory of two copies of the program at rest, one installed and one from its build folder, each
# on a private Xvfb desktop in a home of its own. The installed copy may take at most 35 MiB: libraries and
# fonts that only some users need are loaded when first needed, and this notices when one is not.
#   idle-memory.sh <installed bin folder> <build folder> <work folder>
set -euo pipefail
work=$3
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
desk=$!
read -r -t 15 number <&3
export DISPLAY=":$number"
trap 'kill $desk 2>/dev/null || true' EXIT
failed=0
for side in "installed:$1" "build folder:$2"; do
    name=${side%%:*}
    home=$(mktemp -d "$work/idle-XXXXXX")
    mkdir -p "$home/run" "$home/config/Brenholt"
    chmod 700 "$home/run"
    printf '[General]\npath=%s\nlanguage=en\n' "$home" >"$home/config/Brenholt/Lumetra.conf"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run "${side#*:}/lumetra" /start >/dev/null 2>&1 &
    pid=$!
    sleep 4
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    echo "$name: $rss KiB resident at rest"
    if [[ $name == installed ]] && ((rss > 35 * 1024)); then
        echo "more than 35 MiB at rest; the largest mappings (KiB):" >&2
        awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 } /^Rss:/ { rss[name] += $2 } END { for (n in rss) print rss[n], n }' \
            "/proc/$pid/smaps" | sort -rn | head -15 >&2
        failed=1
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
exit "$failed"
