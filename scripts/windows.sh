#!/usr/bin/env bash
# Builds Fractal for 64-bit Windows on this Debian machine and proves it
# under Wine; exits non-zero if any step fails:
#   1. freeglut and GoogleTest for Windows, built once from Debian's own
#      source packages with MinGW-w64 (kept in build-windows/deps);
#   2. build-windows/fractal.exe, a GUI program that needs only Windows' own
#      DLLs, and the geometry's unit tests, run under Wine through CTest;
#   3. the end-to-end window and key tests of the Linux build, driving
#      `wine build-windows/fractal.exe` in a private X server;
#   4. build-windows/fractal-<version>-win64.zip: the program, the README
#      and the licence.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh

bash scripts/install-deps.sh windows
out=$PWD/build-windows
deps=$out/deps
mkdir -p "$out"

# Wine keeps its own Windows installation in the build folder, and says
# nothing of its own unless asked.
export WINEPREFIX=$out/wine WINEDEBUG=-all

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
    (cd "$src" && rm -rf "$package"-* && private_apt source -qq "$package")
    local tree
    tree=$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    cross_build_dependency "$tree" "$src/$package-build" "$PWD/cmake/mingw-w64.cmake" "$deps" "$@"
}

step "freeglut and GoogleTest for Windows"
if [ -f "$deps/lib/libglut.a" ] && [ -f "$deps/lib/libgtest.a" ]; then
    echo "already built in $deps"
else
    echo "from Debian's source packages (log shown only on failure)"
    quietly private_apt update
    quietly build_dependency freeglut -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
        -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
    quietly build_dependency googletest
fi

step "Build for Windows, and the geometry's tests under Wine"
bash scripts/build.sh windows
echo "fractal.exe needs: $(x86_64-w64-mingw32-objdump -p "$out/fractal.exe" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')"
ticking ctest --preset windows --parallel "$(nproc)"

step "The Windows program end to end under Wine"
bash scripts/build.sh release e2e_window_test e2e_keyboard_test
export FRACTAL_LAUNCHER=wine FRACTAL_BINARY=$out/fractal.exe
build/tests/e2e_window_test --gtest_brief=1
build/tests/e2e_keyboard_test --gtest_brief=1
unset FRACTAL_LAUNCHER FRACTAL_BINARY

step "The Windows zip"
(cd "$out" && cpack --config CPackConfig.cmake >/dev/null)
zip=$out/fractal-$(project_version "$out")-win64.zip
[ -f "$zip" ] || { echo "cpack did not make $zip" >&2; exit 1; }
echo "$zip"
