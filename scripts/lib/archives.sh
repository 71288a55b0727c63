#!/usr/bin/env bash
# Archives that the same files make the same, byte for byte, wherever and
# whenever they are made: their entries in the order of their names, every
# file dated at SOURCE_DATE_EPOCH, owned by no one in particular, and no
# time or name of the archiving in them. Sourced through scripts/lib.sh,
# not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# The date of the archives' files, which the caller sets.
archive_date() {
    [[ "${SOURCE_DATE_EPOCH:-}" =~ ^[0-9]+$ ]] || { echo "SOURCE_DATE_EPOCH is not set: the archive's date" >&2; return 1; }
    echo "$SOURCE_DATE_EPOCH"
}

# tarball OUT.tar.gz PARENT NAME: the folder PARENT/NAME as a gzipped tar
# of GNU tar's format, NAME its one top folder.
tarball() {
    local out=$1 parent=$2 name=$3 date
    date=$(archive_date)
    tar -C "$parent" --sort=name --mtime="@$date" --owner=0 --group=0 --numeric-owner --mode=u+rw,go+r,go-w \
        --format=gnu -cf - "$name" | gzip -n -9 >"$out"
}

# zip_archive OUT.zip PARENT NAME: the folder PARENT/NAME as a zip, NAME its
# one top folder, by Info-ZIP's zip: without the extra fields in which it
# would keep owners and exact times, and with no entries for folders. A zip
# keeps the local time of its files, which are dated here, in UTC, and
# their Unix modes, which are made the same here (Windows has none).
zip_archive() {
    local out=$1 parent=$2 name=$3 date files
    date=$(archive_date)
    out=$(realpath -m "$out")
    rm -f "$out"
    mapfile -t files < <(cd "$parent" && find "$name" -type f | LC_ALL=C sort)
    (
        cd "$parent" || exit
        touch -d "@$date" "${files[@]}"
        chmod 0644 "${files[@]}" # as any user's umask leaves them
        TZ=UTC zip -q -X -D -@ "$out" < <(printf '%s\n' "${files[@]}")
    )
}
