#!/usr/bin/env bash
# Takes a PNG screenshot of Zelvane's main window on a virtual X display (Xvfb), so it works
# on a machine without a screen: the emulated USB programmer selected and shown in the status
# bar, and the project of the sample programs read back from its module. Usage:
# scripts/screenshot.sh [OUT.png] (default: docs/zelvane-main-window.png). Builds the programs
# first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/zelvane-main-window.png}
build_dir=${ZLV_BUILD_DIR:-build}
[ -x "$build_dir/src/app/Zelvane" ] && [ -x "$build_dir/src/cli/zelvane-cli" ] &&
    [ -x "$build_dir/src/emulator/zelvane-emulator" ] || bash scripts/build.sh

# A private copy of the program, so the shot shows the default settings and neither touches
# the settings next to the built program nor meets a copy that is already running.
work=$(mktemp -d)
mkdir -m 700 "$work/run"
cp "$build_dir/src/app/Zelvane" "$work/"
app_pid=
xvfb_pid=
emulator_pid=
cleanup() {
    # Each one waited for: the program and the emulator write their files as they end.
    for pid in $app_pid $emulator_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The emulated programmer, its module (a Vostal, 2 MB) holding the sample project: the programs
# of each controller format, written as the window writes them.
export ZLV_USB_SOCKET="$work/run/usb.sock"
"$build_dir/src/emulator/zelvane-emulator" --usb-socket "$ZLV_USB_SOCKET" \
    --usb-module-image "$work/module.bin" --usb-module-status 0xAC >"$work/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 50); do
    [ -S "$ZLV_USB_SOCKET" ] && break
    sleep 0.1
done
bash scripts/sample-devices.sh "$build_dir" "$work/sample.zvp"
"$build_dir/src/cli/zelvane-cli" module --usb write-project "$work/sample.zvp" >/dev/null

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

# Its own user folders too: the project it reads is unsaved, and closing keeps such a project
# for recovery in the data folder, which must not be the user's.
DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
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
sleep 3 # the first status ticks: the programmer entry is selected and its module shown

# Read the project from the module as an operator does: "Прочитать проект из МП" (Ctrl+R), and
# wait for its progress window ("Чтение...") to come and go.
visible() { DISPLAY=":$display" xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
DISPLAY=":$display" xdotool windowfocus --sync "$window" key ctrl+r
for _ in $(seq 50); do
    [ -n "$(visible '^Чтение\.\.\.$')" ] && break
    sleep 0.1
done
for _ in $(seq 300); do
    [ -z "$(visible '^Чтение\.\.\.$')" ] && break
    sleep 0.1
done
sleep 2 # the status ticks again, the first program in the editor
# Anything but the main window now is a message: the read did not go as it should.
others=$(DISPLAY=":$display" xdotool search --onlyvisible --class Zelvane 2>/dev/null |
    grep -v "^$((window))\$" || true)
if [ -n "$others" ]; then
    echo "screenshot: reading the project from the emulated module did not end cleanly;" \
        "windows open:" >&2
    for w in $others; do
        echo "  $(DISPLAY=":$display" xdotool getwindowname "$w" 2>&1)" >&2
    done
    cat "$work/app.log" "$work/emulator.log" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
DISPLAY=":$display" import -window "$window" "$out"
echo "screenshot: $out"
