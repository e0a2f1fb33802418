#!/usr/bin/env bash
# The package floor: builds the Debian package from a build folder, checks it with lintian and validates its
# application entry and metadata, unpacks it into a fresh root and runs the installed program there on a
# private Xvfb desktop, with this source tree (and every build folder in it) hidden: a capture to PNG, a TXT
# capture (its helper found), the web page source (its module found), the update helper started, and
# `lumetra --command` from the installed bin/. Prints the package's sizes and the installed program's idle
# memory beside the build folder's.
#   tests/package/check-package.sh <build folder>
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?build folder}")
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli Xvfb openbox xdotool unshare python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/deps.sh test" >&2; exit 1; }
done
[[ $(id -u) -eq 0 ]] || { echo "the package floor needs root (a mount namespace hides the source tree)" >&2; exit 1; }
started=$(date +%s)
work=$(mktemp -d /tmp/lumetra-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "--- building the package from $build"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/lumetra_*.deb)
echo "package $(basename "$deb"): $(($(stat -c %s "$deb") / 1024)) KiB," \
    "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"

echo "--- lintian"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then
    echo "lintian reports errors" >&2
    exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
echo "--- the application entry and its metadata"
desktop=$root/usr/share/applications/org.brenholt.Lumetra.desktop
metainfo=$root/usr/share/metainfo/org.brenholt.Lumetra.metainfo.xml
desktop-file-validate "$desktop" | tee "$work/desktop.log"
if grep -E -q ': (error|warning):' "$work/desktop.log"; then exit 1; fi
appstreamcli validate --no-net "$metainfo" | tee "$work/metainfo.log"
if grep -E -q '^(E|W):' "$work/metainfo.log"; then exit 1; fi
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    [[ -f $root/usr/share/icons/hicolor/$size/apps/org.brenholt.Lumetra.png ]] || { echo "no $size icon" >&2; exit 1; }
done
[[ -f $root/usr/share/icons/hicolor/scalable/apps/org.brenholt.Lumetra.svg ]] || { echo "no scalable icon" >&2; exit 1; }
man -l "$root/usr/share/man/man1/lumetra.1.gz" >/dev/null 2>&1 || { echo "lumetra(1) does not read" >&2; exit 1; }

echo "--- the installed program, with $repo out of reach"
cp "$repo/tests/package/run-installed.sh" "$work/"
unshare --mount --propagation private bash -c \
    "mount -t tmpfs -o size=1m tmpfs '$repo' && bash '$work/run-installed.sh' '$root' '$work'"

echo "--- libraries loaded only when needed"
# Qt's networking and PipeWire stay out of the resident program: only some sessions need them.
gui=$(find "$root/usr" -name liblumetra-gui.so | head -1)
if readelf -d "$gui" | grep -E "NEEDED.*(libQt6Network|libpipewire)"; then
    echo "liblumetra-gui.so links a library it should load when needed" >&2
    exit 1
fi
echo "--- idle memory, installed beside the build folder"
bash "$repo/tests/package/idle-memory.sh" "$root/usr/bin" "$build" "$work"
echo "package floor passed in $(($(date +%s) - started)) s"
