#!/usr/bin/env bash
# Takes a PNG screenshot of Zelvane's main window on a virtual X display (Xvfb), so it works
# on a machine without a screen. Usage: scripts/screenshot.sh [OUT.png]
# (default: docs/zelvane-main-window.png). Builds the program first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/zelvane-main-window.png}
build_dir=${ZLV_BUILD_DIR:-build}
[ -x "$build_dir/src/app/Zelvane" ] || bash scripts/build.sh

# A private copy of the program, so the shot shows the default settings and neither touches
# the settings next to the built program nor meets a copy that is already running.
work=$(mktemp -d)
mkdir -m 700 "$work/run"
cp "$build_dir/src/app/Zelvane" "$work/"
app_pid=
xvfb_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The first free display number from :90 on.
display=90
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    xdpyinfo -display ":$display" >/dev/null 2>&1 && break
    sleep 0.1
done

DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
    QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$work/Zelvane" >"$work/app.log" 2>&1 &
app_pid=$!

# The main window is the top-level window of class Zelvane with the 800x600 default size.
window=
for _ in $(seq 100); do
    window=$(DISPLAY=":$display" xwininfo -root -children 2>/dev/null |
        awk '/"Zelvane"/ && / 800x600/ {print $1; exit}')
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "screenshot: the main window did not appear" >&2
    cat "$work/app.log" >&2
    exit 1
fi
sleep 1 # let it finish painting
mkdir -p "$(dirname "$out")"
DISPLAY=":$display" import -window "$window" "$out"
echo "screenshot: $out"
