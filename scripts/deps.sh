#!/usr/bin/env bash
# Installs, from Debian 12's packages, whatever the build, the tests and the program need and the
# machine does not have yet. Runs as root (apt-get).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libqt6network6
    zlib1g-dev libgtest-dev libbenchmark-dev libsimpleini-dev
    xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-core
    clang
    desktop-file-utils appstream shared-mime-info dpkg-dev file groff-base
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
