#!/usr/bin/env bash
# Builds the modules and every test, then runs them all, stage by stage:
#
#   build                   the modules, unit tests, test host and fuzzers (build-tests)
#   unit and module tests   ctest in build-tests, the fuzzers aside
#   fuzzers                 the state and sample-loader fuzzers' bounded runs, side by side
#   sanitizer tree          the test host and both modules under AddressSanitizer, our own
#                           sources under UndefinedBehaviorSanitizer too (build-asan), and
#                           the host scenarios there
#   ThreadSanitizer stress  the concurrency stress test under ThreadSanitizer (build-tsan)
#   Windows                 the Windows modules built with MinGW-w64 and their tests
#                           under Wine (build-windows, scripts/build-windows.sh)
#
# A failing stage does not stop the others. Each stage's wall and CPU time is
# printed as it ends; the script fails at the end, naming every stage that failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/debian-packages.sh test || exit 1

jobs="$(nproc)"
failed=()
summary=()

# Seconds of CPU that this shell's finished children have used so far.
childCpuSeconds()
{
    awk -v tick="$(getconf CLK_TCK)" '{ print ($16 + $17) / tick }' "/proc/$$/stat"
}

# stage NAME COMMAND...: runs the command in a subshell that stops at its first
# failing step, and records the outcome and the time it took.
stage()
{
    local name="$1"
    shift
    echo
    echo "=== ${name}"
    local wallStart="${EPOCHREALTIME}" cpuStart
    cpuStart="$(childCpuSeconds)"

    ( set -e; "$@" )
    local status=$?

    local wall cpu line
    wall="$(awk -v a="${wallStart}" -v b="${EPOCHREALTIME}" 'BEGIN { printf "%.0f", b - a }')"
    cpu="$(awk -v a="${cpuStart}" -v b="$(childCpuSeconds)" 'BEGIN { printf "%.0f", b - a }')"
    line="$(printf '%-24s %-6s wall %4d s, CPU %5d s' "${name}" \
            "$([ "${status}" -eq 0 ] && echo passed || echo FAILED)" "${wall}" "${cpu}")"
    echo "=== ${line}"
    summary+=("${line}")
    [ "${status}" -eq 0 ] || failed+=("${name}")
}

# Every tree is built as shipped, whatever an earlier experiment left in its cache.
shipped=(-DKESTROPHONIC_FST_SPEAKER_PATCH=ON -DKESTROPHONIC_VST3_SPLIT_LONG_BLOCKS=ON)

buildTests()
{
    cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DKESTROPHONIC_FUZZ=ON "${shipped[@]}"
    cmake --build build-tests -j"${jobs}"
}

# Some tests open windows; give them a display of their own.
unitAndModuleTests()
{
    xvfb-run -a ctest --test-dir build-tests --output-on-failure --no-tests=error -j"${jobs}" -LE fuzz
}

fuzzers()
{
    ctest --test-dir build-tests --output-on-failure --no-tests=error -j"${jobs}" -L fuzz
}

# Sanitizer trees: -O1, and only the targets their tests need.
sanitizerFlags=("${shipped[@]}" -DKESTROPHONIC_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
                "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
                "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG")

# The test host and both modules under AddressSanitizer (leaks included), and
# our own sources under UndefinedBehaviorSanitizer as well, with line tables;
# any finding is fatal. Every host scenario runs in both formats.
sanitizerTree()
{
    cmake -S . -B build-asan -DKESTROPHONIC_SANITIZE=address -DKESTROPHONIC_SANITIZE_OWN_CODE=undefined \
        "${sanitizerFlags[@]}"
    cmake --build build-asan -j"${jobs}" --target KestroHost Kestrophonic_VST3 Kestrophonic_VST
    UBSAN_OPTIONS=print_stacktrace=1 xvfb-run -a ctest --test-dir build-asan --output-on-failure --no-tests=error \
        -j"${jobs}" -L host
}

# The audio thread against the message thread once more, under ThreadSanitizer.
threadSanitizerStress()
{
    cmake -S . -B build-tsan -DKESTROPHONIC_SANITIZE=thread "${sanitizerFlags[@]}"
    cmake --build build-tsan -j"${jobs}" --target KestrophonicStressTests
    ctest --test-dir build-tsan --output-on-failure --no-tests=error -L stress
}

stage "build" buildTests
stage "unit and module tests" unitAndModuleTests
stage "fuzzers" fuzzers
stage "sanitizer tree" sanitizerTree
stage "ThreadSanitizer stress" threadSanitizerStress
stage "Windows" scripts/build-windows.sh

echo
echo "=== stages"
printf '%s\n' "${summary[@]}"

if [ "${#failed[@]}" -gt 0 ]; then
    echo "FAILED stages: $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
fi
echo "stages: $(( ${#summary[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
