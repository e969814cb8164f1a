#!/usr/bin/env bash
# Writes assets/editor-window.png, the picture of the window in the README: the
# VST3 module loaded by the test host with three generated sample files, its
# window opened on a virtual display and read back from the screen.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/debian-packages.sh test
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release
cmake --build build-tests -j"$(nproc)" --target KestroHost Kestrophonic_VST3
xvfb-run -a build-tests/tests/host/KestroHost_artefacts/Release/KestroHost screenshot VST3 \
    "build-tests/Kestrophonic_artefacts/Release/VST3/Vornack Kestrophonic.vst3" assets/editor-window.png
