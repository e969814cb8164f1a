# Gives a module target its version record: company, description, product name
# and the version text "<major>.<build number>". On Windows that is a version
# resource; elsewhere an exported block of the same texts (see platform/).
function(kestrophonic_add_version_info target buildNumber)
    set(KESTRO_COMPANY "Vornack")
    set(KESTRO_PRODUCT "Vornack Kestrophonic")
    set(KESTRO_VERSION_MAJOR 25)
    set(KESTRO_BUILD_NUMBER ${buildNumber})
    set(KESTRO_VERSION_TEXT "${KESTRO_VERSION_MAJOR}.${buildNumber}")

    if(WIN32)
        set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
        configure_file("${PROJECT_SOURCE_DIR}/platform/windows/ModuleVersionInfo.rc.in" "${_out}" @ONLY)
    else()
        set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp")
        configure_file("${PROJECT_SOURCE_DIR}/platform/linux/ModuleVersionInfo.cpp.in" "${_out}" @ONLY)
    endif()

    target_sources(${target} PRIVATE "${_out}")
endfunction()
