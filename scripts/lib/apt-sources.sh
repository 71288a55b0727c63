#!/usr/bin/env bash
# This machine's apt sources, in either format, and the Debian mirror that
# they name. Sourced through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# This machine's apt source files.
apt_source_files() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        if [ -f "$file" ]; then echo "$file"; fi
    done
}

# The archives that this machine's apt sources name, a line each.
debian_archives() {
    local file
    for file in $(apt_source_files); do
        sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\).*/\2/p' -e 's/^URIs: *\([^ ]*\).*/\1/p' "$file"
    done
}

# The first Debian mirror among them, and the first of Debian's security
# archive (none where the machine names none).
debian_mirror() { debian_archives | grep -v -- '-security' | sed -n 1p; }
debian_security_mirror() { debian_archives | grep -- '-security' | sed -n 1p || true; }

# debian_sources SUITE: the apt sources, a line each, of a Debian release as
# its installer sets them up: the release, its updates and its security
# updates, from this machine's mirrors.
debian_sources() {
    local suite=$1 mirror security
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources" >&2; return 1; }
    security=$(debian_security_mirror)
    echo "deb $mirror $suite main"
    echo "deb $mirror $suite-updates main"
    if [ -n "$security" ]; then echo "deb $security $suite-security main"; fi
}
