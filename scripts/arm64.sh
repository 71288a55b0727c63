#!/usr/bin/env bash
# Builds Fractal for 64-bit ARM Linux (arm64: Raspberry Pi 4 and 5, ARM
# laptops and boards) on this Debian machine and proves it under emulation;
# exits non-zero if any step fails:
#   1. a root of Debian's own arm64 packages (freeglut, Mesa, GoogleTest,
#      libpng, X11), made once in build-arm64/root from this machine's mirror
#      and release with mmdebstrap, without touching the machine's apt setup
#      or its list of architectures;
#   2. build-arm64/fractal, cross-built against it, and the geometry's unit
#      tests, run under qemu-aarch64 through CTest;
#   3. the end-to-end window and key tests of the native build, driving
#      `qemu-aarch64 build-arm64/fractal` in a private X server (the stress
#      test too with --stress: it takes about 12 minutes under emulation);
#   4. build-arm64/fractal_<version>_arm64.deb, checked as the native package
#      is, and its own fractal run end to end under qemu.
#
#   scripts/arm64.sh [--stress]     as root or with sudo, on Debian 12 or 13
#
# docs/arm64.md says what this proves and what it does not.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"

stress=false
case "$*" in
    "") ;;
    --stress) stress=true ;;
    *) usage_error "unknown arguments: $*" ;;
esac

bash scripts/install-deps.sh arm64
out=$PWD/build-arm64
root=$out/root
mkdir -p "$out"

# What the arm64 build and its program need from Debian, for arm64.
packages=libc6-dev,libglut-dev,libgl-dev,libopengl-dev,libglx-dev,libgl1-mesa-dri,libgtest-dev,libgmock-dev,libpng-dev,libx11-dev,libxtst-dev

# Makes the root: Debian's arm64 packages unpacked, not installed (their
# maintainer scripts would need an arm64 machine), with the downloaded
# packages kept for the database below.
make_root() {
    local suite mirror
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources" >&2; return 1; }
    rm -rf "$root"
    mmdebstrap --variant=extract --arch=arm64 --skip=cleanup/apt/cache --include="$packages" \
        "$suite" "$root" "$mirror"
    # Links that point at absolute paths would lead out of the root, into
    # this machine's own files: point them within it.
    local link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
    done < <(find "$root" -type l -lname '/*' -print0)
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

step "A root of Debian's arm64 packages"
if [ -f "$out/dpkg/status" ]; then
    echo "already made in $root"
else
    echo "in $root, with mmdebstrap (log shown only on failure)"
    ticking quietly make_root
    echo "$(find "$root/var/cache/apt/archives" -name '*.deb' | wc -l) packages, $(du -sh "$root" | cut -f1)"
fi

step "Build for arm64, and the geometry's tests under qemu"
bash scripts/build.sh arm64
echo "build-arm64/fractal: $(file -b "$out/fractal" | cut -d, -f1-2)"
ticking ctest --preset arm64 --parallel "$(nproc)"

step "The arm64 program end to end under qemu"
bash scripts/build.sh release e2e_window_test e2e_keyboard_test e2e_stress_test
export FRACTAL_LAUNCHER=qemu-aarch64 QEMU_LD_PREFIX=$root FRACTAL_BINARY=$out/fractal
ticking build/tests/e2e_window_test --gtest_brief=1
ticking build/tests/e2e_keyboard_test --gtest_brief=1
if $stress; then
    ticking build/tests/e2e_stress_test --gtest_brief=1
else
    echo "the stress test is left out: under emulation it takes about 12 minutes (scripts/arm64.sh --stress runs it)"
fi

step "The arm64 Debian package"
DPKG_ADMINDIR=$out/dpkg DEB_HOST_ARCH=arm64 bash scripts/package-check.sh arm64
