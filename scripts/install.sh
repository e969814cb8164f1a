#!/usr/bin/env bash
# Builds both plug-in modules in Release and installs them where Linux hosts
# look: the VST3 bundle into ~/.vst3, the VST 2.4 module into ~/.vst.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/debian-packages.sh build
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKESTROPHONIC_TESTS=OFF
cmake --build build-release -j"$(nproc)"
cmake --install build-release
