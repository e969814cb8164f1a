# Runs a fuzzer for a bounded time. New inputs go to a working corpus in the
# build tree; the committed seeds are only read. Fails on any finding.
#
#   -DFUZZER=<executable> -DSEEDS=<folder> -DWORK=<folder>
#   [-DNAME=<what it fuzzes>] [-DMAX_LEN=<bytes>] [-DSECONDS=<run time>]
if(NOT NAME)
    set(NAME "state")
endif()
if(NOT MAX_LEN)
    set(MAX_LEN 8192)
endif()
if(NOT SECONDS)
    set(SECONDS 45)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")

execute_process(
    COMMAND "${FUZZER}"
            -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=${MAX_LEN}
            -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/"
            "${WORK}/corpus" "${SEEDS}"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${NAME} fuzzer found a problem (exit ${result}); the input is in ${WORK}/artifacts")
endif()
