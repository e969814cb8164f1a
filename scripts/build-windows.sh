#!/usr/bin/env bash
# Builds the plug-in as 64-bit Windows modules with Debian's MinGW-w64, from the
# same sources as the Linux modules, and runs their tests under Wine on a
# virtual display of its own.
#
#   scripts/build-windows.sh [--no-tests]
#
# Everything it makes stays in build-windows/:
#   prefix/        the codec libraries and GoogleTest, cross-built from Debian's
#                  source packages (scripts/build-windows-libraries.sh)
#   kestrophonic/  the modules, stripped:
#                    Kestrophonic_artefacts/RelWithDebInfo/VST3/Vornack Kestrophonic.vst3
#                    Kestrophonic_artefacts/RelWithDebInfo/VST/Vornack Kestrophonic.dll
#                  and the tests
#   wine/          Wine's prefix (its C: drive and registry) for the test run
#
# A second run reuses what the first one built.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-windows"
jobs="$(nproc)"
run_tests=1
[ "${1:-}" = "--no-tests" ] && run_tests=0

# Each stage reports its wall time and the CPU time of the processes it ran,
# which `times` gives for the shell that waited for them (not a subshell).
times_file="$(mktemp)"
stage_start=$SECONDS
stage_cpu=0
stage()
{
    local now=$SECONDS cpu
    times > "$times_file"
    cpu="$(awk 'END { for (i = 1; i <= 2; ++i) { split ($i, p, "m"); sub ("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%d", t }' "$times_file")"
    if [ -n "${stage_name:-}" ]; then
        echo "== windows: $stage_name took $((now - stage_start)) s, CPU $((cpu - stage_cpu)) s"
    fi
    stage_name="$1"
    stage_start=$now
    stage_cpu=$cpu
    if [ -n "$stage_name" ]; then
        echo "== windows: $stage_name"
    fi
}

stage "Debian packages"
scripts/debian-packages.sh windows

stage "codec libraries and GoogleTest"
scripts/build-windows-libraries.sh "$build"

# Optimised at -O2 without debug information: the framework adds -O3 to
# Release builds, which takes longer to build for no gain that matters here.
stage "modules"
cmake -S . -B "$build/kestrophonic" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGWToolchain.cmake" \
    -DKESTRO_WINDOWS_PREFIX="$build/prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    -DKESTROPHONIC_TESTS=$([ $run_tests = 1 ] && echo ON || echo OFF) > "$build/configure.log" \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build/kestrophonic" -j"$jobs" --target Kestrophonic_VST3 Kestrophonic_VST

if [ $run_tests = 0 ]; then
    stage ""
    exit 0
fi

stage "tests"
cmake --build "$build/kestrophonic" -j"$jobs"

stage "tests under Wine"
# One virtual display for the whole run, set before the first Wine command:
# Wine binds its display driver when it starts.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$display_file" > "$build/xvfb.log" 2>&1 &
xvfb_pid=$!
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: nothing here needs .NET or a web view.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup()
{
    wineserver -k 2> /dev/null || true
    kill "$xvfb_pid" 2> /dev/null || true
    rm -f "$display_file" "$times_file"
}
trap cleanup EXIT

for _ in $(seq 50); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start:"; cat "$build/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"

# One Wine server for all that follows, kept running between the tests.
mkdir -p "$WINEPREFIX"
wineserver -p

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init > "$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }
fi
# A crash ends the test that caused it rather than waiting on a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f > /dev/null
# The display has no window manager: Wine, left to wait for one, spends two
# seconds on each window it hides (the editor tests open and close dozens).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f > /dev/null

ctest --test-dir "$build/kestrophonic" --output-on-failure -j"$jobs" --timeout 120
stage ""
