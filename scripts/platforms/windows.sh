#!/usr/bin/env bash
# The Windows build's own steps, for scripts/platform.sh; sourced, not run:
# Wine's Windows installation, and freeglut and GoogleTest built for Windows
# with MinGW-w64 from Debian's own source packages (the machine's mirror
# must serve them), kept in build-windows/.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    source "$(dirname "$0")/../lib.sh"
    only_sourced "$@"
fi

out=$PWD/build-windows
deps=$out/deps

# Ends the Wine server that serves the tests' programs, if it still runs.
end_wineserver() { wineserver --kill 2>/dev/null || true; }

# Wine keeps its own Windows installation in the build folder (or in
# wine_prefix, where the caller names one), and says nothing of its own
# unless asked. It runs with address randomisation off (setarch -R, the
# platform's launcher): with it on, about one start of Wine in a hundred
# fails before the program runs ("failed to map the shared user data"),
# whatever the program.
platform_prepare() {
    export WINEPREFIX=${wine_prefix:-$out/wine} WINEDEBUG=-all
    mkdir -p "$WINEPREFIX"
    # A new installation is made, and waited for to its end, before
    # anything else runs in it: made while the tests ran, it slowed the
    # start of each program by about 10 s.
    "${launcher[@]}" wineboot --init >/dev/null 2>&1
    wineserver --wait
    # One Wine server, with Wine's own background programs, serves every
    # program that the tests start, and ends with the script: a server of
    # their own for each would end after its program, and a program
    # starting as one ends is refused ("recvmsg: Connection reset by
    # peer"). The background programs start here, away from the tests'
    # output, which they would otherwise hold open, on a display of their
    # own: started on none, Wine's desktop left the programs started after
    # it unable to make a window ("Failed to create a window").
    wineserver --persistent
    at_exit end_wineserver
    wine_desktop_display
    DISPLAY=:$wine_desktop "${launcher[@]}" wineboot >/dev/null 2>&1
}

# Ends that X server, if it still runs.
end_wine_desktop() { kill "$1" 2>/dev/null || true; }

# A private X server for Wine's desktop, until the script ends: Xvfb says
# its display's number (in wine_desktop) once it is ready.
wine_desktop_display() {
    local said
    exec {said}< <(exec setpriv --pdeathsig KILL Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
    at_exit end_wine_desktop "$!"
    read -r -t 30 wine_desktop <&"$said" || { echo "Xvfb did not start within 30 s, for Wine's desktop" >&2; return 1; }
}

# apt with a private configuration whose deb-src entries mirror this
# machine's deb ones, so that Debian's source packages can be fetched
# without touching the machine's own apt setup.
private_apt() {
    local dir=$out/apt
    if [ ! -d "$dir/lists" ]; then
        mkdir -p "$dir/lists/partial" "$dir/sources.list.d"
        : >"$dir/sources.list"
        local file
        for file in $(apt_source_files); do
            sed -e 's/^Types: deb$/Types: deb-src/' -e 's/^deb /deb-src /' "$file" >"$dir/sources.list.d/$(basename "$file")"
        done
    fi
    apt-get -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/sources.list.d" \
        -o Dir::State::Lists="$dir/lists" "$@"
}

# Builds one of Debian's source packages for Windows into $deps, through
# ccache where it is installed, as scripts/build.sh compiles.
build_dependency() {
    local package=$1
    shift
    local src=$out/src launcher=()
    mapfile -t launcher < <(ccache_launcher)
    mkdir -p "$src"
    rm -rf "$src/$package"-*
    if ! (cd "$src" && private_apt source -qq "$package"); then
        echo "Cannot fetch Debian's source package $package: the Windows build needs a Debian mirror that" \
            "serves source packages (deb-src), through this machine's apt sources." >&2
        return 1
    fi
    local tree
    tree=$(find "$src" -maxdepth 1 -type d -name "$package-*" | sed -n 1p)
    [ -n "$tree" ] || { echo "apt-get source $package unpacked nothing into $src" >&2; return 1; }
    cross_build_dependency "$tree" "$src/$package-build" "$PWD/cmake/mingw-w64.cmake" "$deps" "${launcher[@]}" "$@"
}

# freeglut for Windows, linked in statically: all that the program needs.
freeglut_for_windows() {
    build_dependency freeglut -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
        -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
}

platform_dependencies() {
    if [ -f "$deps/lib/libglut.a" ] && [ -f "$deps/lib/libgtest.a" ]; then
        echo "freeglut and GoogleTest for Windows: already built in $deps"
        return 0
    fi
    echo "freeglut and GoogleTest for Windows, from Debian's source packages (log shown only on failure)"
    ticking quietly private_apt update
    ticking quietly freeglut_for_windows
    # gtest alone: only a test of this machine's own build matches with gmock.
    ticking quietly build_dependency googletest -DBUILD_GMOCK=OFF
}

# platform_package FOLDER: the Windows zip of a build folder, what its
# install puts in place (the program, the README with its pages, the
# licence) under one top folder, in FOLDER/fractal-VERSION-win64.zip, its
# files dated at SOURCE_DATE_EPOCH or else at the last commit; says its
# path.
platform_package() {
    local folder=$1 name stage
    name=fractal-$(project_version "$folder")-win64
    stage=$(mktemp -d)
    cmake --install "$folder" --prefix "$stage/$name" >/dev/null
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)} zip_archive "$folder/$name.zip" "$stage" "$name"
    rm -rf "$stage"
    echo "$folder/$name.zip"
}

# The DLLs that a Windows program needs, a line each, as its imports name them.
windows_dlls() { LC_ALL=C x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'; }

# What the program needs of Windows: its DLLs.
platform_describe() { echo "fractal.exe needs: $(windows_dlls "$1" | tr '\n' ' ')"; }
