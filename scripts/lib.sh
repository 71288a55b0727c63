# Helpers shared by the scripts in this folder; sourced, not run:
#
#   source scripts/lib.sh      from a script of this folder, after cd to the checkout
#
# quietly and ticking end the calling script when their command fails, as
# a failing command does under set -e; strictly sets strict_status instead
# and lets the script go on. Call all three as statements of their own,
# never in a condition or before || or &&: bash ignores set -e inside
# anything run there, so a failing command in a function would go
# unnoticed.

# The comment block at the top of the script that is running, without its
# "# " marks: what it does and how to call it. A script whose usage says
# more defines usage() again, after sourcing this file.
script_comment() { sed -e '1{/^#!/d}' -e '/^\([^#]\|$\)/,$d' -e 's/^# \{0,1\}//' "$0"; }
usage() { script_comment; }

# Answers -h or --help among the arguments given with the usage, and ends
# the script there, before it has done anything.
answer_help() {
    local arg
    for arg in "$@"; do
        case "$arg" in -h | --help) usage; exit 0 ;; esac
    done
}

# Arguments that the script does not take: says what is wrong and how to
# call it, and ends the script with status 2.
usage_error() {
    {
        echo "$(basename "$0"): $*"
        echo
        usage
    } >&2
    exit 2
}

# only_sourced ARG...: ends a file that the scripts source, run instead:
# it answers -h and --help with its usage, and refuses anything else.
only_sourced() {
    answer_help "$@"
    usage_error "this file is sourced by the scripts, not run"
}

# Run rather than sourced, this file only says what it is.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then only_sourced "$@"; fi

# at_exit COMMAND: runs the command (a string) when the script ends,
# however it ends, before the steps added earlier. In a subshell (a part,
# say), the steps added there run when the subshell ends.
at_exit_steps=()
at_exit_shell=
at_exit() {
    if [ "$at_exit_shell" != "$BASHPID" ]; then
        at_exit_shell=$BASHPID
        at_exit_steps=()
        trap 'for at_exit_step in "${at_exit_steps[@]}"; do eval "$at_exit_step" || true; done' EXIT
    fi
    at_exit_steps=("$1" "${at_exit_steps[@]}")
}

# Stops a script that runs as root (through sudo, say) in a checkout that
# belongs to someone else: what it built would belong to root, and the
# checkout's owner could neither rebuild nor remove it. Run as that user,
# the scripts ask sudo for installing packages alone.
stop_if_root_in_a_users_checkout() {
    local owner
    owner=$(stat -c %U .)
    if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u .)" -ne 0 ]; then
        echo "This checkout belongs to $owner, but $(basename "$0") runs as root here${SUDO_USER:+ (through sudo)}:" >&2
        echo "what it builds would belong to root, and $owner could not rebuild or remove it." >&2
        echo "Run it as $owner, without sudo: it asks sudo for installing packages alone." >&2
        exit 1
    fi
}

# One clock for a whole command: the first script to source this sets it,
# and the scripts it calls inherit it.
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

# strictly COMMAND...: runs a command, or one of the script's functions, in
# a subshell where a failing command stops it as set -e would, and sets
# strict_status to how it ended (it does not end the script).
strictly() {
    set +e
    (
        set -e
        "$@"
    )
    strict_status=$?
    set -e
}

# part NAME WHAT COMMAND...: runs one part of a command (the test command's,
# CI's) under its heading, "NAME: WHAT", as strictly does, and notes its
# time and verdict for parts_verdict. A part that fails does not stop the
# script.
part_times=()
parts_failed=()
parts_ran=0
part() {
    local name=$1 what=$2 started=$SECONDS
    shift 2
    step "$name: $what"
    strictly "$@"
    part_ended "$name" "$strict_status" $((SECONDS - started))
}

# part_ended NAME STATUS SECONDS: notes how a part ended, for parts_verdict.
part_ended() {
    local name=$1 status=$2 seconds=$3 verdict=passed
    if [ "$status" -ne 0 ]; then
        verdict=FAILED
        parts_failed+=("$name")
        echo "--- $name: failed"
    fi
    parts_ran=$((parts_ran + 1))
    part_times+=("$(printf '  %-9s %d:%02d  %s' "$name" $((seconds / 60)) $((seconds % 60)) "$verdict")")
}

# Parts side by side. start_part NAME WHAT COMMAND... starts a part as part
# would run it, but in the background, with its output kept in a log of its
# own and nothing to read on its input. finish_parts waits for every part
# started, says each one's end as it comes, then shows each part's output
# under its heading, in the order they were started, and notes each part's
# time and verdict for parts_verdict. Each part runs in a process group of
# its own, which ends with the script, however it ends but SIGKILL.
started_parts=()
declare -A part_pid part_what
parts_dir=
start_part() {
    local name=$1 what=$2
    shift 2
    if [ -z "$parts_dir" ]; then
        parts_dir=$(mktemp -d)
        at_exit 'end_parts; rm -rf "$parts_dir"'
        trap 'exit 130' INT
        trap 'exit 143' TERM
    fi
    part_what[$name]=$what
    set -m # each part a process group of its own
    (
        started=$SECONDS
        strictly "$@"
        echo "$strict_status $((SECONDS - started))" >"$parts_dir/$name.end"
    ) >"$parts_dir/$name.log" 2>&1 </dev/null &
    part_pid[$name]=$!
    set +m
    started_parts+=("$name")
}

# Ends the process groups of the parts that still run.
end_parts() {
    local name
    for name in "${started_parts[@]}"; do
        if [ "${part_pid[$name]:-0}" -gt 0 ] && [ ! -e "$parts_dir/$name.end" ]; then
            kill -TERM -- "-${part_pid[$name]}" 2>/dev/null || true
        fi
    done
}

finish_parts() {
    local name pending=("${started_parts[@]}") left pids status seconds
    while [ ${#pending[@]} -gt 0 ]; do
        left=()
        pids=()
        for name in "${pending[@]}"; do pids+=("${part_pid[$name]}"); done
        wait -n "${pids[@]}" 2>/dev/null || true # any part's end; its verdict is in its file
        for name in "${pending[@]}"; do
            if [ -e "$parts_dir/$name.end" ] || ! kill -0 "${part_pid[$name]}" 2>/dev/null; then
                read -r status seconds <"$parts_dir/$name.end" 2>/dev/null || status=1
                echo "  $name $([ "$status" -eq 0 ] && echo passed || echo FAILED)  [$(elapsed)]"
            else
                left+=("$name")
            fi
        done
        pending=("${left[@]}")
    done
    for name in "${started_parts[@]}"; do
        step "$name: ${part_what[$name]}"
        cat "$parts_dir/$name.log"
        status=1 seconds=0
        read -r status seconds <"$parts_dir/$name.end" 2>/dev/null || echo "--- $name: ended without a verdict"
        part_ended "$name" "$status" "$seconds"
    done
    started_parts=()
}

# Says each part's time and verdict, a line a part, then one line: all the
# parts that ran passed, or which failed; and then fails if any did.
parts_verdict() {
    echo
    echo "Time of each part:"
    printf '%s\n' "${part_times[@]}"
    if [ ${#parts_failed[@]} -eq 0 ]; then
        echo "All $parts_ran part$([ "$parts_ran" -eq 1 ] || echo s) passed  [$(elapsed)]"
    else
        echo "FAILED: ${#parts_failed[@]} of $parts_ran parts: $(printf '%s; ' "${parts_failed[@]}" | sed 's/; $//')  [$(elapsed)]"
        return 1
    fi
}

# quietly [--log FILE] COMMAND...: runs a command with its output kept in a
# log. If it fails, shows the log (or, for a named log, which is appended to
# and kept, its end) and ends the script with the command's status.
quietly() {
    local log keep=false
    if [ "$1" = --log ]; then
        log=$2 keep=true
        shift 2
    else
        log=$(mktemp)
    fi
    strictly "$@" >>"$log" 2>&1
    local status=$strict_status
    if [ "$status" -ne 0 ]; then
        if $keep; then
            echo "That failed (exit status $status). The end of $log:" >&2
            tail -n 40 "$log" >&2
        else
            cat "$log" >&2
            echo "That failed (exit status $status): $*" >&2
        fi
    fi
    $keep || rm -f "$log"
    [ "$status" -eq 0 ] || exit "$status"
}

# ticking COMMAND...: runs a command and, while it runs, says every 30
# seconds how long it has been running, so that a long quiet stretch can be
# told from a hang. Ends the script if the command fails.
ticking() {
    local started=$SECONDS ticker stop
    # The ticker waits on a pipe that only this shell writes to: a read that
    # times out after 30 s is a tick, and the pipe's end, when this shell
    # closes it or dies, ends the ticker at once. Ended so, rather than by a
    # signal that may come before it is ready, it never outlives the command
    # and holds the script's output open for whoever reads it (a pipe, a
    # test runner). The command does not get the pipe, so nothing that it
    # leaves running can keep the ticker alive.
    exec {stop}> >(
        while :; do
            waited=0
            read -r -t 30 || waited=$?
            [ "$waited" -gt 128 ] || exit 0 # the pipe's end, not a timeout
            printf '  ... still working, %d s\n' $((SECONDS - started))
        done
    )
    ticker=$!
    strictly "$@" {stop}>&-
    local status=$strict_status
    exec {stop}>&-
    if [ "${ticker:-0}" -gt 0 ]; then wait "$ticker" 2>/dev/null || true; fi
    [ "$status" -eq 0 ] || exit "$status"
}

# apt_when_free LIMIT LOG COMMAND...: runs an apt-get command (COMMAND),
# its output added to the file LOG, or shown as it runs where LOG is -.
# While another package manager (an automatic update, say) holds one of
# apt's or dpkg's locks, apt fails at once and names the process: this says
# so once and tries again every 2 seconds, up to LIMIT seconds; past that,
# it says so and ends the script with status 1, apt having done nothing.
# Any other failure ends the script with apt's status, after the log's end.
apt_when_free() {
    local limit=$1 log=$2 started=$SECONDS errors holder waiting=false
    shift 2
    errors=$(mktemp)
    while :; do
        if [ "$log" = - ]; then
            strictly "$@" 2> >(tee "$errors" >&2)
        else
            strictly "$@" >>"$log" 2> >(tee "$errors" >>"$log")
        fi
        wait $! || true # until tee has written all of apt's errors
        [ "$strict_status" -ne 0 ] || break
        # "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)"
        if ! grep -q '^E: Could not get lock ' "$errors"; then
            [ "$log" = - ] || { echo "That failed (exit status $strict_status). The end of $log:"; tail -n 40 "$log"; } >&2
            rm -f "$errors"
            exit "$strict_status"
        fi
        holder=$(sed -n 's/^E: Could not get lock .* It is held by \(process [0-9]* ([^)]*)\).*/\1/p' "$errors" | head -n 1)
        holder=${holder:-another process}
        if ! $waiting; then
            echo "Waiting for another package manager to finish: $holder holds apt's lock (waiting up to $limit s)"
            waiting=true
        fi
        if [ $((SECONDS - started)) -ge "$limit" ]; then
            echo "Gave up after $limit s: $holder still holds apt's lock. Let it finish or stop it, then run this again." >&2
            rm -f "$errors"
            exit 1
        fi
        sleep 2
    done
    rm -f "$errors"
    if $waiting; then echo "The other package manager has finished after $((SECONDS - started)) s"; fi
}

# sharded TEST [ARG...]: runs a GoogleTest program's tests in as many shards
# as there are cores (or tests, if fewer), side by side (GoogleTest's
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), each ending with this script;
# shows each shard's output in turn once all have ended, and fails if any
# failed.
sharded() {
    local shards tests logs pids=() i failed=0
    tests=$("$1" --gtest_list_tests | grep -c '^  ') || true
    shards=$(nproc)
    [ "$tests" -ge "$shards" ] || shards=$((tests > 0 ? tests : 1))
    logs=$(mktemp -d)
    at_exit "rm -rf '$logs'"
    for ((i = 0; i < shards; i++)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i setpriv --pdeathsig KILL -- "$@" >"$logs/$i" 2>&1 &
        pids+=($!)
    done
    for ((i = 0; i < shards; i++)); do
        wait "${pids[i]}" || failed=1
        cat "$logs/$i"
    done
    return "$failed"
}

# ccache_launcher [emscripten]: the CMake settings, a line each, that
# compile through ccache where it is installed (none where it is not), with
# the paths in this checkout made relative (CCACHE_BASEDIR), so that a
# build of sources compiled before, in any folder of any clone, takes the
# objects from ccache's cache (~/.cache/ccache) instead of compiling them
# again. Emscripten's compiler is a script that runs Debian's clang, whose
# versions ccache cannot read from it: it is told apart by both versions, as
# `emcc -v` names them.
ccache_launcher() {
    command -v ccache >/dev/null || return 0
    # The settings go into the launcher itself, so that whatever runs the
    # build later (make, a user's cmake --build) compiles as this does.
    local launcher="env;CCACHE_BASEDIR=$PWD"
    if [ "${1:-}" = emscripten ]; then
        launcher+=";CCACHE_COMPILERCHECK=string:$(emcc -v 2>&1 | head -n 2 | tr '\n;' '  ')"
    fi
    launcher+=";ccache"
    printf '%s\n' "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"
}

# Builds a CMake project of someone else's for another platform and
# installs it into a prefix: the Windows and web builds' own copies of their
# dependencies.
#
#   cross_build_dependency SOURCE BUILD TOOLCHAIN PREFIX [-DNAME=VALUE...]
cross_build_dependency() {
    local source=$1 build=$2 toolchain=$3 prefix=$4
    shift 4
    # A static library compiles without waiting for the ones that it links
    # (GoogleTest's gtest_main beside gtest), so that both cores are busy.
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_OPTIMIZE_DEPENDENCIES=ON "$@"
    cmake --build "$build" --parallel "$(nproc)"
    cmake --install "$build"
}

# record FILE QUERY: a jq query over one of the project's records, a value
# a line: tests/web/engines.json (the browser engines) or
# scripts/platforms.json (the platforms). In the query, `records` is the
# file's records by name, without its comments (members named //...).
# install-deps.sh installs jq before it reads one.
record() {
    jq -r "def records: with_entries(select(.key | startswith(\"//\") | not)); $2" \
        "$(dirname "${BASH_SOURCE[0]}")/../$1"
}

# The folder that holds the end-to-end tests that prove a platform of
# scripts/platforms.json: this machine's own, in its build's folder; one
# with a launcher, in its build's e2e/, a native build of those tests
# (scripts/platform.sh makes it) apart from this machine's own.
e2e_folder() {
    local preset folder
    preset=$(record scripts/platforms.json ".[\"$1\"].preset")
    folder=$(preset_folder "$preset")
    if [ "$(record scripts/platforms.json ".[\"$1\"].launcher | length")" -eq 0 ]; then
        echo "$folder"
    else
        echo "$folder/e2e"
    fi
}

# The folder that a CMake preset builds in, relative to the checkout, from
# CMakePresets.json: its own binaryDir or the nearest one it inherits.
preset_folder() {
    jq -r --arg name "$1" '
        .configurePresets as $all
        | def preset($n): $all[] | select(.name == $n);
          def folder: .binaryDir // (.inherits // empty | (if type == "array" then .[0] else . end) as $parent | preset($parent) | folder);
        preset($name) | folder | sub("\\$\\{sourceDir\\}/"; "") | sub("\\$\\{presetName\\}"; $name)' \
        "$(dirname "${BASH_SOURCE[0]}")/../CMakePresets.json"
}

# The project version that a build folder was configured with.
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# The first Debian mirror in this machine's apt sources, in either format.
debian_mirror() {
    local file
    for file in $(apt_source_files); do
        sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\).*/\2/p' -e 's/^URIs: *\([^ ]*\).*/\1/p' "$file"
    done | grep -v -- '-security' | head -n 1
}

# This machine's apt source files, in either format.
apt_source_files() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && echo "$file"
    done
    return 0
}
