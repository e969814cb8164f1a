#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows with MinGW-w64, the libraries that Debian's
# JUCE leaves out of its modules (zlib, libpng, libjpeg-turbo, libogg,
# libvorbis, FLAC) and GoogleTest, from Debian's source packages, into
# <build folder>/prefix. Static libraries only.
#
#   scripts/build-windows-libraries.sh <build folder>
#
# The sources come through apt-get with an apt configuration of its own in the
# build folder (deb-src entries made from the system's Debian entries, lists
# and downloads kept there): /etc is only read. A library that is already
# installed in the prefix is not built again.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$build/prefix"
sources="$build/sources"
aptdir="$build/apt"
jobs="$(nproc)"

mkdir -p "$prefix" "$sources" "$build/library-builds"

#------------------------------------------------------------------------------
# A private apt for source packages.
setup_apt()
{
    mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"

    local system_sources=()
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && grep -q '^Types:.*\bdeb\b' "$f" && grep -qi 'debian' "$f" && system_sources+=("$f")
    done

    if [ "${#system_sources[@]}" -gt 0 ]; then
        for f in "${system_sources[@]}"; do
            sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$aptdir/sources.list.d/$(basename "$f")"
        done
    elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list > "$aptdir/sources.list.d/system.list"
    else
        echo "no Debian apt sources found in /etc/apt" >&2
        exit 1
    fi

    cat > "$aptdir/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$aptdir/sources.list.d";
Dir::State::Lists "$aptdir/lists";
Dir::Cache "$aptdir/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
EOF
    export APT_CONFIG="$aptdir/apt.conf"

    if ! ls "$aptdir/lists/"*Sources* > /dev/null 2>&1; then
        apt-get -q update
    fi
}

# Unpacks Debian's source package into sources/<package>/ and prints the folder
# of its tree. The newest listed version first; when the archive no longer
# serves it, the next older one.
fetch_source()
{
    local package="$1" dir="$sources/$1"

    if [ -f "$dir/.tree" ]; then
        cat "$dir/.tree"
        return
    fi

    local versions
    versions="$(apt-cache showsrc "$package" \
                | awk -v p="$package" '/^Package: /{name=$2} /^Version: /{if (name==p) print $2}' \
                | sort -u -r -V)"

    for version in $versions; do
        rm -rf "$dir"
        mkdir -p "$dir"
        if (cd "$dir" && apt-get -q source "$package=$version" > apt-source.log 2>&1); then
            local tree
            tree="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
            echo "$tree" > "$dir/.tree"
            echo "source: $package $version" >&2
            echo "$tree"
            return
        fi
        echo "source: $package $version not served, trying an older one" >&2
    done

    echo "no version of the source package $package could be fetched" >&2
    exit 1
}

# Configures, builds and installs one CMake project into the prefix.
cmake_install()
{
    local name="$1" tree="$2"
    shift 2
    local tree_build="$build/library-builds/$name"

    cmake -S "$tree" -B "$tree_build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGWToolchain.cmake" \
        -DKESTRO_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
        "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@" > "$tree_build.log" 2>&1 || { cat "$tree_build.log"; exit 1; }
    cmake --build "$tree_build" -j"$jobs" > "$tree_build.log" 2>&1 || { cat "$tree_build.log"; exit 1; }
    cmake --install "$tree_build" > /dev/null
}

# Runs the recipe for a library unless it is installed already.
library()
{
    local name="$1"
    if [ -f "$prefix/.built-$name" ]; then
        return
    fi
    "build_$name"
    touch "$prefix/.built-$name"
}

#------------------------------------------------------------------------------
# The recipes.

build_zlib()
{
    # Only the static library: Debian's source leaves out the resource file of
    # the DLL. Installed as libz.a with the headers and zlib.pc of the build.
    local tree tree_build="$build/library-builds/zlib"
    tree="$(fetch_source zlib)"
    cmake -S "$tree" -B "$tree_build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGWToolchain.cmake" \
        -DKESTRO_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" > "$tree_build.log" 2>&1 \
        || { cat "$tree_build.log"; exit 1; }
    cmake --build "$tree_build" -j"$jobs" --target zlibstatic > "$tree_build.log" 2>&1 || { cat "$tree_build.log"; exit 1; }
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
    cp "$tree_build/libzlibstatic.a" "$prefix/lib/libz.a"
    cp "$tree/zlib.h" "$tree_build/zconf.h" "$prefix/include/"
    cp "$tree_build/zlib.pc" "$prefix/lib/pkgconfig/"
}

build_libpng()
{
    cmake_install libpng "$(fetch_source libpng1.6)" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -Dld-version-script=OFF -DZLIB_ROOT="$prefix"
}

build_libjpeg()
{
    # No SIMD code (it would need nasm) and no TurboJPEG API.
    local tree
    tree="$(fetch_source libjpeg-turbo)"
    cmake_install libjpeg "$tree" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

    # The framework reads JPEG files with the library's internal definitions on
    # (jpeglib.h then includes jpegint.h), inside a namespace of its own, where it
    # expects the library's `boolean`. The Windows jconfig.h declares it only
    # when the system headers have not declared one already; declare it always,
    # as the same unsigned char.
    cp "$tree/jpegint.h" "$prefix/include/"
    perl -0pi -e 's/#ifndef __RPCNDR_H__[^\n]*\ntypedef unsigned char boolean;\n#endif\n/typedef unsigned char boolean;\n/' \
        "$prefix/include/jconfig.h"
    if grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h"; then
        echo "jconfig.h: the conditional boolean typedef is still there" >&2
        exit 1
    fi
}

build_ogg()
{
    cmake_install ogg "$(fetch_source libogg)" -DINSTALL_DOCS=OFF
}

build_vorbis()
{
    cmake_install vorbis "$(fetch_source libvorbis)"
}

build_flac()
{
    # Without Ogg FLAC (the framework reads native FLAC only) and without the
    # stack protector, which would need MinGW's libssp. Users of the static
    # library must not see its functions as DLL imports: FLAC__NO_DLL goes into
    # flac.pc.
    cmake_install flac "$(fetch_source flac)" \
        -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF \
        -DWITH_FORTIFY_SOURCE=OFF
    sed -i -e 's/^Cflags: \(.*\)$/Cflags: \1 -DFLAC__NO_DLL/' "$prefix/lib/pkgconfig/flac.pc"
    grep -q 'FLAC__NO_DLL' "$prefix/lib/pkgconfig/flac.pc"
}

build_googletest()
{
    cmake_install googletest "$(fetch_source googletest)" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

#------------------------------------------------------------------------------
setup_apt

# All sources first, one apt-get at a time.
for package in zlib libpng1.6 libjpeg-turbo libogg libvorbis flac googletest; do
    fetch_source "$package" > /dev/null
done

# Then the builds, those that do not depend on each other side by side: most of
# their time goes into configuring, one check after another.
pids=()
(library zlib && library libpng) & pids+=($!)
(library ogg && library vorbis) & pids+=($!)
library libjpeg & pids+=($!)
library flac & pids+=($!)
library googletest & pids+=($!)

failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
exit $failed
