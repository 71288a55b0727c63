#!/usr/bin/env bash
# The check that a script run as root does not build in someone else's
# checkout. Sourced through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# Stops a script that runs as root (through sudo, say) in a checkout that
# belongs to someone else: what it built would belong to root, and the
# checkout's owner could neither rebuild nor remove it. Run as that user,
# the scripts ask sudo for installing packages alone.
stop_if_root_in_a_users_checkout() {
    local owner
    owner=$(stat -c %U .)
    if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u .)" -ne 0 ]; then
        echo "This checkout belongs to $owner, but $(basename "$0") runs as root here${SUDO_USER:+ (through sudo)}:" >&2
        echo "what it builds would belong to root, and $owner could not rebuild or remove it." >&2
        echo "Run it as $owner, without sudo: it asks sudo for installing packages alone." >&2
        exit 1
    fi
}
