#!/usr/bin/env bash
# Builds Fractal as a web page with Debian's Emscripten into build-web/
# (index.html, fractal.js, fractal.wasm), and serves or tests it:
#
#   scripts/web.sh [build]  build the page
#   scripts/web.sh serve    build it and serve build-web/ on 127.0.0.1 (PORT,
#                           default 8000)
#   scripts/web.sh test     build it with the unit tests of the geometry and
#                           of the page's immediate-mode layer, run those
#                           under Node, then the page's tests in each
#                           browser engine of tests/web/engines.json
#
# As root or with sudo, on Debian 12 or 13; exits non-zero if a step fails.
# docs/web.md says what the page does and what its tests prove.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"

[ $# -le 1 ] || usage_error "it takes one argument at most"
mode=${1:-build}
case "$mode" in
    build | serve | test) ;;
    *) usage_error "unknown argument: $mode" ;;
esac

bash scripts/install-deps.sh "$([ "$mode" = test ] && echo web-test || echo web)"
out=$PWD/build-web
deps=$out/deps
# Emscripten's optimiser looks for Debian's JavaScript modules here, also
# where the machine's Node is not Debian's.
export NODE_PATH=/usr/share/nodejs

if [ "$mode" = test ]; then
    step "GoogleTest for the web"
    if [ -f "$deps/lib/libgtest.a" ]; then
        echo "already built in $deps"
    else
        echo "from Debian's googletest sources (log shown only on failure)"
        mapfile -t launcher < <(ccache_launcher emscripten)
        # gtest alone: only a test of this machine's own build matches with gmock.
        ticking quietly cross_build_dependency /usr/src/googletest "$out/src/googletest-build" \
            /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake "$deps" -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=OFF \
            "${launcher[@]}"
    fi
    step "The page, and the geometry's tests under Node"
    bash scripts/build.sh web
    ticking ctest --preset web --parallel "$(nproc)"
else
    step "The page"
    bash scripts/build.sh web -DBUILD_TESTING=OFF
fi
stat -c '  %n: %s bytes' "$out/index.html" "$out/fractal.js" "$out/fractal.wasm"

if [ "$mode" = test ]; then
    mapfile -t titles < <(record tests/web/engines.json 'records[].title')
    step "The page end to end in $(printf '%s, ' "${titles[@]}" | sed 's/, $//')"
    bash scripts/build.sh tools fractal_screenshot
    mapfile -t packages < <(record tests/web/engines.json 'records[].package')
    dpkg-query -W -f='  ${Package} ${Version}\n' "${packages[@]}"
    # The page's tests, and beside them the tests of what drives the
    # browsers, which mostly wait (for a browser that never answers, for
    # one that ends), ending with this script: their output follows the
    # page's.
    export FRACTAL_WEB_DIR=$out
    drivers=$(mktemp)
    at_exit rm -f "$drivers"
    setpriv --pdeathsig KILL -- node --test tests/web/engines_test.mjs tests/web/page_scripts_test.mjs \
        tests/web/browsers_test.mjs >"$drivers" 2>&1 &
    drivers_pid=$!
    strictly ticking node --test tests/web/page_test.mjs
    page_status=$strict_status
    drivers_status=0
    wait "$drivers_pid" || drivers_status=$?
    echo
    echo "The tests of the browsers' drivers, the engines' records and the page's scripts:"
    cat "$drivers"
    # Each runner's status, unchanged: the page's first.
    if [ "$page_status" -ne 0 ]; then exit "$page_status"; fi
    if [ "$drivers_status" -ne 0 ]; then exit "$drivers_status"; fi
fi

if [ "$mode" = serve ]; then
    port=${PORT:-8000}
    step "Serving $out"
    echo "Open http://127.0.0.1:$port/ in a browser (Ctrl-C stops the server)."
    exec python3 -m http.server --bind 127.0.0.1 --directory "$out" "$port"
fi
