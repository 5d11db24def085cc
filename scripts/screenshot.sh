#!/usr/bin/env bash
# Takes a PNG screenshot of Zelvane's main window on a virtual X display (Xvfb), so it works
# on a machine without a screen, with a project of the sample programs open. Usage:
# scripts/screenshot.sh [OUT.png] (default: docs/zelvane-main-window.png). Builds the program
# first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/zelvane-main-window.png}
build_dir=${ZLV_BUILD_DIR:-build}
[ -x "$build_dir/src/app/Zelvane" ] && [ -x "$build_dir/src/cli/zelvane-cli" ] || bash scripts/build.sh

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

# The project the window opens: the sample programs of each controller format.
project="$work/sample.zvp"
"$build_dir/src/cli/zelvane-cli" project create "$project" \
    --text samples/2c42/shaft.txt --text samples/2c42/flange.txt \
    --text samples/vz/cover.txt --text samples/vz/plate.txt \
    --text samples/nc31/bushing.txt --text samples/nc31/sleeve.txt >/dev/null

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

# Open the project as an operator does: "Открыть проект" (Ctrl+O), type its path, Enter.
DISPLAY=":$display" xdotool windowfocus --sync "$window" key ctrl+o
dialog=
for _ in $(seq 50); do
    dialog=$(DISPLAY=":$display" xdotool search --onlyvisible --class Zelvane 2>/dev/null |
        grep -v "^$((window))\$" | head -1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
done
sleep 0.5
DISPLAY=":$display" xdotool type --delay 20 "$project"
DISPLAY=":$display" xdotool key Return
sleep 1.5
mkdir -p "$(dirname "$out")"
DISPLAY=":$display" import -window "$window" "$out"
echo "screenshot: $out"
