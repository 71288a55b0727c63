#!/usr/bin/env bash
# strictly: a command's status, with set -e in force inside it. Sourced
# through scripts/lib.sh, not run.
#
# bash ignores set -e inside anything run in a condition or before || or
# &&, so a failing command inside a function called there would go
# unnoticed. Call strictly, quietly and ticking (output.sh) as statements
# of their own, never in a condition or before || or &&.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# strictly COMMAND...: runs a command, or one of the script's functions, in
# a subshell where a failing command stops it as set -e would, and sets
# strict_status to how it ended (it does not end the script).
strict_status=${strict_status:-0}
strictly() {
    set +e
    (
        set -e
        "$@"
    )
    strict_status=$?
    set -e
}
