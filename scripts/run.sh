#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Zelvane. When the device emulator is
# built it starts first, with a sample module, so the window finds a working device; it stops
# when Zelvane ends. Without a display Zelvane runs on a virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
build_dir=${ZLV_BUILD_DIR:-build}
app="$build_dir/src/app/Zelvane"
emulator="$build_dir/src/emulator/zelvane-emulator"

emulator_pid=
cleanup() {
    if [ -n "$emulator_pid" ]; then kill "$emulator_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -x "$emulator" ]; then
    # The sample devices: a USB programmer holding a Vostal module, and a networked Тальвек
    # controller on 127.0.0.1 with a removable and a built-in Brelk module. Their contents live
    # in build/sample-devices/ and persist between runs; a new USB module gets the sample project.
    sample_dir="$build_dir/sample-devices"
    mkdir -p "$sample_dir"
    first_run=
    [ -f "$sample_dir/usb-vostal.bin" ] || first_run=1
    emulator_args=(--usb --usb-module-status 0xAC --usb-module-image "$sample_dir/usb-vostal.bin"
        --lan 127.0.0.1:30000 --smp-image "$sample_dir/lan-smp.bin" --wmp-image "$sample_dir/lan-wmp.bin")
    "$emulator" "${emulator_args[@]}" &
    emulator_pid=$!
    sleep 0.5
    if kill -0 "$emulator_pid" 2>/dev/null; then
        echo "Device emulator running: USB programmer with a Vostal module, controller on 127.0.0.1."
        if [ -n "$first_run" ]; then
            bash scripts/sample-devices.sh "$build_dir" "$sample_dir/sample.zvp"
            "$build_dir/src/cli/zelvane-cli" module --usb write-project "$sample_dir/sample.zvp" 2>/dev/null \
                && echo "The USB module holds the sample project ($sample_dir/sample.zvp)."
        fi
    else
        echo "The device emulator did not start; Zelvane starts without it." >&2
        emulator_pid=
    fi
else
    echo "No device emulator built ($emulator); Zelvane starts without one."
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$app"
else
    echo "No display found: Zelvane runs on a virtual display (Xvfb), so its window is not seen."
    echo "A picture of the window: bash scripts/screenshot.sh. Ctrl+C ends Zelvane."
    xvfb-run -a -s "-screen 0 1024x768x24" "$app"
fi
