#!/usr/bin/env bash
# Builds the modules and every test, then runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/debian-packages.sh test
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release
cmake --build build-tests -j"$(nproc)"
# Some tests open windows; give them a display of their own.
xvfb-run -a ctest --test-dir build-tests --output-on-failure -j"$(nproc)"

# The audio thread against the message thread once more, under ThreadSanitizer.
cmake -S . -B build-tsan -DKESTROPHONIC_SANITIZE=thread -DKESTROPHONIC_FUZZ=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
cmake --build build-tsan -j"$(nproc)" --target KestrophonicStressTests
ctest --test-dir build-tsan -L stress --output-on-failure

# Windows stage: the same sources as 64-bit Windows modules, built with
# MinGW-w64 and tested under Wine (its own build tree, build-windows).
scripts/build-windows.sh
