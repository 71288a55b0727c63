#!/usr/bin/env bash
# The scripts' shared helpers (scripts/lib.sh): a failing command stops
# quietly, ticking and strictly, also inside a function of the script's,
# where bash would otherwise ignore set -e; quietly shows the output of what
# failed and nothing of what worked; ticking's ticker ends with it; scripts
# called by a script keep its
# clock; the wait for apt's lock, in any language, names the process that
# holds it, goes on once it lets go and gives up at its limit, and another
# failure of apt's ends the script; sharded runs each test of a GoogleTest program once and
# fails if a shard fails; a script that needs what is not installed says
# what to run; a script run as root in a user's checkout stops.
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
        indented <<<"$output"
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

# The real apt-get on folders of its own (an empty package database, no
# package lists), whose dpkg lock another process (perl, with fcntl, as
# dpkg locks) holds until it is killed: apt fails at once and names it.
# as_root runs apt-get as this user, who owns those folders. The holder
# ends with the check's shell, however that ends.
apt_dir=$scratch/apt
mkdir -p "$apt_dir/dpkg/updates" "$apt_dir/dpkg/info" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/log"
: >"$apt_dir/dpkg/status"
private_apt="-o Dir::State::status=$apt_dir/dpkg/status -o Dir::State::Lists=$apt_dir/lists -o Dir::Cache=$apt_dir/cache -o Dir::Log=$apt_dir/log"
cat >"$scratch/hold-lock.pl" <<'PERL'
use Fcntl;
open(my $lock, ">>", $ARGV[0]) or die "$ARGV[0]: $!";
fcntl($lock, F_SETLK, pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0)) or die "cannot lock $ARGV[0]: $!";
$| = 1;
print "held\n";
sleep 60;
PERL
hold_lock="as_root() { \"\$@\"; }
    exec {hold}< <(exec setpriv --pdeathsig KILL perl '$scratch/hold-lock.pl' '$apt_dir/dpkg/lock-frontend')
    holder=\$!
    IFS= read -r -t 10 held <&\"\$hold\" || { echo 'the lock was not taken within 10 s'; exit 1; }"

# The wait, in the user's language: English, and German in a locale where
# apt speaks it (with LANGUAGE=de: C.UTF-8 on Debian 12; Debian 13's C.UTF-8
# ignores LANGUAGE, as C does, and a German locale is there only where it is
# made). The holder lets go once the wait has said whom it waits for, and
# the wait has said nothing more for a second: a wait that went on while
# the lock was held would have said so by then.
languages=("en C.UTF-8")
for locale in C.UTF-8 de_DE.UTF-8; do
    if ! LANG=$locale LANGUAGE=de apt-get --help 2>/dev/null | grep -q '^Usage: '; then
        languages+=("de $locale")
        break
    fi
done
[ ${#languages[@]} -eq 2 ] || echo "skipped: the wait for apt's lock in German (apt speaks only English here, in every locale that it has)"
for language in "${languages[@]}"; do
    read -r language locale <<<"$language"
    check "with LANGUAGE=$language, the wait for apt's lock names its holder and goes on once it lets go" 0 \
        "^Waiting for another package manager to finish: process [0-9]+ \(perl\) holds apt's lock \(waiting up to 30 s\)$" \
        "$hold_lock
         export LANG=$locale LANGUAGE=$language
         { apt_when_free 30 - apt-get $private_apt install; echo 'the wait ended'; } | while IFS= read -r line; do
             echo \"\$line\"
             case \$line in
                 Waiting*) if IFS= read -r -t 1 next; then echo \"went on while the lock was held: \$next\"; fi
                           if [ \"\$holder\" -gt 0 ]; then kill \"\$holder\"; fi ;;
                 '0 upgraded, 0 newly installed'*) worked=1 ;;
                 'the wait ended') [ -n \"\${worked:-}\" ] || echo 'the wait ended, but apt had not run' ;;
             esac
         done"
done
check "the wait for apt's lock gives up at its limit and ends the script" 1 \
    "^Gave up after 1 s: process [0-9]+ \(perl\) still holds apt's lock" \
    "$hold_lock
     apt_when_free 1 - apt-get $private_apt install; echo 'script went on'"
check "another failure of apt ends the script with its status, after the end of its log" 100 \
    "^E: Unable to locate package no-such-package$" \
    "as_root() { \"\$@\"; }
     apt_when_free 30 '$scratch/apt.log' apt-get $private_apt install no-such-package; echo 'script went on'"

check "needs says what is missing and what to run, and ends the script" 1 \
    "^bash needs no-such-command, which is not installed here: run scripts/install-deps.sh test first\.$" \
    "needs test bash no-such-command; echo 'script went on'"
check "needs_npm_modules says that a folder's modules are missing and what to run, and ends the script" 1 \
    "^bash needs the npm modules of $scratch, which are not installed here: run scripts/install-deps.sh web-test first\.$" \
    "needs_npm_modules web-test '$scratch'; echo 'script went on'"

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
