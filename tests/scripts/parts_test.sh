#!/usr/bin/env bash
# The test command's parts (scripts/test.sh), with stand-ins for the scripts
# and tools that they run, one after another and side by side alike: only
# the parts named run, in the command's order whatever the order named; no
# name runs them all, as its usage lists them; an unknown name gives the
# usage and status 2 and runs nothing; the end says each part's time, one
# line a part that ran, just before the last line, which counts only the
# parts that ran; a part that fails fails the command, and the others still
# run; each part installs what it needs, once for all the parts named. Side
# by side, each part's output stands under its own heading.
#
#   bash tests/scripts/parts_test.sh      (CTest runs it)
source "$(dirname "$0")/checks.sh"

# The command's own script and helpers, with stand-ins for everything that
# the parts run: each notes that it ran, and fails if PLANT names it.
copy=$scratch/project
mkdir -p "$copy/scripts" "$scratch/bin"
cp -r "$project/scripts/test.sh" "$project/scripts/lib.sh" "$project/scripts/lib" "$copy/scripts/"
cp "$project/CMakePresets.json" "$copy/"
for script in install-deps build static-checks package-check web; do
    stand_in "$script" "$copy/scripts/$script.sh"
done
for command in ctest cmake dpkg-query; do
    stand_in "$command" "$scratch/bin/$command"
done

# run EXPECTED-STATUS [PLANT=NAMES] PART...: runs the copy's test.sh; its
# output is in $out, what it ran in $ran.
out=$scratch/out
run() {
    local expected=$1 status=0
    shift
    rm -f "$ran"
    touch "$ran"
    env PATH="$scratch/bin:$PATH" "$@" >"$out" 2>&1 || status=$?
    [ "$status" -eq "$expected" ] || failed "exit status $status, not $expected"
}
# failed WHAT: the case fails, showing the command's output.
failed() {
    fail "$case: $1"
    indented <"$out"
}
# The headings of the parts that ran, in order, and the lines from the one
# before the times to the last.
headings() { sed -n 's/^=== \([a-z]*\): .*/\1/p' "$out" | paste -sd ' ' -; }
ending() { sed -n '/^Time of each part:$/,$p' "$out" | sed -E 's/ [0-9]+:[0-9]{2} / M:SS /; s/  \[[0-9]+:[0-9]{2}\]$//'; }
expect_ending() {
    [ "$(ending)" = "$(printf '%s\n' "$@")" ] || failed "its end is not: $(printf '%s | ' "$@")"
}

for way in --one-by-one --side-by-side; do
    case="$way: the parts named run, in the command's order, each once, and the end counts them"
    run 0 bash "$copy/scripts/test.sh" "$way" zink build zink
    [ "$(headings)" = "build zink" ] || failed "the parts that ran: $(headings)"
    [ "$(grep -c '^build release' "$ran")" -eq 1 ] || failed "build.sh release ran $(grep -c '^build release' "$ran") times"
    grep -q '^install-deps test zink$' "$ran" || failed "one install for both: $(grep install-deps "$ran")"
    grep -q '^web\|^static\|^package\|sanitize' "$ran" && failed "it ran what other parts run"
    expect_ending "Time of each part:" "  build        M:SS  passed" "  zink         M:SS  passed" "All 2 parts passed"

    case="$way: no part named runs them all, as its usage lists them"
    all=$(bash "$copy/scripts/test.sh" --help | sed -n 's/^  \([a-z][a-z]*\)  .*/\1/p' | paste -sd ' ' -)
    count=$(wc -w <<<"$all")
    run 0 bash "$copy/scripts/test.sh" "$way"
    [ "$(headings)" = "$all" ] || failed "the parts that ran: $(headings), not $all"
    grep -q '^install-deps test zink static package web-test$' "$ran" || failed "one install for all: $(grep install-deps "$ran")"
    [ "$(grep -c '^build release' "$ran")" -eq 1 ] || failed "build.sh release ran $(grep -c '^build release' "$ran") times"
    if [ "$(ending | wc -l)" -ne $((count + 2)) ] || [ "$(ending | tail -n 1)" != "All $count parts passed" ]; then
        failed "its end"
    fi

    case="$way: a part that fails fails the command, and the parts after it run"
    run 1 env PLANT=static-checks bash "$copy/scripts/test.sh" "$way" package static web
    [ "$(headings)" = "static package web" ] || failed "the parts that ran: $(headings)"
    expect_ending "Time of each part:" "  static       M:SS  FAILED (exit status 3)" "  package      M:SS  passed" \
        "  web          M:SS  passed" "FAILED: 1 of 3 parts: static"

    case="$way: the web page alone installs only what it needs"
    run 0 bash "$copy/scripts/test.sh" "$way" web
    [ "$(cat "$ran")" = "$(printf 'install-deps web-test\nweb test')" ] || failed "it ran: $(paste -sd ';' "$ran")"
    expect_ending "Time of each part:" "  web          M:SS  passed" "All 1 part passed"
done

# Each part alone installs what it needs (its use of install-deps.sh), and
# no other part's.
for case in "build test" "softpipe test" "zink zink" "static static" "sanitize test" "package package" "web web-test"; do
    read -r part use <<<"$case"
    case="the $part part alone installs install-deps.sh $use"
    run 0 bash "$copy/scripts/test.sh" --one-by-one "$part"
    [ "$(grep '^install-deps' "$ran")" = "install-deps $use" ] || failed "it ran: $(grep '^install-deps' "$ran")"
done

case="side by side, each part's output stands under its own heading"
run 0 bash "$copy/scripts/test.sh" --side-by-side build static web
# Each heading, and the line that follows it.
under=$(grep -A 2 '^=== ' "$out" | grep -E '^(=== [a-z]+:|said by)' | sed 's/^=== \([a-z]*\):.*/\1:/' | paste -sd ' ' -)
case "$under" in
    "build: said by build release said by ctest --preset release"*"static: said by static-checks "*"web: said by web test") ;;
    *) failed "the parts' output is not under their headings: $under" ;;
esac

case="an unknown part gives the usage and status 2, and runs nothing"
run 2 bash "$copy/scripts/test.sh" build nonsense
[ -s "$ran" ] && failed "it ran: $(paste -sd ';' "$ran")"
grep -q '^test.sh: no part named nonsense$' "$out" || failed "it does not name the unknown part"
grep -q '^  web        the web page' "$out" || failed "its usage does not list the parts"

verdict "the test command's checks"
