#!/usr/bin/env bash
# apt, as the scripts run it: as root, in the C locale (its words, which the
# scripts read, are then the same in any user's language), and waiting for
# another package manager to let go of its lock. Sourced through
# scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi
# shellcheck source=scripts/lib/strictly.sh
source "$(dirname "${BASH_SOURCE[0]}")/strictly.sh"

# as_root COMMAND...: runs a command as root: directly where this is root,
# else through sudo. can_be_root: whether that can be done.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}
can_be_root() { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; }

# apt_when_free LIMIT LOG [NAME=VALUE...] apt-get ARG...: runs apt-get as
# root with the settings given in its environment, in the C locale, its
# output added to the file LOG, or shown as it runs where LOG is -. While
# another package manager (an automatic update, say) holds one of apt's or
# dpkg's locks, apt fails at once and names the process: this says so once
# and tries again every 2 seconds, up to LIMIT seconds; past that, it says
# so and ends the script with status 1, apt having done nothing. Any other
# failure ends the script with apt's status, after the log's end.
apt_when_free() {
    local limit=$1 log=$2 started=$SECONDS errors holder waiting=false
    shift 2
    errors=$(mktemp)
    while :; do
        if [ "$log" = - ]; then
            strictly as_root env LC_ALL=C LANGUAGE= "$@" 2> >(tee "$errors" >&2)
        else
            strictly as_root env LC_ALL=C LANGUAGE= "$@" >>"$log" 2> >(tee "$errors" >>"$log")
        fi
        wait $! || true # until tee has written all of apt's errors
        [ "$strict_status" -ne 0 ] || break
        # "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)"
        if ! grep -q '^E: Could not get lock ' "$errors"; then
            [ "$log" = - ] || { echo "That failed (exit status $strict_status). The end of $log:"; tail -n 40 "$log"; } >&2
            rm -f "$errors"
            exit "$strict_status"
        fi
        holder=$(sed -n 's/^E: Could not get lock .* It is held by \(process [0-9]* ([^)]*)\).*/\1/p' "$errors" | sed -n 1p)
        holder=${holder:-another process}
        if ! $waiting; then
            echo "Waiting for another package manager to finish: $holder holds apt's lock (waiting up to $limit s)"
            waiting=true
        fi
        if [ $((SECONDS - started)) -ge "$limit" ]; then
            echo "Gave up after $limit s: $holder still holds apt's lock. Let it finish or stop it, then run this again." >&2
            rm -f "$errors"
            exit 1
        fi
        sleep 2
    done
    rm -f "$errors"
    if $waiting; then echo "The other package manager has finished after $((SECONDS - started)) s"; fi
}
