#!/usr/bin/env bash
# The scripts' shared helpers (scripts/lib.sh): a failing command stops
# quietly, ticking and strictly, also inside a function of the script's,
# where bash would otherwise ignore set -e; quietly shows the output of what
# failed and nothing of what worked; scripts called by a script keep its
# clock.
#
#   bash tests/scripts/lib_test.sh      (CTest runs it)
set -euo pipefail
lib=$(cd "$(dirname "$0")/../../scripts" && pwd)/lib.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT-PATTERN SCRIPT: runs SCRIPT in a
# new bash with set -euo pipefail and lib.sh sourced. Its output must match
# the pattern, and never say "went on" or "hidden".
check() {
    local name=$1 expected=$2 pattern=$3 script=$4 status=0 output
    output=$(cd "$scratch" && bash -c "set -euo pipefail; source '$lib'; $script" 2>&1) || status=$?
    if [ "$status" -ne "$expected" ] || ! grep -qE -- "$pattern" <<<"$output" || grep -qE 'went on|hidden' <<<"$output"; then
        echo "FAILED: $name: exit status $status (wanted $expected), output:"
        sed 's/^/    /' <<<"$output"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

# A function whose first command fails; it must not reach the second.
stops='f() { echo "first"; false; echo "went on"; }'

check "quietly stops inside a function, shows its output and ends the script" 1 \
    '^first$' "$stops; quietly f; echo 'script went on'"
check "quietly says what failed" 1 \
    '^That failed \(exit status 1\): f$' "$stops; quietly f"
check "quietly shows nothing of a command that works" 0 \
    '^done$' "quietly echo hidden; echo done"
check "ticking stops inside a function and ends the script" 1 \
    '^first$' "$stops; ticking f; echo 'script went on'"
check "strictly stops inside a function and lets the script go on" 0 \
    '^status 1$' "$stops; strictly f; echo \"status \$strict_status\""
check "a script called by a script keeps its clock" 0 \
    '^=== inner  \[2:0[5-9]\]$' "FRACTAL_CLOCK_START=\$((\$(date +%s) - 125)); export FRACTAL_CLOCK_START
        bash -c 'source \"$lib\"; step inner'"

if [ "$failures" -ne 0 ]; then
    echo "$failures of the helpers' checks failed"
    exit 1
fi
