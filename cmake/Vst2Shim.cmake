# VST 2.4 headers for JUCE's VST client and its VST hosting, taken from Debian's
# fst-dev package.
#
# JUCE includes <pluginterfaces/vst2.x/aeffect.h> and <.../aeffectx.h>. fst ships
# compatible headers under pluginterfaces/fst/. We copy them into the build tree,
# add the two vst2.x forwarding headers, and patch two declarations:
#
# fst declares the speaker-arrangement struct with an open `speakers[]` array,
# while JUCE sizes that struct assuming it already holds eight entries (it only
# allocates extra room beyond eight). With the open array JUCE's speaker queries
# write past the end of the heap block. The patched struct holds eight entries.
#
# fst's pin-properties struct ends with the eight-byte short label, while the
# VST 2.4 struct that hosts allocate has 48 reserved bytes after it. The
# framework's VST client writes the short label with its terminating zero, nine
# bytes, so with fst's struct a host built on these headers (our test host) has
# its stack written one byte past the struct. The patched struct has the
# reserved bytes.

set(FST_INCLUDE_DIR "/usr/include" CACHE PATH "Folder holding pluginterfaces/fst/")
set(_fstSource "${FST_INCLUDE_DIR}/pluginterfaces/fst")
set(VST2_SHIM_DIR "${CMAKE_BINARY_DIR}/vst2shim")

foreach(_header fst.h aeffect.h aeffectx.h)
    if(NOT EXISTS "${_fstSource}/${_header}")
        message(FATAL_ERROR "fst header ${_fstSource}/${_header} not found: install fst-dev")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_fstSource}/${_header}")
endforeach()

# Turned off only to show that the sanitizer tree still catches the overflow.
option(KESTROPHONIC_FST_SPEAKER_PATCH "Give fst's open speaker array the eight entries the framework expects" ON)

file(READ "${_fstSource}/fst.h" _fst)
set(_openArray "t_fstSpeakerProperties speakers[];")
string(FIND "${_fst}" "${_openArray}" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "fst.h no longer declares '${_openArray}': the speaker-array patch does not apply")
endif()
if(KESTROPHONIC_FST_SPEAKER_PATCH)
    string(REPLACE "${_openArray}" "t_fstSpeakerProperties speakers[8];" _fst "${_fst}")
else()
    message(WARNING "fst's speaker array left open: the VST 2.4 module and host write past it")
endif()

set(_pinEnd "char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);")
string(FIND "${_fst}" "${_pinEnd}" _at)
if(_at EQUAL -1)
    message(FATAL_ERROR "fst.h no longer ends its pin properties with '${_pinEnd}': the patch does not apply")
endif()
string(REPLACE "${_pinEnd}" "char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);" _fst "${_fst}")

# Written only when their text changes, so that configuring again rebuilds
# nothing that includes them.
function(_vst2_shim_write path text)
    file(WRITE "${path}.new" "${text}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endfunction()

_vst2_shim_write("${VST2_SHIM_DIR}/pluginterfaces/fst/fst.h" "${_fst}")
file(COPY "${_fstSource}/aeffect.h" "${_fstSource}/aeffectx.h"
     DESTINATION "${VST2_SHIM_DIR}/pluginterfaces/fst")
_vst2_shim_write("${VST2_SHIM_DIR}/pluginterfaces/vst2.x/aeffect.h"
                 "#pragma once\n#include \"../fst/aeffect.h\"\n")
_vst2_shim_write("${VST2_SHIM_DIR}/pluginterfaces/vst2.x/aeffectx.h"
                 "#pragma once\n#include \"../fst/aeffectx.h\"\n")
