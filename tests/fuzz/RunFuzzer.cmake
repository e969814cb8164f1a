# Runs the state fuzzer for a bounded time. New inputs go to a working corpus
# in the build tree; the committed seeds are only read. Fails on any finding.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")

execute_process(
    COMMAND "${FUZZER}"
            -max_total_time=45 -timeout=10 -rss_limit_mb=2048 -max_len=8192
            -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/"
            "${WORK}/corpus" "${SEEDS}"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "the state fuzzer found a problem (exit ${result}); the input is in ${WORK}/artifacts")
endif()
