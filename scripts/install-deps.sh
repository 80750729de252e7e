#!/usr/bin/env bash
# Installs the Debian packages the project needs, and those named as arguments, skipping those
# already there.
set -euo pipefail

packages=(
    cmake g++ make
    libglfw3-dev libglew-dev libglm-dev libstb-dev libx11-dev libxtst-dev
    libpugixml-dev zlib1g-dev libzstd-dev nlohmann-json3-dev python3
    libfreetype-dev libharfbuzz-dev libfribidi-dev libicu-dev libharfbuzz-bin
    fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
    libgtest-dev libgmock-dev libbenchmark-dev
    libegl-dev libegl-mesa0 xvfb xauth libgl1-mesa-dri
    clang clang-format clang-tidy-15
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
