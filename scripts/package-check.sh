#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it: its contents, its
# Depends, lintian's verdict, its desktop entry and AppStream metadata, and
# the packaged program run end to end from a temporary root. With CI=true, as root, it also installs the package with
# apt-get, runs `fractal` from the PATH and removes the package again, also
# when a check in between fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

fail() { echo "package check failed: $*" >&2; exit 1; }

# The package that this run builds, by name, so that an older one left in
# build/ cannot stand in for it.
version=$(project_version build)
deb=build/fractal_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd build && cpack -G DEB >/dev/null)
[ -f "$deb" ] || fail "cpack did not make $deb"
echo "package: $deb"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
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
installed_by_us=false
cleanup() {
    rm -rf "$root"
    if $installed_by_us; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq fractal >/dev/null
    fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/fractal.desktop"
appstreamcli validate --no-net "$root/$metainfo" || fail "the AppStream metadata is not valid"
zcat "$root/usr/share/man/man1/fractal.1.gz" | grep -q 'EXIT STATUS' || fail "the manual page is incomplete"
# The README's picture link resolves where the README is installed.
picture=$(grep -o '](docs/[^)]*)' "$root/usr/share/doc/fractal/README.md" | head -n 1 | tr -d '()]')
[ -f "$root/usr/share/doc/fractal/$picture" ] || fail "the installed README's picture $picture is missing"

# No errors and no warnings from Debian's package checker. Its findings are
# shown; its note that it prefers not to run as root is not one of them.
lintian_status=0
lintian_output=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_output" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (above)"

# The packaged binary: window, picture, Escape, status 0.
FRACTAL_BINARY="$root/usr/bin/fractal" build/tests/e2e_window_test --gtest_brief=1
FRACTAL_BINARY="$root/usr/bin/fractal" build/tests/e2e_keyboard_test --gtest_brief=1 --gtest_filter='Pointer/*'

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    echo "installing $deb with apt-get"
    installed_by_us=true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
    installed=$(command -v fractal) || fail "fractal is not on the PATH after installing"
    FRACTAL_BINARY="$installed" build/tests/e2e_keyboard_test --gtest_brief=1 --gtest_filter='Pointer/*'
fi
echo "package checks passed"
