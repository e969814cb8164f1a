# Fails when MODULE's dynamic section needs a library whose name matches the
# regular expression REFUSED, or when it names no needed library at all (so a
# module that could not be read never passes).
execute_process(COMMAND readelf -d "${MODULE}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf -d failed on ${MODULE}: ${err}")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${out}")
set(needed "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" library "${entry}")
    list(APPEND needed "${library}")
endforeach()

if(NOT needed)
    message(FATAL_ERROR "readelf -d lists no needed library in ${MODULE}:\n${out}${err}")
endif()

set(refused "")
foreach(library IN LISTS needed)
    if(library MATCHES "${REFUSED}")
        list(APPEND refused "${library}")
    endif()
endforeach()

if(refused)
    message(FATAL_ERROR "${MODULE} needs ${refused}")
endif()

list(LENGTH needed count)
message(STATUS "${MODULE} needs ${count} libraries, none matching ${REFUSED}: ${needed}")
