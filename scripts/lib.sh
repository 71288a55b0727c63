# Helpers shared by the scripts in this folder; sourced, not run.
#
# quietly, ticking and strictly end the calling script when their command
# fails, as a failing command does under set -e. Call them as statements of
# their own, never in a condition or before || or &&: bash ignores set -e
# inside anything run there, so a failing command in a function would go
# unnoticed.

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
    local started=$SECONDS ticker
    while sleep 30; do printf '  ... still working, %d s\n' $((SECONDS - started)); done &
    ticker=$!
    strictly "$@"
    local status=$strict_status
    if [ "$ticker" -gt 0 ]; then
        kill "$ticker" 2>/dev/null || true
        wait "$ticker" 2>/dev/null || true
    fi
    [ "$status" -eq 0 ] || exit "$status"
}

# Builds a CMake project of someone else's for another platform and
# installs it into a prefix: the Windows and web builds' own copies of their
# dependencies.
#
#   cross_build_dependency SOURCE BUILD TOOLCHAIN PREFIX [-DNAME=VALUE...]
cross_build_dependency() {
    local source=$1 build=$2 toolchain=$3 prefix=$4
    shift 4
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$build" --parallel "$(nproc)"
    cmake --install "$build"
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
