#!/usr/bin/env bash
# Builds every libFuzzer target with clang into build-fuzz/ and runs each for SECONDS (default
# 60) on a copy of its seed corpus (fuzz/corpus/<target>/, missing for the converters' targets:
# they start empty). Prints executions per second and findings per target; a finding leaves its
# input in build-fuzz/findings/<target>/ and makes the script fail. Not part of CI.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build_dir=${ZLV_FUZZ_BUILD_DIR:-build-fuzz}
all=(project_file settings_file decode_text catalog_slot lan_reply lan_controller usb_face
     usb_wire read2c42 readnc31 readvz write_text instance_request)
targets=("${@:-${all[@]}}")

bash scripts/deps.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZLV_BUILD_FUZZ=ON -DZLV_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
printf '%-16s %10s %12s %9s\n' target runs "execs/s" findings
for t in "${targets[@]}"; do
    work="$build_dir/corpus/$t"
    findings="$build_dir/findings/$t"
    mkdir -p "$work" "$findings"
    if [ -d "fuzz/corpus/$t" ]; then cp -n fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true; fi
    log="$build_dir/findings/$t.log"
    status=0
    "$build_dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    found=$(find "$findings" -type f | wc -l)
    printf '%-16s %10s %12s %9s\n' "$t" "${runs:-?}" "${speed:-?}" "$found"
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        failed=1
        echo "  see $log" >&2
    fi
done
exit $failed
