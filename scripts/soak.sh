#!/usr/bin/env bash
# Soak: N cycles (default 100) per link of write-project / read-project / read-image with
# zelvane-cli against zelvane-emulator on a faulty link, counting how each step ended:
#   LAN: the controller loses, delays or corrupts 10% of its replies (4% lost, 3% late, 3%
#        corrupted, a different seed per cycle);
#   USB: in one cycle of four the programmer vanishes (its process is killed) at a random moment
#        of the cycle and comes back for the next one.
# Every step must end exact (the project read back equals the one written, the image equals the
# module) or with a clean error (exit status 1 and a message); a hang (no end within 120 s), a
# crash or a silently wrong result is counted as a failure and makes the script fail.
# ZLV_SOAK_LAN_FAULT_CMD (e.g. 61) limits the LAN faults to those command codes, as the
# emulator's --lan-fault-cmd does. Not part of CI.  Usage: bash scripts/soak.sh [CYCLES] [lan|usb|both]
set -uo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-100}
links=${2:-both}
build=${ZLV_BUILD_DIR:-build}
cli=$build/src/cli/zelvane-cli
emu=$build/src/emulator/zelvane-emulator
if [ ! -x "$cli" ] || [ ! -x "$emu" ]; then
    ZLV_BUILD_DIR=$build bash scripts/build.sh >/dev/null
fi
work=$(mktemp -d /tmp/zelvane-soak.XXXXXX)
emu_pid=
cleanup() {
    [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The project written in every cycle: programs of several sizes in their binary form.
for n in 1 2 3 4; do head -c $((n * 1700 - 900)) /dev/urandom >"$work/prog$n.bin"; done
"$cli" project create "$work/p.zvp" --no-processing --binary "$work/prog1.bin" \
    --binary "$work/prog2.bin" --binary "$work/prog3.bin" --binary "$work/prog4.bin" >/dev/null

# Prints the names, program numbers and binary forms of a project, one line each.
programs() {
    "$cli" project show --json "$1" | python3 -c '
import json, sys
for e in json.load(sys.stdin)["entries"]:
    print(e["name"], e["prog_num"], e["binary"])'
}

declare -A count
failures=0
note() { count[$1]=$((${count[$1]:-0} + 1)); }
fail() {
    failures=$((failures + 1))
    note "$1"
    echo "cycle $cycle: $1" >&2
}

# Runs one CLI step with a bound; sets rc (124: hung).
step() {
    timeout -s KILL 120 "$cli" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    [ $rc -eq 137 ] && rc=124
}

# Classifies a step's ending: exact, clean error, hang or crash.
judge() { # name
    case $rc in
    0) return 0 ;;
    1) if [ -s "$work/err" ]; then note "$1: clean error"; else fail "$1: error without a message"; fi ;;
    124) fail "$1: hang" ;;
    *) fail "$1: crash (status $rc)" ;;
    esac
    return 1
}

start_emulator() { # args...
    "$emu" "$@" >"$work/emu.out" 2>"$work/emu.err" &
    emu_pid=$!
    for _ in $(seq 50); do
        grep -q listening "$work/emu.out" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "emulator did not start: $(cat "$work/emu.err")" >&2
    exit 1
}
stop_emulator() {
    [ -n "$emu_pid" ] || return 0
    kill "$emu_pid" 2>/dev/null
    wait "$emu_pid" 2>/dev/null
    emu_pid=
}

cycle_steps() { # image-file module-args...
    local image=$1
    shift
    step module "$@" --timeout-factor 3 write-project "$work/p.zvp"
    local written=$rc
    judge "write-project" && note "write-project: exact"
    rm -f "$work/back.zvp"
    step module "$@" --timeout-factor 3 read-project "$work/back.zvp"
    if judge "read-project"; then
        if [ $written -ne 0 ]; then
            note "read-project: read after a failed write"
        elif [ "$(programs "$work/p.zvp")" == "$(programs "$work/back.zvp")" ]; then
            note "read-project: exact"
        else
            fail "read-project: silently different"
        fi
    fi
    rm -f "$work/copy.bin"
    step module "$@" --timeout-factor 3 read-image "$work/copy.bin"
    if judge "read-image"; then
        # The emulator saves its image once the module stops changing; give it a moment.
        if cmp -s "$work/copy.bin" "$image" || { sleep 2; cmp -s "$work/copy.bin" "$image"; }; then
            note "read-image: exact"
        elif ! kill -0 "$emu_pid" 2>/dev/null; then
            # Killed before it saved: the file is older than the module that was read.
            note "read-image: not comparable (programmer gone)"
        else
            fail "read-image: silently different"
        fi
    fi
}

report() { # link
    echo "== $1: $cycles cycles"
    for k in "${!count[@]}"; do printf '  %-45s %5d\n' "$k" "${count[$k]}"; done | sort
    count=()
}

if [ "$links" = lan ] || [ "$links" = both ]; then
    for cycle in $(seq "$cycles"); do
        start_emulator --lan 127.0.0.1:0 --smp-image "$work/lan.bin" --smp-status 0x8C \
            --lan-lose 4 --lan-delay 3 --lan-delay-ms 300 --lan-corrupt 3 --seed "$cycle" \
            --lan-hold-timeout 1000 ${ZLV_SOAK_LAN_FAULT_CMD:+--lan-fault-cmd "$ZLV_SOAK_LAN_FAULT_CMD"}
        addr=$(sed -n 's/^lan listening //p' "$work/emu.out" | head -1)
        cycle_steps "$work/lan.bin" --lan "$addr"
        stop_emulator
    done
    report LAN
fi

if [ "$links" = usb ] || [ "$links" = both ]; then
    export ZLV_USB_SOCKET=$work/usb.sock
    for cycle in $(seq "$cycles"); do
        start_emulator --usb-socket "$ZLV_USB_SOCKET" --usb-module-image "$work/usb.bin" \
            --usb-module-status 0x8C
        killer=
        if [ $((RANDOM % 4)) -eq 0 ]; then
            note "programmer vanished"
            (sleep "$((RANDOM % 3)).$((RANDOM % 10))" && kill -KILL "$emu_pid" 2>/dev/null) &
            killer=$!
        fi
        cycle_steps "$work/usb.bin" --usb
        [ -n "$killer" ] && wait "$killer" 2>/dev/null
        stop_emulator
    done
    report USB
fi

echo "failures: $failures"
[ "$failures" -eq 0 ]
