#!/usr/bin/env bash
# Fresh minimal Debian roots, as a new user's machine or a user's own has
# them: made, used, and gone with the script. Sourced through
# scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi
# shellcheck source=scripts/lib/at-exit.sh
source "$(dirname "${BASH_SOURCE[0]}")/at-exit.sh"
# shellcheck source=scripts/lib/apt-sources.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt-sources.sh"

# make_fresh_root SUITE: makes a fresh minimal Debian root of that release
# (debootstrap's minbase) from the mirror that this machine's apt uses,
# with that release's updates and security updates in its apt sources, in a
# temporary folder under FRESH_DEBIAN_DIR (default /var/tmp), with this
# machine's /proc, /sys and /dev in it, and names it in fresh_root. The
# root and its mounts go when the script ends, however it ends but
# SIGKILL. Needs root and debootstrap (scripts/install-deps.sh fresh-root).
fresh_root=
make_fresh_root() {
    local suite=$1 mirror sources fs
    mirror=$(debian_mirror)
    sources=$(debian_sources "$suite")
    fresh_root=$(mktemp -d "${FRESH_DEBIAN_DIR:-/var/tmp}/fresh-$suite-XXXXXX")
    fresh_root_mounts=()
    at_exit remove_fresh_root "$fresh_root"
    echo "Making a minimal Debian $suite in $fresh_root"
    if ! debootstrap --variant=minbase "$suite" "$fresh_root" "$mirror" >"$fresh_root.log" 2>&1; then
        tail -n 20 "$fresh_root.log" >&2
        return 1
    fi
    # Its packages come from the release, its updates and its security
    # updates, as a Debian that its installer set up has them.
    echo "$sources" >"$fresh_root/etc/apt/sources.list"
    cp /etc/resolv.conf "$fresh_root/etc/resolv.conf"
    # The certificate authorities that this machine's administrator added (a
    # proxy's, say), which its connections to the npm registry may need, are
    # trusted in the root too, as this machine's resolver is.
    if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
        mkdir -p "$fresh_root/usr/local/share/ca-certificates"
        cat /usr/local/share/ca-certificates/*.crt >"$fresh_root/usr/local/share/ca-certificates/this-machine.pem"
    fi
    for fs in proc sys dev dev/pts dev/shm; do
        mount_in_fresh_root "/$fs" "/$fs"
    done
}

# mount_in_fresh_root FOLDER WHERE: this machine's FOLDER at WHERE in the
# root, until the root goes.
mount_in_fresh_root() {
    mkdir -p "$fresh_root$2"
    mount --bind "$1" "$fresh_root$2"
    fresh_root_mounts+=("$fresh_root$2")
}

# Undoes the root's mounts, the last first, then removes it, never
# crossing into another file system.
remove_fresh_root() {
    local root=$1 i
    for ((i = ${#fresh_root_mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${fresh_root_mounts[i]}" 2>/dev/null || true
    done
    rm -rf --one-file-system "$root"
    rm -f "$root.log"
}

# in_fresh_root COMMAND...: runs a command as root in the root, with an
# environment of its own: HOME, PATH, CI as it is here, and the machine's
# added certificate authorities for Node.
in_fresh_root() {
    local extra_ca=()
    if [ -f "$fresh_root/usr/local/share/ca-certificates/this-machine.pem" ]; then
        extra_ca=(NODE_EXTRA_CA_CERTS=/usr/local/share/ca-certificates/this-machine.pem)
    fi
    chroot "$fresh_root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin CI="${CI:-}" "${extra_ca[@]}" "$@"
}
