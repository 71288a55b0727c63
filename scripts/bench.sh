#!/usr/bin/env bash
# Measures how fast Fractal draws and writes each benchmark's figures,
# dated, with the machine and the versions that drew them, to
# bench/results/, a file a benchmark and Debian release (this machine's
# codename: bookworm, trixie):
#
#   scripts/bench.sh [desktop | web]    after scripts/test.sh, which builds them
#
#   desktop   build/bench/fractal_bench: drawFractal, the math library's
#             floor, and display() against OpenGL's floor in a window
#             (bench/results/desktop-<codename>.md)
#   web       node bench/web_bench.mjs: the page in each browser engine,
#             against WebGL's floor (bench/results/web-<codename>.md)
#
# Both when none is named. docs/performance.md and docs/web.md say what is
# measured, how, and the goals; the figures stand only in these files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -le 1 ] || usage_error "it takes one benchmark at most"
case "${1:-}" in
    "" | desktop | web) ;;
    *) usage_error "no benchmark $1" ;;
esac
which=${1:-desktop web}

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
package_version() { dpkg-query -W -f='${Package} ${Version}' "$1" 2>/dev/null || echo "$1 not installed"; }

# write_figures FILE TITLE VERSIONS COMMAND...: runs a benchmark, showing
# its output, and writes it to FILE under TITLE with the date, the machine
# and the versions named.
write_figures() {
    local file=$1 title=$2 versions=$3 output
    shift 3
    output=$(mktemp)
    at_exit rm -f "$output"
    "$@" | tee "$output"
    mkdir -p "$(dirname "$file")"
    {
        echo "# $title"
        echo
        echo "Written by \`scripts/bench.sh\` (\`$*\`) on $(date -u '+%Y-%m-%d at %H:%M UTC'), on a machine with" \
            "$(nproc) cores ($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)) and $(($(sed -n 's/^MemTotal: *\([0-9]*\) kB$/\1/p' /proc/meminfo) / 1048576)) GiB," \
            "$(. /etc/os-release && echo "$PRETTY_NAME"); $versions."
        echo
        echo '```text'
        cat "$output"
        echo '```'
    } >"$file"
    echo "Written to $file"
}

for benchmark in $which; do
    case "$benchmark" in
        desktop)
            step "The desktop benchmark"
            bash scripts/build.sh release fractal_bench
            write_figures "bench/results/desktop-$codename.md" "The desktop program's speed" \
                "$(g++ --version | sed -n 1p), $(package_version libgl1-mesa-dri)" build/bench/fractal_bench
            ;;
        web)
            step "The web page's benchmark"
            mapfile -t browsers < <(record tests/web/engines.json 'records[].package')
            versions=$(for package in emscripten "${browsers[@]}" libgl1-mesa-dri; do package_version "$package"; echo; done | paste -sd ',' - | sed 's/,/, /g')
            write_figures "bench/results/web-$codename.md" "The web page's speed" "$versions, Node.js $(node --version)" node bench/web_bench.mjs
            ;;
    esac
done
