# Builds the fuzzers (tests/fuzz) in a build tree of their own with clang,
# libFuzzer and the sanitizers, and runs them as the ctest tests state_fuzz (the
# state reader, seeds in tests/fuzz/corpus) and sample_fuzz (the sample loader,
# seeds in tests/fuzz/sample-corpus), each for a bounded time.
option(KESTROPHONIC_FUZZ "Build the fuzzers with clang and run them as tests" ON)
if(NOT KESTROPHONIC_FUZZ)
    return()
endif()

find_program(KESTRO_FUZZ_CC NAMES clang-14 clang)
find_program(KESTRO_FUZZ_CXX NAMES clang++-14 clang++)

set(_fuzzerRuntime "")
if(KESTRO_FUZZ_CXX)
    execute_process(COMMAND "${KESTRO_FUZZ_CXX}" -print-file-name=libclang_rt.fuzzer-x86_64.a
                    OUTPUT_VARIABLE _fuzzerRuntime OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT IS_ABSOLUTE "${_fuzzerRuntime}" OR NOT EXISTS "${_fuzzerRuntime}")
        execute_process(COMMAND "${KESTRO_FUZZ_CXX}" --print-runtime-dir
                        OUTPUT_VARIABLE _runtimeDir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        file(GLOB _fuzzerRuntime "${_runtimeDir}/libclang_rt.fuzzer*.a" "${_runtimeDir}/../linux/libclang_rt.fuzzer-x86_64.a")
    endif()
endif()

if(NOT KESTRO_FUZZ_CC OR NOT KESTRO_FUZZ_CXX OR NOT _fuzzerRuntime)
    message(WARNING "clang with libFuzzer not found (install clang and libclang-rt-dev): the state fuzzer is not built")
    return()
endif()

include(ExternalProject)

set(_fuzzBinaryDir "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
set(_fuzzer "${_fuzzBinaryDir}/StateFuzzer_artefacts/RelWithDebInfo/StateFuzzer")
set(_sampleFuzzer "${_fuzzBinaryDir}/SampleLoaderFuzzer_artefacts/RelWithDebInfo/SampleLoaderFuzzer")

ExternalProject_Add(StateFuzzerBuild
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/fuzz"
    BINARY_DIR "${_fuzzBinaryDir}"
    CMAKE_ARGS
        -DCMAKE_C_COMPILER=${KESTRO_FUZZ_CC}
        -DCMAKE_CXX_COMPILER=${KESTRO_FUZZ_CXX}
        # -O1, as sanitizer builds usually are; it also keeps this extra build short.
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
        -DKESTROPHONIC_BUILD_NUMBER_VST3=${KESTROPHONIC_BUILD_NUMBER_VST3}
        -DKESTROPHONIC_BUILD_NUMBER_VST=${KESTROPHONIC_BUILD_NUMBER_VST}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${_fuzzer}" "${_sampleFuzzer}")

add_test(NAME state_fuzz
         COMMAND ${CMAKE_COMMAND}
                 -DFUZZER=${_fuzzer}
                 -DSEEDS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus
                 -DWORK=${_fuzzBinaryDir}/run
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/RunFuzzer.cmake)
set_tests_properties(state_fuzz PROPERTIES TIMEOUT 120 LABELS fuzz)

# The sample loader under every claimed suffix, seeded with tiny files of each
# format (tests/fuzz/sample-corpus; the fuzzer writes them anew when run with
# KESTRO_WRITE_SAMPLE_SEEDS=<folder>).
add_test(NAME sample_fuzz
         COMMAND ${CMAKE_COMMAND}
                 -DFUZZER=${_sampleFuzzer}
                 -DSEEDS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/sample-corpus
                 -DWORK=${_fuzzBinaryDir}/sample-run
                 -DNAME=sample-loader
                 -DMAX_LEN=16384
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/RunFuzzer.cmake)
set_tests_properties(sample_fuzz PROPERTIES TIMEOUT 120 LABELS fuzz)
