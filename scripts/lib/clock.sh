#!/usr/bin/env bash
# One clock for a whole command, and the headings of its steps. Sourced
# through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# The first script to source this sets the clock, and the scripts it calls
# inherit it.
if [ -z "${FRACTAL_CLOCK_START:-}" ]; then
    FRACTAL_CLOCK_START=$(date +%s)
    export FRACTAL_CLOCK_START
fi

# Time since the command started, as m:ss.
elapsed() {
    local seconds=$(($(date +%s) - FRACTAL_CLOCK_START))
    printf '%d:%02d' $((seconds / 60)) $((seconds % 60))
}

# A step's heading, with the time since the command started.
step() { printf '\n=== %s  [%s]\n' "$*" "$(elapsed)"; }
