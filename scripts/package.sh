#!/usr/bin/env bash
# Builds the Debian package of Zelvane (build-pkg/zelvane_VERSION_ARCH.deb): installs what is
# missing, builds with the install prefix /usr, and lets CPack work out the dependencies from
# the binaries. Install it with: apt-get install ./build-pkg/zelvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build_dir=${ZLV_PACKAGE_DIR:-build-pkg}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DZLV_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
(cd "$build_dir" && cpack -G DEB)
ls "$build_dir"/*.deb
