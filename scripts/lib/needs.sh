#!/usr/bin/env bash
# What a script needs that a use of scripts/install-deps.sh installs: where
# it is missing, the script says what to run and ends, before it starts.
# Sourced through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# needs USE COMMAND...: ends the script with status 1, naming what is
# missing and the install that brings it, unless every command is on the
# PATH.
needs() {
    local use=$1 command missing=()
    shift
    for command in "$@"; do
        command -v "$command" >/dev/null || missing+=("$command")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "$(basename "$0") needs ${missing[*]}, which is not installed here: run scripts/install-deps.sh $use first." >&2
        exit 1
    fi
}

# needs_npm_modules USE FOLDER: the same for the npm modules that FOLDER's
# package-lock.json pins (install-deps.sh installs them with npm ci).
needs_npm_modules() {
    if [ ! -f "$2/node_modules/.package-lock.json" ]; then
        echo "$(basename "$0") needs the npm modules of $2, which are not installed here: run scripts/install-deps.sh $1 first." >&2
        exit 1
    fi
}
