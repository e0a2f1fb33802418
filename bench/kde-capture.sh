#!/usr/bin/env bash
# Capture-to-file latency on KDE Plasma 5.27 (the kde floor's headless KWin): `lumetra capture` through KWin's
# own screenshots, which KWin grants the program its application entries name, against the desktop portal's,
# which a copy of the same program that KWin does not know gets. Blocks of each alternate, as only one copy
# runs at a time. Prints the medians and their ratio. Needs root (the desk runs as a test user).
#   bench/kde-capture.sh [build folder, default build-bench] [runs per block, default 5] [blocks, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
runs=${2:-5}
blocks=${3:-3}

if [[ -z ${KWIN_INPUT:-} ]]; then
    tools/deps.sh test
    # The helper is not used; the runner wants one to grant fake input to.
    exec tests/kde/run-in-kwin.sh "$PWD/bench/kde-capture.sh" /bin/true "$build/lumetra" "$build" "$runs" "$blocks"
fi

source bench/desk.sh
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/config/Brenholt" "$work/copy"
cp "$build/lumetra" "$build"/liblumetra-*.so "$work/copy/"
printf '[General]\npath=%s\nmouse=0\nlanguage=en\ndesktop_keys_told=1\nportal_told=1\nsaveto=0\narea=0\n' "$work/out" \
    >"$work/config/Brenholt/Lumetra.conf"
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM

declare -A times
shot=0
capture() { "$1/lumetra" capture --path "$work/out/$((++shot)).png"; }
start_lumetra() {
    "$1/lumetra" /start >>"$work/lumetra.log" 2>&1 &
    for _ in $(seq 200); do [[ -S "$XDG_RUNTIME_DIR/TFrmLumetra" ]] && break; sleep 0.05; done
    capture "$1" >/dev/null
}
stop_lumetra() {
    # SIGTERM: the session's end, which quits without a question.
    kill %?lumetra 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$XDG_RUNTIME_DIR/TFrmLumetra"
}

for ((block = 0; block < blocks; block++)); do
    for way in kwin portal; do
        folder=$build
        [[ $way == portal ]] && folder=$work/copy
        start_lumetra "$folder"
        for ((i = 0; i < runs; i++)); do time_it "$way" capture "$folder"; done
        stop_lumetra
    done
done

median_of() { tr ' ' '\n' <<<"$1" | grep -v '^$' | median; }
km=$(median_of "${times[kwin]}")
pm=$(median_of "${times[portal]}")
echo "KWin 5.27 virtual output 1920x1080; $blocks blocks of $runs captures each way; times in ms"
printf '%-26s median %8.1f   all: %s\n' "KWin's screenshots" "$km" "${times[kwin]}" \
    "the portal's (a copy)" "$pm" "${times[portal]}"
awk -v k="$km" -v p="$pm" 'BEGIN { printf "portal/KWin %.2f\n", p / k }'
grep -c "desktop's own screenshots" "$work/lumetra.log" | sed 's/^/starts that took KWin'"'"'s screenshots: /'
echo "files written: $(find "$work/out" -name '*.png' -size +1k | wc -l) of $shot"
