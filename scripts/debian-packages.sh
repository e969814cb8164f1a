#!/usr/bin/env bash
# Installs the Debian packages the build needs ("build") or the build and the
# tests need ("test"), or those of the Windows build and its run under Wine
# ("windows", scripts/build-windows.sh). Skips apt-get when everything is
# already there.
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

# MinGW-w64 with posix threads, apt-get source (dpkg-dev) for the codec
# libraries' sources, Wine with the GStreamer plug-ins behind its Windows Media
# runtime (MP3 in -good, ASF and WMA in -ugly and -libav), Wine's own fonts for
# the window's text, and a virtual display.
windows_packages=(
    cmake ninja-build pkg-config dpkg-dev
    juce-modules-source juce-tools fst-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 fonts-wine
    gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
    xvfb xauth
)

case "${1:-build}" in
    build)   packages=("${build_packages[@]}") ;;
    test)    packages=("${build_packages[@]}" "${test_packages[@]}") ;;
    windows) packages=("${windows_packages[@]}") ;;
    *)       echo "usage: $0 [build|test|windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=900 update
    $sudo apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
