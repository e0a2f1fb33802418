#!/usr/bin/env bash
# Runs inside the package floor's mount namespace, where the source tree is hidden: the unpacked package's
# program on a private Xvfb desktop with openbox, each case with a home of its own.
#   run-installed.sh <unpacked root> <work folder>
set -euo pipefail
root=$1
work=$2
bin=$root/usr/bin
fail() { echo "installed program: $*" >&2; exit 1; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
desk=$!
read -r -t 15 number <&3 || fail "Xvfb did not start"
export DISPLAY=":$number"
# Debian's openbox would take Print for its own screenshot command.
sed '/<keybind key="Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/openbox-rc.xml"
openbox --sm-disable --config-file "$work/openbox-rc.xml" >/dev/null 2>&1 &
wm=$!
# A listener that notes whether the update check's helper came to ask.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8)
c, _ = s.accept(); open(sys.argv[2], "w").write("asked\n"); c.close()
' "$port" "$work/update-asked" &
listener=$!
lumetra=
cleanup() {
    [[ -n $lumetra ]] && kill "$lumetra" 2>/dev/null
    kill "$listener" "$wm" "$desk" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
sleep 1

# Starts the installed program in a fresh home with the settings given, and waits for its command socket.
start() {
    local name=$1 settings=$2 argument=${3:-/start}
    home="$work/home-$name"
    mkdir -p "$home/run" "$home/config/Brenholt" "$home/out"
    chmod 700 "$home/run"
    printf '[General]\npath=%s\nlanguage=en\nmouse=0\n%s\n' "$home/out" "$settings" >"$home/config/Brenholt/Lumetra.conf"
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
    "$bin/lumetra" "$argument" >"$home/lumetra.log" 2>&1 &
    lumetra=$!
    for _ in $(seq 300); do [[ -S $XDG_RUNTIME_DIR/TFrmLumetra ]] && return; sleep 0.05; done
    cat "$home/lumetra.log" >&2
    fail "$name: no command socket"
}
stop() {
    kill "$lumetra"
    wait "$lumetra" 2>/dev/null || true
    lumetra=
}
capture() {
    local answer
    answer=$("$bin/lumetra" --command '{"command":"capture"}') || true
    [[ $answer == 1 ]] || { cat "$home/lumetra.log" >&2; fail "$1: the capture command answered '$answer'"; }
}

# PNG, with the update check pointed at the listener: its helper comes from libexec/lumetra. Started with
# /inst, which writes the sign-in entry.
LUMETRA_UPDATE_URL="https://127.0.0.1:$port" start png 'saveto=0' /inst
capture png
grep -q -x -F "Exec=\"$bin/lumetra\" \"/start\"" "$home/config/autostart/Lumetra.desktop" ||
    fail "the sign-in entry does not start the installed program: $(grep Exec= "$home/config/autostart/Lumetra.desktop")"
[[ -s $home/out/Q-001.png ]] || fail "png: no Q-001.png"
echo "PNG: $(stat -c %s "$home/out/Q-001.png") bytes"
for _ in $(seq 100); do [[ -f $work/update-asked ]] && break; sleep 0.1; done
[[ -f $work/update-asked ]] || fail "the update check's helper never asked"
echo "update check: its helper connected"
stop

# TXT: the recognition runs in lumetra-ocr, found from the installed modules' folder.
start txt 'saveto=6'
capture txt
for _ in $(seq 300); do [[ -f $home/out/Q-001.txt ]] && break; sleep 0.1; done
[[ -f $home/out/Q-001.txt ]] || { cat "$home/lumetra.log" >&2; fail "txt: no Q-001.txt"; }
echo "TXT: Q-001.txt written"
stop

# The web page source: its window comes from the web engine's module; its page goes to PNG.
start webpage 'saveto=0
area=5'
for _ in $(seq 600); do
    xdotool search --onlyvisible --class '^lumetra$' >/dev/null 2>&1 && break
    sleep 0.05
done
xdotool search --onlyvisible --class '^lumetra$' >/dev/null 2>&1 || fail "webpage: the browser window did not show"
sleep 2
capture webpage
[[ -s $home/out/Q-001.png ]] || fail "webpage: no Q-001.png"
echo "web page: $(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$home/out/Q-001.png") PNG"
stop
echo "installed program: all cases passed"
