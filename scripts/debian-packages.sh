#!/usr/bin/env bash
# Installs the Debian packages the build needs ("build") or the build and the
# tests need ("test"). Skips apt-get when everything is already there.
set -euo pipefail

build_packages=(
    cmake g++ make pkg-config
    juce-modules-source juce-tools fst-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
    libxrandr-dev libxinerama-dev libxcursor-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    fonts-dejavu-core
)
test_packages=(
    libgtest-dev libbenchmark-dev xvfb xauth
    clang libclang-rt-14-dev
)

packages=("${build_packages[@]}")
if [ "${1:-build}" = "test" ]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
