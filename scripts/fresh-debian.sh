#!/usr/bin/env bash
# Runs a command in a fresh minimal Debian root (debootstrap's minbase) that
# holds a clean clone of this repository at its current commit (HEAD, what
# is committed; changes not committed stay behind), as a new user's
# machine would; the command runs as root in the clone, whose folder name
# has a space. CI proves the two commands on Debian 13 this way. With
# --source, the root holds instead a source tarball (a release's,
# scripts/release.sh), unpacked as a packager would, without git: the
# command runs in the folder that it unpacks.
#
#   scripts/fresh-debian.sh [--source TARBALL] SUITE COMMAND...    e.g. trixie bash scripts/test.sh
#
# The root comes from the mirror that this machine's apt already uses. It is
# made in a temporary folder under $FRESH_DEBIAN_DIR (default /var/tmp) and
# removed afterwards; its mounts are undone however the command ends. Needs
# root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source=
if [ "${1:-}" = --source ]; then
    [ $# -ge 2 ] || usage_error "--source needs a tarball"
    source=$(realpath -m -- "$2")
    shift 2
    [ -f "$source" ] || usage_error "no tarball $source"
fi
answer_help "${1:-}" # what follows the suite is the command's
[ $# -ge 2 ] || usage_error "it needs a Debian release and a command"
suite=$1
shift

bash scripts/install-deps.sh fresh-root
make_fresh_root "$suite"
if [ -n "$source" ]; then
    folder=/root/$(tar -tzf "$source" | sed -n '1s|/.*||p') # its one top folder
    tar -xzf "$source" -C "$fresh_root/root"
else
    # The clone's folder name has a space, as many users' folders do: the
    # scripts and the builds must take it.
    folder="/root/Fractal checkout"
    git clone -q --no-hardlinks . "$fresh_root$folder"
fi
echo "Running '$*' in $folder there"
# shellcheck disable=SC2016 # the quoted command is the root's shell's, which expands it there
in_fresh_root bash -c 'cd "$0" && "$@"' "$folder" "$@"
