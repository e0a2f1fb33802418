#!/usr/bin/env bash
# Runs a test program inside a private KDE Plasma session without a screen: KWin's virtual backend (one
# 1920 x 1080 output), PipeWire, and the desktop portal with KDE's backend, all on a session bus of their own,
# as a test user made for it. KWin grants its screenshots and its fake input only to programs whose
# application entries ask for them: the test program, the input helper and Lumetra get theirs before KWin
# starts. Needs root.
#   run-in-kwin.sh <test program> <input helper> <lumetra>
set -euo pipefail
program=$(realpath "$1")
helper=$(realpath "$2")
lumetra=$(realpath "$3")
shift 3
for tool in kwin_wayland dbus-run-session runuser pipewire wireplumber busctl; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/deps.sh test" >&2; exit 1; }
done
portal_kde=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
[[ -x $portal_kde ]] || { echo "xdg-desktop-portal-kde is missing: run tools/deps.sh test" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "the KDE floor needs root (it runs the session as a test user)" >&2; exit 1; }
user=lumetra-kde
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
work=$(mktemp -d /tmp/lumetra-kde-XXXXXX)
# Whatever of the session outlived it goes too: the user is the floor's alone.
trap 'pkill -KILL -u "$user" 2>/dev/null || true; umount -l "$work/run/doc" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true' EXIT
chmod 755 "$work"
# KWin's file capability is one this sandbox refuses to exec: a copy has none. KWin's own Qt platform plugin
# wants the name kwin_wayland.
mkdir -p "$work/kwin"
cp /usr/bin/kwin_wayland "$work/kwin/kwin_wayland"
home=$work/home
mkdir -p "$work/run" "$home/.local/share/applications" "$home/Pictures" "$home/Desktop"
entry() { # file name, Exec, the key and value that ask KWin for a facility
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n%s\n' "$1" "$2" "$3" \
        >"$home/.local/share/applications/$1.desktop"
}
entry lumetra-tests "$program" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
entry lumetra-kwin-input "$helper" "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"
entry lumetra "$lumetra" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
chown -R "$user" "$work/run" "$home"
chmod 700 "$work/run"
cat >"$work/session.sh" <<'SESSION'
set -u
work=$1 portal_kde=$2
source "$work/desk-session.sh"
shift 2
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
export WAYLAND_DISPLAY=wayland-kde QT_QPA_PLATFORM=wayland
unset DISPLAY
"$work/kwin/kwin_wayland" --virtual --width 1920 --height 1080 --socket wayland-kde --no-lockscreen \
    >"$XDG_RUNTIME_DIR/kwin.log" 2>&1 &
kwin=$!
for _ in $(seq 200); do busctl --user status org.kde.KWin >/dev/null 2>&1 && break; sleep 0.05; done
helpers=()
pipewire >/dev/null 2>&1 & helpers+=($!)
sleep 0.3
wireplumber >/dev/null 2>&1 & helpers+=($!)
"$portal_kde" >"$XDG_RUNTIME_DIR/portal-kde.log" 2>&1 & helpers+=($!)
for _ in $(seq 100); do busctl --user status org.freedesktop.impl.portal.desktop.kde >/dev/null 2>&1 && break; sleep 0.05; done
/usr/libexec/xdg-desktop-portal -r >"$XDG_RUNTIME_DIR/portal.log" 2>&1 & helpers+=($!)
for _ in $(seq 100); do busctl --user status org.freedesktop.portal.Desktop >/dev/null 2>&1 && break; sleep 0.05; done
"$@"
status=$?
end_session "${helpers[@]}" "$kwin"
exit $status
SESSION
cp "$(dirname "$(realpath "$0")")/../support/desk-session.sh" "$work/desk-session.sh"
source "$work/desk-session.sh"
pass_variables
cd "$work"
runuser -u "$user" -- env -i PATH="$PATH" "${passed[@]}" KWIN_INPUT="$helper" \
    dbus-run-session -- bash "$work/session.sh" "$work" "$portal_kde" "$program" "$@"
