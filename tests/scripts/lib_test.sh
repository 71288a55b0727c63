#!/usr/bin/env bash
# The scripts' shared helpers (scripts/lib.sh): a failing command stops
# quietly, ticking and strictly, also inside a function of the script's,
# where bash would otherwise ignore set -e; quietly shows the output of what
# failed and nothing of what worked; ticking's ticker ends with it; scripts
# called by a script keep its
# clock; the wait for apt's lock names the process that holds it, goes on
# once it lets go and gives up at its limit; a script run as root in a
# user's checkout stops.
#
#   bash tests/scripts/lib_test.sh      (CTest runs it)
source "$(dirname "$0")/checks.sh"
lib=$project/scripts/lib.sh
holder=0
at_exit 'if [ "$holder" -gt 0 ]; then kill "$holder" 2>/dev/null; fi'

# check NAME EXPECTED-STATUS EXPECTED-OUTPUT-PATTERN SCRIPT: runs SCRIPT in a
# new bash with set -euo pipefail and lib.sh sourced, which is killed if it
# has not ended within 60 s. Its output must match the pattern, and never
# say "went on" or "hidden".
check() {
    local name=$1 expected=$2 pattern=$3 script=$4 status=0 output
    output=$(cd "$scratch" && timeout --signal=KILL 60 bash -c "set -euo pipefail; source '$lib'; $script" 2>&1) || status=$?
    if [ "$status" -eq 137 ]; then
        fail "$name: it had not ended after 60 s"
    elif [ "$status" -ne "$expected" ] || ! grep -qE -- "$pattern" <<<"$output" || grep -qE 'went on|hidden' <<<"$output"; then
        fail "$name: exit status $status (wanted $expected), output:"
        sed 's/^/    /' <<<"$output"
    else
        passed "$name"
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
check "ticking leaves nothing behind that holds the output open" 0 \
    '^closed$' "ticking true | timeout 10 cat; echo closed"
check "strictly stops inside a function and lets the script go on" 0 \
    '^status 1$' "$stops; strictly f; echo \"status \$strict_status\""
check "a script called by a script keeps its clock" 0 \
    '^=== inner  \[2:0[5-9]\]$' "FRACTAL_CLOCK_START=\$((\$(date +%s) - 125)); export FRACTAL_CLOCK_START
        bash -c 'source \"$lib\"; step inner'"

# A process that holds a lock on a scratch file, as another package manager
# holds apt's, until a line is written to $release or this script ends:
# flock, and what it runs, end with their parents (setpriv), and neither
# keeps this script's output open.
lockfile=$scratch/lock
release=$scratch/release
mkfifo "$release"
hold_lock() {
    if [ "$holder" -gt 0 ]; then kill "$holder" 2>/dev/null || true; fi
    setpriv --pdeathsig KILL -- flock "$lockfile" setpriv --pdeathsig KILL -- head -n 1 "$release" \
        </dev/null >/dev/null 2>&1 &
    holder=$!
    local deadline=$((SECONDS + 10))
    until lock_holders "$lockfile" | grep -q .; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "flock did not take the lock within 10 s" >&2; exit 1; }
        sleep 0.1
    done
}
# The holder lets go once the wait has said whom it waits for, and the
# wait has said nothing more for a second: a wait that went on while the
# lock was held would have said so by then.
hold_lock
check "the wait for a lock names its holder and goes on once it lets go" 0 \
    "^Waiting for another package manager to finish: process $holder \(flock\) holds apt's lock \(waiting up to 30 s\)$" \
    "{ wait_for_locks 30 '$lockfile'; echo 'the wait ended'; } | while IFS= read -r line; do
         echo \"\$line\"
         case \$line in Waiting*)
             if IFS= read -r -t 1 next; then echo \"went on while the lock was held: \$next\"; fi
             echo >'$release' ;;
         esac
     done
     if lock_holders '$lockfile' | grep -q .; then echo 'hidden holder'; fi"
hold_lock
check "the wait for a lock gives up at its limit and ends the script" 1 \
    "^Gave up after 1 s: process $holder \(flock\) still holds apt's lock" \
    "wait_for_locks 1 '$lockfile'; echo 'script went on'"

if [ "$(id -u)" -eq 0 ]; then
    mkdir "$scratch/users"
    chown nobody "$scratch/users"
    check "a script run as root in a user's checkout stops" 1 \
        "^This checkout belongs to nobody, but bash runs as root here" \
        "cd users; stop_if_root_in_a_users_checkout; echo 'script went on'"
    check "a script run as root in root's checkout goes on" 0 '^done$' "stop_if_root_in_a_users_checkout; echo done"
else
    echo "skipped: a script run as root in a user's checkout (this test does not run as root)"
fi

verdict "the helpers' checks"
