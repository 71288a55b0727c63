#!/usr/bin/env bash
# How a long command's output is shown: quietly keeps it in a log unless
# the command fails, ticking says that it still works. Both end the script
# with the command's status if it fails, as a failing command does under
# set -e. Sourced through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi
# shellcheck source=scripts/lib/strictly.sh
source "$(dirname "${BASH_SOURCE[0]}")/strictly.sh"

# quietly [--log FILE] COMMAND...: runs a command with its output kept in a
# log. If it fails, shows the log (or, for a named log, which is appended to
# and kept, its end) and ends the script with the command's status.
quietly() {
    local log keep=false
    if [ "$1" = --log ]; then
        log=$2 keep=true
        shift 2
    else
        log=$(mktemp)
    fi
    strictly "$@" >>"$log" 2>&1
    local status=$strict_status
    if [ "$status" -ne 0 ]; then
        if $keep; then
            echo "That failed (exit status $status). The end of $log:" >&2
            tail -n 40 "$log" >&2
        else
            cat "$log" >&2
            echo "That failed (exit status $status): $*" >&2
        fi
    fi
    $keep || rm -f "$log"
    [ "$status" -eq 0 ] || exit "$status"
}

# ticking COMMAND...: runs a command and, while it runs, says every 30
# seconds how long it has been running, so that a long quiet stretch can be
# told from a hang. Ends the script with the command's status if it fails.
ticking() {
    local started=$SECONDS ticker stop
    # The ticker waits on a pipe that only this shell writes to: a read that
    # times out after 30 s is a tick, and the pipe's end, when this shell
    # closes it or dies, ends the ticker at once. Ended so, rather than by a
    # signal that may come before it is ready, it never outlives the command
    # and holds the script's output open for whoever reads it (a pipe, a
    # test runner). The command does not get the pipe, so nothing that it
    # leaves running can keep the ticker alive.
    exec {stop}> >(
        while :; do
            waited=0
            read -r -t 30 || waited=$?
            [ "$waited" -gt 128 ] || exit 0 # the pipe's end, not a timeout
            printf '  ... still working, %d s\n' $((SECONDS - started))
        done
    )
    ticker=$!
    strictly "$@" {stop}>&-
    local status=$strict_status
    exec {stop}>&-
    if [ "${ticker:-0}" -gt 0 ]; then wait "$ticker" 2>/dev/null || true; fi
    [ "$status" -eq 0 ] || exit "$status"
}
