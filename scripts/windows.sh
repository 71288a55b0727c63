#!/usr/bin/env bash
# Builds Fractal for 64-bit Windows on this Debian machine and proves it
# under Wine; exits non-zero if any step fails:
#   1. freeglut and GoogleTest for Windows, built once from Debian's own
#      source packages with MinGW-w64 (kept in build-windows/deps; the
#      mirror must serve source packages);
#   2. build-windows/fractal.exe, a GUI program that needs only Windows' own
#      DLLs, and the geometry's unit tests, run under Wine through CTest;
#   3. the end-to-end window and key tests of the Linux build, driving
#      `wine build-windows/fractal.exe` in a private X server;
#   4. build-windows/fractal-<version>-win64.zip: the program, the README,
#      its pages and the licence.
#
#   scripts/windows.sh        as root or with sudo, on Debian 12 or 13
#
# docs/windows.md says what is proven, and how.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

bash scripts/install-deps.sh windows
out=$PWD/build-windows
deps=$out/deps
mkdir -p "$out"

# Wine keeps its own Windows installation in the build folder, and says
# nothing of its own unless asked. It runs with address randomisation off
# (setarch -R), here and in the tests (cmake/mingw-w64.cmake): with it on,
# about one start of Wine in a hundred fails before the program runs
# ("failed to map the shared user data"), whatever the program.
export WINEPREFIX=$out/wine WINEDEBUG=-all
wine=(setarch "$(uname -m)" -R wine)
mkdir -p "$WINEPREFIX"
# A new installation is made, and waited for to its end, before anything
# else runs in it: made while the tests ran, it slowed the start of each
# program by about 10 s.
"${wine[@]}" wineboot --init >/dev/null 2>&1
wineserver --wait
# One Wine server, with Wine's own background programs, serves every
# program that the tests start, and ends with this script: a server of
# their own for each would end after its program, and a program starting
# as one ends is refused ("recvmsg: Connection reset by peer"). The
# background programs start here, away from the tests' output, which they
# would otherwise hold open.
wineserver --persistent
trap 'wineserver --kill 2>/dev/null || true' EXIT
"${wine[@]}" wineboot >/dev/null 2>&1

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

# Builds one of Debian's source packages for Windows into $deps.
build_dependency() {
    local package=$1
    shift
    local src=$out/src
    mkdir -p "$src"
    rm -rf "$src/$package"-*
    if ! (cd "$src" && private_apt source -qq "$package"); then
        echo "Cannot fetch Debian's source package $package: the Windows build needs a Debian mirror that" \
            "serves source packages (deb-src), through this machine's apt sources." >&2
        return 1
    fi
    local tree
    tree=$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    [ -n "$tree" ] || { echo "apt-get source $package unpacked nothing into $src" >&2; return 1; }
    cross_build_dependency "$tree" "$src/$package-build" "$PWD/cmake/mingw-w64.cmake" "$deps" "${launcher[@]}" "$@"
}
# Through ccache where it is installed, as scripts/build.sh compiles: the
# same sources, in any clone, compile once.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$PWD
fi

step "freeglut and GoogleTest for Windows"
if [ -f "$deps/lib/libglut.a" ] && [ -f "$deps/lib/libgtest.a" ]; then
    echo "already built in $deps"
else
    echo "from Debian's source packages (log shown only on failure)"
    ticking quietly private_apt update
    ticking quietly build_dependency freeglut -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
        -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
    ticking quietly build_dependency googletest
fi

step "Build for Windows, and the geometry's tests under Wine"
bash scripts/build.sh windows
echo "fractal.exe needs: $(x86_64-w64-mingw32-objdump -p "$out/fractal.exe" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')"
ticking ctest --preset windows --parallel "$(nproc)"

step "The Windows program end to end under Wine"
bash scripts/build.sh release e2e_window_test e2e_keyboard_test
export FRACTAL_LAUNCHER="${wine[*]}" FRACTAL_BINARY=$out/fractal.exe
build/tests/e2e_window_test --gtest_brief=1
build/tests/e2e_keyboard_test --gtest_brief=1
unset FRACTAL_LAUNCHER FRACTAL_BINARY

step "The Windows zip"
(cd "$out" && cpack --config CPackConfig.cmake >/dev/null)
zip=$out/fractal-$(project_version "$out")-win64.zip
[ -f "$zip" ] || { echo "cpack did not make $zip" >&2; exit 1; }
echo "$zip"
