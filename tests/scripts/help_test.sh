#!/usr/bin/env bash
# Every script of the project is safe to ask: -h and --help give its usage
# and exit status 0, an argument that it does not take gives the usage on
# standard error and status 2, and either way it does nothing else: none of
# the commands that install, build, test or start anything runs, and no
# file appears. The scripts run from a copy of the project, with stand-ins
# for those commands that only note that they ran. The entry points
# (scripts/ and .ci/run) run as a reader types them, by their path, so
# that one that is not executable fails here.
#
#   bash tests/scripts/help_test.sh      (CTest runs it)
source "$(dirname "$0")/checks.sh"

copy=$scratch/project
mkdir "$copy"
(cd "$project" && tar -c --exclude=node_modules scripts .ci tests bench CMakePresets.json) | tar -x -C "$copy"
stubs=$scratch/stubs
mkdir "$stubs"
# The browsers and the platforms' launchers from their records, and every
# other command that the scripts run to install, build, test or start.
mapfile -t browsers < <(record tests/web/engines.json 'records[].program')
mapfile -t launchers < <(record scripts/platforms.json 'records[].launcher[]')
for command in apt-get apt dpkg dpkg-query sudo cmake ctest cpack make g++ node npm git debootstrap mmdebstrap \
    chroot mount umount wineserver Xvfb xvfb-run clang-format clang-tidy cppcheck python3 \
    lintian setpriv "${browsers[@]}" "${launchers[@]}"; do
    stand_in "$command" "$stubs/$command"
done
listing() { (cd "$copy" && find . | sort); }

# ask SCRIPT EXPECTED-STATUS ARGUMENT...: runs the copy's SCRIPT with the
# arguments; it must end with the status, having shown its usage (its first
# line of comment) on standard output for status 0 or standard error for 2,
# and having done nothing.
ask() {
    local script=$1 expected=$2 status=0 out err first before
    shift 2
    rm -f "$ran"
    before=$(listing)
    case "$script" in
        *.mjs) PATH="$stubs:$PATH" "$(command -v node)" "$copy/$script" "$@" >"$scratch/out" 2>"$scratch/err" || status=$? ;;
        scripts/lib.sh | scripts/lib/* | scripts/platforms/* | tests/*) PATH="$stubs:$PATH" bash "$copy/$script" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$? ;;
        *) PATH="$stubs:$PATH" "$copy/$script" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$? ;;
    esac
    out=$(head -c 400 "$scratch/out")
    err=$(head -c 400 "$scratch/err")
    first=$(grep -m 1 -oP '^(#|//) \K.+' "$copy/$script")
    local shown=$out
    [ "$expected" -eq 0 ] || shown=$err
    if [ "$status" -ne "$expected" ]; then
        fail "$script $*: exit status $status, not $expected; it said: $out $err"
    elif ! grep -qF -- "$first" <<<"$shown"; then
        fail "$script $*: the usage (\"$first\") is not on standard $([ "$expected" -eq 0 ] && echo output || echo error); it said: $out $err"
    elif [ -s "$ran" ] && grep -v -- '--list-presets' "$ran" | grep -q .; then
        fail "$script $*: it ran $(grep -v -- '--list-presets' "$ran" | head -n 3 | tr '\n' ';')"
    elif [ "$(listing)" != "$before" ]; then
        fail "$script $*: files changed: $(diff <(echo "$before") <(listing) | grep '^[<>]' | head -n 3 | tr '\n' ' ')"
    else
        passed "$script $* -> $status"
    fi
}

mapfile -t scripts < <(cd "$copy" && ls scripts/*.sh scripts/lib/*.sh scripts/platforms/*.sh tests/scripts/*.sh .ci/run)
command -v node >/dev/null && scripts+=(bench/web_bench.mjs tests/web/page_picture.mjs)
for script in "${scripts[@]}"; do
    ask "$script" 0 --help
    ask "$script" 0 -h
    ask "$script" 2 --no-such-option
done
# Arguments that only some scripts could mistake for their own.
ask scripts/build.sh 2
ask scripts/build.sh 2 no-such-preset
ask scripts/install-deps.sh 2
ask scripts/install-deps.sh 2 no-such-use
ask scripts/web.sh 2 test serve
ask scripts/platform.sh 2
ask scripts/platform.sh 2 no-such-platform
ask scripts/platform.sh 2 arm64 --stress --stress
ask scripts/run.sh 2 -display
ask scripts/run.sh 2 -geometry 500x500 -iconic extra
DISPLAY='' ask scripts/run.sh 2 -iconic # no display: no screen for the toolkit's options
ask scripts/fresh-debian.sh 2 trixie
ask scripts/fresh-debian.sh 2 --source
ask scripts/fresh-debian.sh 2 --source /no/such/tarball.tar.gz trixie true
ask scripts/release.sh 2 1.2.0
ask scripts/release-check.sh 2
ask scripts/release-check.sh 2 /no/such/release
ask scripts/release-check.sh 2 /no/such/release no-such-proof
ask scripts/package-check.sh 2 no-such-platform
ask scripts/package-check.sh 2 windows # it makes no Debian package

verdict "the scripts' answers"
