# Helpers shared by the scripts in this folder; sourced, not run.

# Seconds since the sourcing script started, as m:ss.
elapsed() { printf '%d:%02d' $((SECONDS / 60)) $((SECONDS % 60)); }

# A step's heading, with the time since the script started.
step() { printf '\n=== %s  [%s]\n' "$*" "$(elapsed)"; }

# Runs a command with its output kept in a log, which is shown (or its end,
# for a log named with --log, which is appended to and kept) only if the
# command fails.
quietly() {
    local log keep=false status=0
    if [ "$1" = --log ]; then
        log=$2 keep=true
        shift 2
    else
        log=$(mktemp)
    fi
    "$@" >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        if $keep; then
            echo "That failed. The end of $log:" >&2
            tail -n 40 "$log" >&2
        else
            cat "$log" >&2
        fi
    fi
    $keep || rm -f "$log"
    return "$status"
}

# Runs a command and, while it runs, says every 30 seconds how long it has
# been running, so that a long quiet stretch can be told from a hang.
ticking() {
    local started=$SECONDS ticker status=0
    while sleep 30; do printf '  ... still working, %d s\n' $((SECONDS - started)); done &
    ticker=$!
    "$@" || status=$?
    if [ "$ticker" -gt 0 ]; then
        kill "$ticker" 2>/dev/null || true
        wait "$ticker" 2>/dev/null || true
    fi
    return "$status"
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
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
        cmake --build "$build" --parallel "$(nproc)" &&
        cmake --install "$build"
}

# The project version that a build folder was configured with.
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# This machine's apt source files, in either format.
apt_source_files() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && echo "$file"
    done
    return 0
}
