#!/usr/bin/env bash
# Makes the release of the version that CMakeLists.txt states, from the last
# commit: every artifact of it, built once from a clean clone of the commit,
# in release/fractal-VERSION/:
#
#   fractal_VERSION_amd64.deb     the Debian package for 64-bit PCs
#   fractal_VERSION_arm64.deb     the Debian package for 64-bit ARM
#   fractal-VERSION-win64.zip     the Windows program, its README and licence
#   fractal-VERSION-web.tar.gz    the web page: the files a web server serves
#   fractal-VERSION.tar.gz        the source, which builds without git
#   fractal-VERSION-notes.txt     the release notes: CHANGELOG's entry
#   SHA256SUMS                    the SHA-256 of each (sha256sum -c SHA256SUMS)
#
# The same commit gives the same bytes, wherever and whenever it is made:
# each file is dated at the commit. It refuses, saying why, a checkout with
# changes not committed, and a version whose entry is not CHANGELOG's
# newest. The artifacts are made in release/fractal-VERSION.partial/, which
# takes the release's name only once all of them are there, and is removed
# if any cannot be made. scripts/release-check.sh proves them as their
# users get them.
#
#   scripts/release.sh      as root or with sudo, on Debian 12 or 13
#
# docs/releasing.md says how a release is cut and what each artifact is for.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"
stop_if_root_in_a_users_checkout

bash scripts/install-deps.sh release
umask 022 # the artifacts' modes as any user's builds have them

# The commit, whole: nothing that is not committed goes into a release.
changes=$(git status --porcelain | sed 's/^/  /')
if [ -n "$changes" ]; then
    echo "The checkout has changes that are not committed; a release is made of a commit alone:" >&2
    echo "$changes" >&2
    echo "Commit them (or put them away with git stash), then run this again." >&2
    exit 1
fi
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# Everything is built as a packager builds it: from a clean clone of the
# commit, with nothing kept from earlier builds (no ccache), the tests left
# out.
work=$PWD/build-release
clone=$work/source
rm -rf "$work"
mkdir -p "$work"
git clone -q --no-hardlinks . "$clone"
git -C "$clone" checkout -q --detach "$commit"
ccache_launcher() { :; } # the Windows build's freeglut too

# The version, as CMake reads it, and CHANGELOG's newest entry, as dpkg reads it.
step "The version"
quietly cmake -S "$clone" --preset release -B "$clone/build" -DBUILD_TESTING=OFF
version=$(project_version "$clone/build")
newest=$(dpkg-parsechangelog -l "$clone/CHANGELOG" -S Version)
if [ "$newest" != "$version" ]; then
    echo "CMakeLists.txt states version $version, but CHANGELOG's newest entry is $newest:" >&2
    echo "a release needs an entry of its own at the top of CHANGELOG, saying what changed." >&2
    exit 1
fi
echo "Fractal $version, commit $commit of $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M UTC')"

release=$PWD/release/fractal-$version
partial=$release.partial
rm -rf "$partial"
mkdir -p "$partial"
at_exit rm -rf "$partial" "$work" # gone, unless it has become the release

# builds PRESET [-DNAME=VALUE...]: configures and builds a preset in the
# clone, in its own folder, without the tests.
builds() {
    local preset=$1
    shift
    quietly cmake -S "$clone" --preset "$preset" -DBUILD_TESTING=OFF "$@"
    ticking quietly cmake --build "$clone/$(preset_folder "$preset")" --parallel "$(nproc)"
}

step "The Debian package for amd64"
builds release
(cd "$clone/build" && quietly cpack -G DEB)
cp "$clone/build/fractal_${version}_amd64.deb" "$partial/"

step "The Debian package for arm64, against a root of Debian's arm64 packages"
(
    cd "$clone"
    source scripts/platforms/arm64.sh
    ticking quietly make_root
    builds arm64
    platform_package_environment
    cd build-arm64 && quietly cpack -G DEB
)
cp "$clone/build-arm64/fractal_${version}_arm64.deb" "$partial/"

step "The Windows zip, with freeglut built from Debian's source package"
(
    cd "$clone"
    source scripts/platforms/windows.sh
    ticking quietly private_apt update
    ticking quietly freeglut_for_windows
    builds windows
    platform_package "$clone/build-windows" >/dev/null
)
cp "$clone/build-windows/fractal-$version-win64.zip" "$partial/"

step "The web page"
export NODE_PATH=/usr/share/nodejs # Emscripten's optimiser finds Debian's JavaScript modules here
builds web
stage=$work/web
cmake --install "$clone/build-web" --prefix "$stage/fractal-$version-web" >/dev/null
tarball "$partial/fractal-$version-web.tar.gz" "$stage" "fractal-$version-web"

step "The source"
# The files that the commit holds, as git archive gives them: each dated at
# the commit, in the order of their names.
git -C "$clone" archive --format=tar --prefix="fractal-$version/" "$commit" | gzip -n -9 >"$partial/fractal-$version.tar.gz"

step "The notes and the checksums"
{
    echo "Fractal $version ($(dpkg-parsechangelog -l "$clone/CHANGELOG" -S Date))"
    echo
    # The entry's changes, as dpkg gives them: after an empty line, the
    # entry's heading and a lone dot, which stands for an empty line.
    dpkg-parsechangelog -l "$clone/CHANGELOG" -S Changes | sed -e '1,3d' -e 's/^\.$//'
} >"$partial/fractal-$version-notes.txt"
(cd "$partial" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | xargs sha256sum >"$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$partial/"
touch -d "@$SOURCE_DATE_EPOCH" "$partial"/*

rm -rf "$release"
mv "$partial" "$release"
echo
echo "The release of Fractal $version, in $release:"
(cd "$release" && stat -c '  %n  %s bytes' -- *)
echo "Check them with: (cd $release && sha256sum -c SHA256SUMS); prove them with scripts/release-check.sh $release"
