# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix-threads
# compilers), for scripts/build-windows.sh: the codec libraries and GoogleTest
# first, then the plug-in modules and their tests.
#
#   -DCMAKE_TOOLCHAIN_FILE=cmake/MinGWToolchain.cmake -DKESTRO_WINDOWS_PREFIX=<folder>
#
# KESTRO_WINDOWS_PREFIX is where the cross-built libraries are installed; it is
# searched after the MinGW sysroot, and pkg-config looks there only. Everything
# is linked statically, the compiler's run-time libraries included, so that a
# module needs nothing but the DLLs of Windows itself.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KESTRO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${KESTRO_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${KESTRO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${KESTRO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRO_WINDOWS_PREFIX)

if(NOT KESTRO_WINDOWS_PREFIX)
    message(FATAL_ERROR "Set KESTRO_WINDOWS_PREFIX to the folder of the cross-built libraries")
endif()

# Headers, libraries and packages of the target come from the sysroot and the
# prefix only; build tools from the build machine.
set(CMAKE_FIND_ROOT_PATH "/usr/${KESTRO_MINGW_TRIPLE}" "${KESTRO_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(PREPEND CMAKE_PREFIX_PATH "${KESTRO_WINDOWS_PREFIX}")

# pkg-config reads the prefix's .pc files alone, and in their static form, so
# that private dependencies (ogg under vorbis, zlib under libpng) follow in
# the right order.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTRO_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# The framework's CMake package is Debian's; its helper tool (juceaide) runs on
# the build machine.
if(NOT JUCE_DIR)
    file(GLOB _juceDirs "/usr/lib/*/cmake/JUCE-7.*" "/usr/lib/cmake/JUCE-7.*")
    if(_juceDirs)
        list(GET _juceDirs 0 _juceDir)
        set(JUCE_DIR "${_juceDir}" CACHE PATH "Debian's JUCE CMake package")
    endif()
endif()

# No DLLs of the compiler's run-time next to the modules. The framework's
# modules name some libraries bare (-lz): those come from the prefix too.
set(_staticRuntime "-static -static-libgcc -static-libstdc++ -L${KESTRO_WINDOWS_PREFIX}/lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${_staticRuntime}")
# The modules are delivered stripped.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_staticRuntime} -s")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_staticRuntime} -s")

# Executables built for Windows run under Wine when ctest starts them.
find_program(KESTRO_WINE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTRO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTRO_WINE}")
endif()
