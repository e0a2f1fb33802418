#!/usr/bin/env bash
# Runs a test program inside a private GNOME session without a screen: GNOME Shell headless with one
# 1920 x 1080 virtual monitor, PipeWire, and the desktop portal with GNOME's backend, all on a session bus of
# their own, as a test user made for it. GNOME Shell dies without a system bus: it gets an empty one of its
# own. The desktop's own questions (screenshots allowed, the monitor to share) are left to the test. Its
# services' chatter goes to a log, shown when the test fails. Needs root.
#   run-in-gnome.sh <test program> [arguments...]
set -euo pipefail
program=$(realpath "$1")
shift
for tool in gnome-shell dbus-run-session dbus-daemon runuser pipewire wireplumber busctl; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/deps.sh test" >&2; exit 1; }
done
[[ -x /usr/libexec/xdg-desktop-portal-gnome ]] || { echo "xdg-desktop-portal-gnome is missing: run tools/deps.sh test" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "the GNOME floor needs root (it runs the session as a test user)" >&2; exit 1; }
user=lumetra-gnome
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
work=$(mktemp -d /tmp/lumetra-gnome-XXXXXX)
# Whatever of the session outlived it goes too: the user is the floor's alone.
trap 'pkill -KILL -u "$user" 2>/dev/null || true; umount -l "$work/run/doc" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true' EXIT
chmod 755 "$work"
mkdir -p "$work/run" "$work/home/Desktop" "$work/home/Pictures"
chown -R "$user" "$work/run" "$work/home"
chmod 700 "$work/run"
cat >"$work/session.sh" <<'SESSION'
set -u
work=$1
source "$work/desk-session.sh"
shift
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
export WAYLAND_DISPLAY=wayland-gnome GDK_BACKEND=wayland
unset DISPLAY
# Services the bus starts on demand are on the desktop too.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE GDK_BACKEND XDG_RUNTIME_DIR \
    HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME >/dev/null 2>&1
helpers=()
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/system-bus" >/dev/null 2>&1 & helpers+=($!)
for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/system-bus ]] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system-bus
pipewire >/dev/null 2>&1 & helpers+=($!)
sleep 0.3
wireplumber >/dev/null 2>&1 & helpers+=($!)
gnome-shell --headless --wayland --no-x11 --sm-disable --virtual-monitor 1920x1080 \
    --wayland-display wayland-gnome >"$XDG_RUNTIME_DIR/shell.log" 2>&1 & helpers+=($!)
for _ in $(seq 600); do busctl --user status org.gnome.Shell.Screenshot >/dev/null 2>&1 && break; sleep 0.05; done
/usr/libexec/xdg-desktop-portal-gnome >"$XDG_RUNTIME_DIR/portal-gnome.log" 2>&1 & helpers+=($!)
for _ in $(seq 200); do busctl --user status org.freedesktop.impl.portal.desktop.gnome >/dev/null 2>&1 && break; sleep 0.05; done
/usr/libexec/xdg-desktop-portal -r >"$XDG_RUNTIME_DIR/portal.log" 2>&1 & helpers+=($!)
for _ in $(seq 200); do busctl --user status org.freedesktop.portal.Desktop >/dev/null 2>&1 && break; sleep 0.05; done
"$@" 2>&3
status=$?
end_session "${helpers[@]}"
exit $status
SESSION
cp "$(dirname "$(realpath "$0")")/../support/desk-session.sh" "$work/desk-session.sh"
source "$work/desk-session.sh"
pass_variables
cd "$work"
status=0
runuser -u "$user" -- env -i PATH="$PATH" "${passed[@]}" dbus-run-session -- bash "$work/session.sh" "$work" \
    "$program" "$@" 3>&2 2>"$work/services.log" || status=$?
if [[ $status -ne 0 ]]; then
    echo "--- the session's services said:" >&2
    tail -n 60 "$work/services.log" "$work/run/shell.log" >&2 2>/dev/null
fi
exit $status
