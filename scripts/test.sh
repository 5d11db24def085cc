#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; then builds the suite
# again with AddressSanitizer + UndefinedBehaviorSanitizer in a folder of its own (build-asan/)
# and runs it too, so a read past an input or undefined behaviour fails the run even when the
# normal build happens to survive it. ZLV_TEST_SANITIZED=0 leaves the second part out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh "$@"
(
    cd "${ZLV_BUILD_DIR:-build}"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
)
if [ "${ZLV_TEST_SANITIZED:-1}" != 0 ]; then
    # Its own folder and build type, whatever the normal build was given.
    env -u ZLV_BUILD_DIR -u ZLV_BUILD_TYPE bash scripts/sanitize.sh address
fi
