#!/usr/bin/env bash
# The 64-bit ARM build's own steps, for scripts/platform.sh,
# scripts/package-check.sh and the release's; sourced, not run: a root of
# Debian's own arm64 packages (freeglut, Mesa, GoogleTest, libpng, X11),
# made once in build-arm64/root from this machine's mirror and release,
# with its updates, by mmdebstrap, without touching the machine's apt setup
# or its list of architectures, and a dpkg database of them for the Debian
# package's dependencies.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    source "$(dirname "$0")/../lib.sh"
    only_sourced "$@"
fi

out=$PWD/build-arm64
root=$out/root

# What the arm64 build and its program need from Debian, for arm64.
packages=libc6-dev,libglut-dev,libgl-dev,libopengl-dev,libglx-dev,libgl1-mesa-dri,libgtest-dev,libgmock-dev,libpng-dev,libx11-dev,libxtst-dev

# arm64_root ROOT PACKAGES: Debian's arm64 packages (their names with
# commas between) and all that they depend on, from this machine's release,
# its updates and security updates, unpacked into ROOT, not installed (their
# maintainer scripts would need an arm64 machine), with the downloaded
# packages kept in its apt cache.
arm64_root() {
    local target=$1 include=$2 suite sources
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mapfile -t sources < <(debian_sources "$suite")
    rm -rf "$target"
    mmdebstrap --variant=extract --arch=arm64 --skip=cleanup/apt/cache --include="$include" \
        "$suite" "$target" "${sources[@]}"
    # Links that point at absolute paths would lead out of the root, into
    # this machine's own files: point them within it.
    local link
    while IFS= read -r -d '' link; do
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$target$(readlink "$link")")" "$link"
    done < <(find "$target" -type l -lname '/*' -print0)
}

# Makes the root that the build builds against, and its packages' database.
make_root() {
    mkdir -p "$out"
    arm64_root "$root" "$packages"
    make_package_database
}

# A dpkg database of the root's packages, their files listed where they
# lie under the root, so that dpkg-shlibdeps can tell which package holds
# each library the program needs, and read its symbols.
make_package_database() {
    local admin=$out/dpkg deb name control
    rm -rf "$admin"
    mkdir -p "$admin/info" "$admin/updates"
    : >"$admin/status"
    echo 1 >"$admin/info/format" # info files named package:architecture where Multi-Arch: same
    control=$(mktemp -d)
    for deb in "$root"/var/cache/apt/archives/*.deb; do
        name=$(dpkg-deb -f "$deb" Package)
        [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && name=$name:$(dpkg-deb -f "$deb" Architecture)
        { dpkg-deb -f "$deb" | grep -v '^Status:'; echo "Status: install ok installed"; echo; } >>"$admin/status"
        dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' |
            sed "s|^|$root|" >"$admin/info/$name.list"
        rm -rf "${control:?}"/*
        dpkg-deb --control "$deb" "$control"
        for file in symbols shlibs; do
            if [ -f "$control/$file" ]; then cp "$control/$file" "$admin/info/$name.$file"; fi
        done
    done
    rm -rf "$control"
    echo arm64 >"$admin/arch"
}

# The root's libraries, for the programs that qemu runs.
platform_prepare() { export QEMU_LD_PREFIX=$root; }

platform_dependencies() {
    if [ -f "$out/dpkg/status" ]; then
        echo "a root of Debian's arm64 packages: already made in $root"
        return 0
    fi
    echo "a root of Debian's arm64 packages in $root, with mmdebstrap (log shown only on failure)"
    ticking quietly make_root
    echo "$(find "$root/var/cache/apt/archives" -name '*.deb' | wc -l) packages, $(du -sh "$root" | cut -f1)"
}

platform_describe() { echo "$1: $(file -b "$1" | cut -d, -f1-2)"; }

# For the Debian package's check: the root's packages' database, for its
# dependencies, and the root made here, for its builds from clean clones.
platform_package_environment() { export DPKG_ADMINDIR=$out/dpkg DEB_HOST_ARCH=arm64; }
# shellcheck disable=SC2034 # read by scripts/package-check.sh, which sources this
platform_clone_settings=(-DFRACTAL_ARM64_ROOT="$root")
