# Fails when the Windows module MODULE imports a DLL that Windows itself does
# not provide, such as a run-time DLL of the compiler or a codec library: the
# module must load on a machine that has nothing else installed. OBJDUMP reads
# the import table.
set(_systemDlls
    advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwmapi.dll
    dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
    opengl32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll uuid.dll
    version.dll winmm.dll wininet.dll ws2_32.dll wsock32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${MODULE}: ${err}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" _entries "${out}")
if(NOT _entries)
    message(FATAL_ERROR "no imported DLL found in ${MODULE}: not a Windows module?")
endif()

set(_foreign "")
foreach(_entry ${_entries})
    string(REGEX REPLACE "DLL Name: *" "" _dll "${_entry}")
    string(STRIP "${_dll}" _dll)
    string(TOLOWER "${_dll}" _dll)
    list(FIND _systemDlls "${_dll}" _at)
    if(_at EQUAL -1)
        list(APPEND _foreign "${_dll}")
    endif()
endforeach()

if(_foreign)
    message(FATAL_ERROR "${MODULE} imports DLLs that are not part of Windows: ${_foreign}")
endif()
message(STATUS "${MODULE} imports only Windows DLLs")
