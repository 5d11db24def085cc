#!/usr/bin/env bash
# Builds the whole suite with one sanitizer in a build folder of its own and runs it.
#   bash scripts/sanitize.sh address   # AddressSanitizer + UndefinedBehaviorSanitizer, build-asan/
#   bash scripts/sanitize.sh thread    # ThreadSanitizer, build-tsan/
# Extra arguments go to ctest (e.g. -R 'usb_'). ZLV_BUILD_TYPE picks the build type (Debug).
# Any report fails the run: the sanitizers halt on the first error and ctest then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
shift || true
case "$kind" in
address)
    sanitize=address,undefined
    build_dir=${ZLV_BUILD_DIR:-build-asan}
    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
thread)
    sanitize=thread
    build_dir=${ZLV_BUILD_DIR:-build-tsan}
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
    ;;
*)
    echo "usage: scripts/sanitize.sh thread|address [ctest arguments]" >&2
    exit 2
    ;;
esac

bash scripts/deps.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZLV_BUILD_TYPE:-Debug}" \
    -DZLV_SANITIZE="$sanitize" "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
cd "$build_dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
