#!/usr/bin/env bash
# What the scripts' tests share; sourced, not run, first thing in a test of
# this folder:
#
#   source "$(dirname "$0")/checks.sh"
#
# It stops at a failing command (set -euo pipefail), sources scripts/lib.sh
# (so that the test answers --help as every script does, and takes no
# arguments), names the checkout ($project), makes a scratch folder
# ($scratch) that goes at the end with whatever the test adds (lib.sh's
# at_exit), writes stand-ins for the commands that the scripts run
# (stand_in, noting what ran in $ran), and keeps the test's count of
# failures: fail says what failed, passed what passed, and verdict ends
# the test.
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$project/scripts/lib.sh"
answer_help "$@"
[ "${BASH_SOURCE[0]}" != "$0" ] || usage_error "this file is sourced by the scripts' tests, not run"
[ $# -eq 0 ] || usage_error "it takes no arguments"

scratch=$(mktemp -d)
at_exit rm -rf "$scratch"

# stand_in NAME FILE: writes FILE, an executable that stands in for the
# command NAME: it notes the words it was given in $ran, says them ("said
# by NAME WORDS"), and fails with status 3 where PLANT names NAME (names
# apart), saying so: a failure planted in it.
ran=$scratch/ran
stand_in() {
    cat >"$2" <<STAND_IN
#!/bin/sh
echo "$1 \$*" >>"$ran"
echo "said by $1 \$*"
case " \${PLANT:-} " in *" $1 "*) echo "$1: a failure planted here"; exit 3 ;; esac
STAND_IN
    chmod +x "$2"
}

failures=0
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}
passed() { echo "ok: $1"; }
# Its input, each line indented by four spaces: a command's output under
# the check that it failed.
indented() {
    local line
    while IFS= read -r line; do printf '    %s\n' "$line"; done
}

# verdict WHAT: ends the test, failing it if any check failed: "N of WHAT
# failed", or "ok: WHAT".
verdict() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures of $1 failed"
        exit 1
    fi
    echo "ok: $1"
}
