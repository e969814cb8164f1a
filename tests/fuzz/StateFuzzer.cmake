# Builds the state fuzzer (tests/fuzz) in a build tree of its own with clang,
# libFuzzer and AddressSanitizer, and runs it as the ctest test state_fuzz for a
# bounded time on the seed corpus in tests/fuzz/corpus.
option(KESTROPHONIC_FUZZ "Build the state fuzzer with clang and run it as a test" ON)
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
    BUILD_BYPRODUCTS "${_fuzzer}")

add_test(NAME state_fuzz
         COMMAND ${CMAKE_COMMAND}
                 -DFUZZER=${_fuzzer}
                 -DSEEDS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus
                 -DWORK=${_fuzzBinaryDir}/run
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/RunFuzzer.cmake)
set_tests_properties(state_fuzz PROPERTIES TIMEOUT 120 LABELS fuzz)
