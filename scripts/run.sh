#!/usr/bin/env bash
# Installs what is missing, builds everything and runs Zelvane's main job on the sample programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
cli=build/src/cli/zelvane-cli
project=${1:-build/sample.zvp}
shopt -s nullglob
texts=()
for f in samples/*.txt; do texts+=(--text "$f"); done
"$cli" project create "$project" --type 2c42 "${texts[@]}"
"$cli" project show "$project"
