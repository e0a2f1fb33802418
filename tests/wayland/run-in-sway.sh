#!/usr/bin/env bash
# Runs a test program inside a private Wayland session: headless sway with two outputs (the second at scale
# 2, no XWayland), PipeWire, and the desktop portal with its wlroots and GTK backends, all on a session bus of
# their own. sway refuses to run as root, so the session belongs to a test user made for it. Needs root.
#   run-in-sway.sh <test program> [arguments...]
set -euo pipefail
program=$(realpath "$1")
shift
for tool in sway swaybg swaymsg grim wl-paste dbus-run-session runuser; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/deps.sh test" >&2; exit 1; }
done
[[ $(id -u) -eq 0 ]] || { echo "the Wayland floor needs root (it runs the session as a test user)" >&2; exit 1; }
user=lumetra-wayland
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
work=$(mktemp -d /tmp/lumetra-wayland-XXXXXX)
# Whatever the cleaning meets (the document portal's mount), the test's own status stands.
trap 'umount -l "$work/run/doc" 2>/dev/null || true; rm -rf "$work" 2>/dev/null || true' EXIT
chmod 755 "$work"
mkdir -p "$work/run" "$work/home"
chown "$user" "$work/run" "$work/home"
chmod 700 "$work/run"
cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution 1920x1080 position 0 0
output HEADLESS-2 resolution 2560x2048 position 1920 0 scale 2
xwayland disable
default_border normal 2
CONF
cat >"$work/portal-wlr.conf" <<CONF
[screencast]
chooser_type=none
CONF
cat >"$work/session.sh" <<'SESSION'
set -u
work=$1
source "$work/desk-session.sh"
shift
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CURRENT_DESKTOP=sway
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2
unset DISPLAY WAYLAND_DISPLAY
sway -c "$work/sway.conf" >"$work/run/sway.log" 2>&1 &
sway=$!
for _ in $(seq 100); do compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" >/dev/null && break; sleep 0.05; done
export SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" | head -1)
export WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" | head -1)")
# The portal's backends start on demand from the bus, and need to know where the display is.
dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR >/dev/null 2>&1
helpers=()
if command -v pipewire >/dev/null; then
    pipewire >/dev/null 2>&1 & helpers+=($!)
    command -v wireplumber >/dev/null && { wireplumber >/dev/null 2>&1 & helpers+=($!); }
fi
/usr/libexec/xdg-desktop-portal-wlr -c "$work/portal-wlr.conf" >"$work/run/portal-wlr.log" 2>&1 & helpers+=($!)
sleep 0.5
/usr/libexec/xdg-desktop-portal >"$work/run/portal.log" 2>&1 & helpers+=($!)
"$@"
status=$?
swaymsg exit >/dev/null 2>&1 || kill "$sway" 2>/dev/null
end_session "${helpers[@]}"
exit $status
SESSION
cp "$(dirname "$(realpath "$0")")/../support/desk-session.sh" "$work/desk-session.sh"
source "$work/desk-session.sh"
pass_variables
cd "$work"
runuser -u "$user" -- env -i PATH="$PATH" "${passed[@]}" dbus-run-session -- bash "$work/session.sh" "$work" \
    "$program" "$@"
