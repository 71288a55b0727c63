#!/usr/bin/env bash
# Builds the Debian package of a platform (scripts/platforms.json) from its
# build folder and checks it: its contents, its architecture and Depends,
# lintian's verdict, its desktop entry and AppStream metadata, the
# installed README's links, and the packaged program run end to end from a
# temporary root (for another architecture, through the launcher that
# FRACTAL_LAUNCHER names). Then
# installs from the build folder into two scratch folders with `cmake
# --install` and uninstalls, which must leave both as they were; and builds
# the package twice more, from two clean clones of the last commit in two
# folders (one with a space in its name), which must be the same byte for
# byte. With
# CI=true, as root, for this machine's architecture, it also installs the
# package with apt-get, runs `fractal` from the PATH and removes the
# package again, also when a check in between fails; a fractal package that
# was installed before is left alone, and that step skipped.
#
#   scripts/package-check.sh [PLATFORM]   after its preset's build: linux (the
#                                         default, release in build/) or
#                                         arm64, whose end-to-end tests
#                                         scripts/platform.sh builds
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -le 1 ] || usage_error "it takes one platform at most"
platform=${1:-linux}
[[ "$platform" =~ ^[a-z0-9-]+$ ]] || usage_error "no platform $platform"
[ "$(record scripts/platforms.json ".[\"$platform\"].package // empty")" = deb ] ||
    usage_error "it checks the Debian package of a platform of scripts/platforms.json that makes one, not $platform"
preset=$(record scripts/platforms.json ".[\"$platform\"].preset")
build=$(preset_folder "$preset")
e2e=$(e2e_folder "$platform") # the end-to-end tests that run the packaged program
# A cross-built platform's steps give what checking its package needs.
platform_clone_settings=()
if [ -f "scripts/platforms/$platform.sh" ]; then
    # shellcheck source=scripts/platforms/arm64.sh
    source "scripts/platforms/$platform.sh"
    if declare -F platform_package_environment >/dev/null; then platform_package_environment; fi
fi
stop_if_root_in_a_users_checkout

fail() { echo "package check failed: $*" >&2; exit 1; }
native=$(dpkg --print-architecture)
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=${arch:-$native}

# The package that this run builds, by name, so that an older one left in
# the build folder cannot stand in for it.
version=$(project_version "$build")
deb=$build/fractal_${version}_$arch.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || fail "cpack did not make $deb"
echo "package: $deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $arch"

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|/$||')
metainfo=./usr/share/metainfo/org.example.fractal.metainfo.xml
for path in ./usr/bin/fractal ./usr/share/applications/fractal.desktop "$metainfo" \
            ./usr/share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/fractal.png \
            ./usr/share/man/man1/fractal.1.gz ./usr/share/doc/fractal/{README.md,docs/fractal.png,copyright,changelog.gz}; do
    grep -qxF "$path" <<<"$contents" || fail "$path is missing"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libglut' <<<"$depends" || fail "Depends does not name the GLUT library"
grep -qE 'libgl1|libopengl0|libglx0' <<<"$depends" || fail "Depends does not name the OpenGL libraries"
for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field"
done

root=$(mktemp -d)
scratch=$(mktemp -d)
installed_by_us=false
cleanup() {
    rm -rf "$root" "$scratch"
    if $installed_by_us; then
        apt_when_free 600 "$scratch.apt.log" DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq fractal
        rm -f "$scratch.apt.log"
    fi
}
at_exit cleanup
dpkg-deb -x "$deb" "$root"
# The program in it is built for the package's architecture.
machine=$(file -b "$root/usr/bin/fractal")
case "$arch" in
    amd64) grep -q 'x86-64' <<<"$machine" ;;
    arm64) grep -q 'ARM aarch64' <<<"$machine" ;;
    *) true ;;
esac || fail "its fractal is not built for $arch: $machine"
desktop-file-validate "$root/usr/share/applications/fractal.desktop"
appstreamcli validate --no-net "$root/$metainfo" || fail "the AppStream metadata is not valid"
# Its newest release is the changelog's, the project's version, of the same
# day: each read by a parser of its own format.
changelog_version=$(dpkg-parsechangelog -l CHANGELOG -S Version)
changelog_day=$(date -u -d "$(dpkg-parsechangelog -l CHANGELOG -S Date)" +%F)
release=$(xmllint --xpath 'string(//releases/release[1]/@version)' "$root/$metainfo")
release_day=$(xmllint --xpath 'string(//releases/release[1]/@date)' "$root/$metainfo")
[ "$changelog_version" = "$version" ] || fail "CHANGELOG's newest release is $changelog_version, the project's version $version"
[ "$release" = "$version" ] || fail "the AppStream metadata's newest release is $release, the project's version $version"
[ "$release_day" = "$changelog_day" ] ||
    fail "the AppStream metadata dates release $release $release_day, CHANGELOG $changelog_day"
zcat "$root/usr/share/man/man1/fractal.1.gz" | grep -q 'EXIT STATUS' || fail "the manual page is incomplete"
# The README's links to its pages and picture resolve where it is installed.
docs=$root/usr/share/doc/fractal
links=$(grep -o '](docs/[^)#]*' "$docs/README.md" | cut -c3- | sort -u)
[ -n "$links" ] || fail "the installed README links to nothing under docs/"
for link in $links; do
    [ -f "$docs/$link" ] || fail "the installed README's link $link leads nowhere"
done

# No errors and no warnings from Debian's package checker. Its findings are
# shown; its note that it prefers not to run as root is not one of them.
lintian_status=0
lintian_output=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_output" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (above)"

# The packaged binary: window, picture, Escape, status 0.
judge "$e2e" "$root/usr/bin/fractal"

# Installing with CMake into two prefixes, one after the other, and
# uninstalling once leave both as they were, with some of the usual folders
# there before (those must stay).
prefixes=("$scratch/prefix" "$scratch/other prefix")
listings=()
for prefix in "${prefixes[@]}"; do
    mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/man"
    listings+=("$(cd "$prefix" && find . | sort)")
    cmake --install "$build" --prefix "$prefix" >/dev/null
    [ -x "$prefix/bin/fractal" ] || fail "cmake --install did not install bin/fractal in $prefix"
done
cmake --build "$build" --target uninstall >/dev/null
for i in "${!prefixes[@]}"; do
    after=$(cd "${prefixes[i]}" 2>/dev/null && find . | sort || echo "(the prefix itself is gone)")
    [ "${listings[i]}" = "$after" ] ||
        fail "uninstalling left ${prefixes[i]} changed: $(diff <(echo "${listings[i]}") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
done
echo "cmake --install into two prefixes and the uninstall target leave both as they were"

# The package built twice more, from clean clones of the last commit in two
# folders, is the same byte for byte: no time or path of the build's own in
# it.
echo "building the package from two clean clones of the last commit (log shown only on failure)"
settings=(-DBUILD_TESTING=OFF "${platform_clone_settings[@]}")
packages=()
for clone in "$scratch/first" "$scratch/second clone"; do
    git clone -q --no-hardlinks . "$clone"
    (
        cd "$clone"
        ticking quietly cmake --preset "$preset" "${settings[@]}"
        ticking quietly cmake --build --preset "$preset" --parallel "$(nproc)"
        cd "$build"
        quietly cpack -G DEB
    )
    packages+=("$clone/$deb")
done
cmp "${packages[@]}" || fail "two builds of the package from the same commit differ"
echo "two builds from clean clones of the last commit are the same, byte for byte"

if [ "$arch" != "$native" ]; then
    echo "a package for $arch: not installed on this $native machine"
elif [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && dpkg-query -W -f='${Status}' fractal 2>/dev/null | grep -q 'ok installed'; then
    echo "a fractal package was installed before this check: leaving it alone, not installing $deb with apt-get"
elif [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    echo "installing $deb with apt-get"
    installed_by_us=true
    apt_when_free 600 "$scratch.apt.log" DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$deb")"
    installed=$(command -v fractal) || fail "fractal is not on the PATH after installing"
    FRACTAL_BINARY="$installed" "$e2e/tests/e2e_keyboard_test" --gtest_brief=1 --gtest_filter='Pointer/*'
fi
echo "package checks passed"
