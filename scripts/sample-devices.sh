#!/usr/bin/env bash
# Makes the sample project the emulated devices start with: a few programs of each controller
# format (2С42 texts converted on writing, НЦ-31 and ВЗ-20х in their binary forms).
# Usage: sample-devices.sh BUILD_DIR OUT.zvp
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
out=$2
cli="$build_dir/src/cli/zelvane-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
for f in samples/2c42/*.txt; do args+=(--text "$f"); done
for fmt in nc31 vz; do
    for f in samples/$fmt/*.txt; do
        bin="$work/$(basename "${f%.txt}")"
        "$cli" convert --format "$fmt" --to-binary "$f" "$bin" >/dev/null
        args+=(--binary "$bin")
    done
done
"$cli" project create "$out" --force --type 2c42 "${args[@]}" >/dev/null
