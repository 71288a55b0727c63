#!/usr/bin/env bash
# The scripts' shared helpers (scripts/lib.sh): a failing command stops
# quietly, ticking and strictly, also inside a function of the script's,
# where bash would otherwise ignore set -e; quietly shows the output of what
# failed and nothing of what worked; ticking's ticker ends with it; scripts
# called by a script keep its
# clock; the wait for apt's lock names the process that holds it, goes on
# once it lets go and gives up at its limit, and another failure of apt's
# ends the script; sharded runs each test of a GoogleTest program once and
# fails if a shard fails; a script run as root in a user's checkout stops.
#
#   bash tests/scripts/lib_test.sh      (CTest runs it)
source "$(dirname "$0")/checks.sh"
lib=$project/scripts/lib.sh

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

# apt-get as it answers while another package manager holds the lock that
# it needs (its words, as apt 2.6 and 3.0 say them), until $held is gone,
# and then as it answers to a package that it does not know, or with
# success.
held=$scratch/held
apt_stand_in='apt() {
    if [ -e "'$held'" ]; then
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
        echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
        return 100
    fi
    if [ "${1:-}" = unknown ]; then echo "E: Unable to locate package unknown" >&2; return 100; fi
    echo "apt did its work"
}'
# The holder lets go once the wait has said whom it waits for, and the
# wait has said nothing more for a second: a wait that went on while the
# lock was held would have said so by then.
touch "$held"
check "the wait for apt's lock names its holder and goes on once it lets go" 0 \
    "^Waiting for another package manager to finish: process 4242 \(unattended-upgr\) holds apt's lock \(waiting up to 30 s\)$" \
    "$apt_stand_in
     { apt_when_free 30 - apt; echo 'the wait ended'; } | while IFS= read -r line; do
         echo \"\$line\"
         case \$line in
             Waiting*) if IFS= read -r -t 1 next; then echo \"went on while the lock was held: \$next\"; fi
                       rm '$held' ;;
             'apt did its work') worked=1 ;;
             'the wait ended') [ -n \"\${worked:-}\" ] || echo 'the wait ended, but apt had not run' ;;
         esac
     done"
touch "$held"
check "the wait for apt's lock gives up at its limit and ends the script" 1 \
    "^Gave up after 1 s: process 4242 \(unattended-upgr\) still holds apt's lock" \
    "$apt_stand_in; apt_when_free 1 - apt; echo 'script went on'"
rm -f "$held"
check "another failure of apt ends the script with its status, after the end of its log" 100 \
    "^E: Unable to locate package unknown$" \
    "$apt_stand_in; apt_when_free 30 '$scratch/apt.log' apt unknown; echo 'script went on'"

# A GoogleTest program as sharding sees it: it lists five tests, runs its
# shard's share of them, and fails where it runs the one named $FAILING.
sharded_program=$scratch/sharded_program
cat >"$sharded_program" <<'PROGRAM'
#!/usr/bin/env bash
tests=(A B C D E)
if [ "${1:-}" = --gtest_list_tests ]; then
    echo "Suite."
    printf '  %s\n' "${tests[@]}"
    exit 0
fi
status=0
for i in "${!tests[@]}"; do
    [ $((i % GTEST_TOTAL_SHARDS)) -eq "$GTEST_SHARD_INDEX" ] || continue
    echo "ran ${tests[i]}"
    [ "${tests[i]}" != "${FAILING:-}" ] || status=1
done
exit "$status"
PROGRAM
chmod +x "$sharded_program"
check "sharded runs each test once, in shards side by side" 0 \
    '^ran A ran B ran C ran D ran E $' "sharded '$sharded_program' | sort | tr '\n' ' '"
check "sharded fails when one shard fails, and shows every shard's output" 1 \
    '^ran A ran B ran C ran D ran E $' "FAILING=C sharded '$sharded_program' | sort | tr '\n' ' '"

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
