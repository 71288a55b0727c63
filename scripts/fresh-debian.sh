#!/usr/bin/env bash
# Runs a command in a fresh minimal Debian root (debootstrap's minbase) that
# holds a clean clone of this repository at its current commit (HEAD, what
# is committed; changes not committed stay behind), as a new user's
# machine would; the command runs as root in the clone, whose folder name
# has a space. CI proves the two commands on Debian 13 this way.
#
#   scripts/fresh-debian.sh SUITE COMMAND...      e.g. trixie bash scripts/test.sh
#
# The root comes from the mirror that this machine's apt already uses. It is
# made in a temporary folder under $FRESH_DEBIAN_DIR (default /var/tmp) and
# removed afterwards; its mounts are undone however the command ends. Needs
# root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "${1:-}" # what follows the suite is the command's
[ $# -ge 2 ] || usage_error "it needs a Debian release and a command"
suite=$1
shift

mirror=$(debian_mirror)
[ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources" >&2; exit 1; }

bash scripts/install-deps.sh fresh-root

parent=${FRESH_DEBIAN_DIR:-/var/tmp}
root=$(mktemp -d "$parent/fresh-$suite-XXXXXX")
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
    rm -rf --one-file-system "$root"
    rm -f "$root.log"
}
at_exit cleanup

echo "Making a minimal Debian $suite in $root"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 || {
    tail -n 20 "$root.log" >&2
    exit 1
}
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The certificate authorities that this machine's administrator added (a
# proxy's, say), which its connections to the npm registry may need, are
# trusted in the root too, as this machine's resolver is.
extra_ca=()
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cat /usr/local/share/ca-certificates/*.crt >"$root/usr/local/share/ca-certificates/this-machine.pem"
    extra_ca=(NODE_EXTRA_CA_CERTS=/usr/local/share/ca-certificates/this-machine.pem)
fi
for fs in proc sys dev dev/pts dev/shm; do
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
done

# The clone's folder name has a space, as many users' folders do: the
# scripts and the builds must take it.
clone="/root/Fractal checkout"
git clone -q --no-hardlinks . "$root$clone"
echo "Running '$*' in $clone there"
# shellcheck disable=SC2016 # the quoted command is the root's shell's, which expands it there
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin CI="${CI:-}" "${extra_ca[@]}" \
    bash -c 'cd "$0" && "$@"' "$clone" "$@"
