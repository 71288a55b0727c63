#!/usr/bin/env bash
# Installs the Debian packages that one or more uses of Fractal need, only
# those that are missing, and removes them again:
#
#   scripts/install-deps.sh USE...
#
#   run          build and run the program
#   screenshot   the same, and picture its window where there is no display
#   test         the same, and the tests of the Linux build: what the test
#                command's build, softpipe and sanitize parts need
#   zink         the same as test, and the zink part's driver
#   static       the same as test, and the static checks (the static part),
#                the docs check's npm modules with them (npm ci in
#                tests/docs/)
#   package      the same as test, and the Debian package's checks (the
#                package part)
#   PLATFORM     the same as package, and the build for a platform of
#                scripts/platforms.json and its tests under its launcher
#                (windows: Wine; arm64: qemu)
#   web          the web page
#   web-test     the same, and its tests: the browsers of
#                tests/web/engines.json, everything of screenshot, and the
#                npm modules that drive the browsers (npm ci in tests/web/)
#   fresh-root   debootstrap, with which scripts/fresh-debian.sh makes a
#                fresh Debian root
#   release      what scripts/release.sh builds a release with: the Linux
#                program and its package, each platform's of
#                scripts/platforms.json, and the web page
#   release-check  what scripts/release-check.sh proves one with: fresh
#                roots, the end-to-end tests, the page's tests in the
#                browsers, each platform's launcher
#   remove       remove every package that this script installed, with what
#                they brought in (apt asks first); alone
#
# The packages that the lists below name go in one apt run. Some uses' are
# named in the project's records instead (the platforms', the browser
# engines'), which jq reads: where jq is missing, it comes in that run, and
# what the records name in a second. apt's output goes to a private log
# file, which it names; one line is shown per phase, and the log's end if a
# phase fails. It says how many packages each run installed and how much
# disk they take, and lists them in .installed-packages for `remove`. Needs
# root or sudo; without either it names the missing packages and the
# command that installs them, and fails.
#
# While another package manager (an automatic update, say) holds apt's lock,
# it says which process that is (as apt names it) and tries again until it
# lets go, up to 10 minutes (FRACTAL_APT_LOCK_TIMEOUT, in seconds); past
# that it fails, having installed nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -ge 1 ] || usage_error "it needs a use"
stop_if_root_in_a_users_checkout

reader=(
    jq                                      # reads the project's records (scripts/platforms.json, tests/web/engines.json)
)

run=(
    cmake g++ make                          # toolchain
    libglut-dev libgl1-mesa-dri             # the toolkit (freeglut), OpenGL and Mesa's software renderers
)
screenshot=(
    "${run[@]}"
    xvfb                                    # a private X server for machines without a display
    libpng-dev libx11-dev libxtst-dev       # pictures, windows and key presses,
    libxdamage-dev                          # and what is drawn in them
    libegl-dev                              # which OpenGL driver draws, asked without an X server
)
test=(
    "${screenshot[@]}"
    libgtest-dev libgmock-dev               # unit tests
    libbenchmark-dev                        # the benchmark
    ccache                                  # keeps what the compiler made, for the next build of the same sources
    nodejs                                  # runs the page's and the drivers' tests in the scripts' tests
    "${reader[@]}"                          # the scripts' tests read the records too
)
zink=(
    "${test[@]}"
    mesa-vulkan-drivers                     # lavapipe, under zink: another OpenGL driver for the tests
)
static=(
    "${test[@]}"
    clang-format clang-tidy cppcheck        # static checks of the C++,
    shellcheck                              # and of the shell scripts,
    clang                                   # and what each C++ unit reads, as clang-tidy reads it (for its kept findings)
    clang-tools shfmt npm                   # the docs check's readers of C++ and shell, and Node with its modules (tests/docs/)
    git                                     # the files that the docs check reads: those that git tracks
)
package=(
    "${test[@]}"
    dpkg-dev file desktop-file-utils        # the Debian package (CPack needs file) and its desktop entry
    git                                     # the package's time (the last commit's), and clean clones to rebuild it
    lintian appstream libxml2-utils         # the package's and its metadata's checkers, and a reader of the metadata
)

fresh_root=(
    debootstrap                             # makes a fresh minimal Debian root (scripts/fresh-debian.sh)
)

release=(
    "${run[@]}"                             # the Linux program,
    dpkg-dev file git                       # its Debian package (CPack needs file), and the commit that all are made of
)
release_check=(
    "${fresh_root[@]}"                      # the roots where the Debian packages and the source are proven
    "${test[@]}"                            # the end-to-end tests, which judge the programs
)

web=(
    cmake make                              # the build
    emscripten                              # the compiler, its C++ library and its GLUT for WebGL
    python3                                 # serves the page (scripts/web.sh serve)
)
web_test=(
    "${web[@]}"
    googletest                              # GoogleTest's sources, built for the web
    "${screenshot[@]}"                      # the screenshot tool, and the browsers' private X server
    npm                                     # installs the modules that drive the browsers (tests/web/package.json)
    "${reader[@]}"                          # and the browsers that the page is tested in: tests/web/engines.json names them
)

record=$PWD/.installed-packages

lock_timeout=${FRACTAL_APT_LOCK_TIMEOUT:-600}

if [ "$1" = remove ]; then
    [ $# -eq 1 ] || usage_error "remove takes no other use"
    if [ ! -s "$record" ]; then
        echo "Nothing to remove: this script has installed no packages from this folder."
        exit 0
    fi
    can_be_root || { echo "Removing packages needs root or sudo." >&2; exit 1; }
    mapfile -t recorded < <(sort -u "$record")
    echo "Removing the ${#recorded[@]} packages that scripts/install-deps.sh installed, and what they brought in:"
    apt_when_free "$lock_timeout" - apt-get purge --autoremove "${recorded[@]}"
    rm -f "$record"
    exit 0
fi

# The packages that the lists name, and the records' queries for the rest.
wanted=()
queries=()
for use in "$@"; do
    # A platform built here for another (scripts/platforms.json) has its
    # dependency steps in scripts/platforms/.
    platform=false
    [[ "$use" =~ ^[a-z0-9-]+$ ]] && [ -f "scripts/platforms/$use.sh" ] && platform=true
    case "$use" in
        run) wanted+=("${run[@]}") ;;
        screenshot) wanted+=("${screenshot[@]}") ;;
        test) wanted+=("${test[@]}") ;;
        zink) wanted+=("${zink[@]}") ;;
        static) wanted+=("${static[@]}") ;;
        package) wanted+=("${package[@]}") ;;
        web) wanted+=("${web[@]}") ;;
        fresh-root) wanted+=("${fresh_root[@]}") ;;
        release)
            wanted+=("${release[@]}" "${web[@]}")
            queries+=("scripts/platforms.json|records[].packages | keys_unsorted[]")
            ;;
        release-check)
            wanted+=("${release_check[@]}" "${web_test[@]}")
            queries+=("scripts/platforms.json|records[].packages | keys_unsorted[]" "tests/web/engines.json|records[].package")
            ;;
        web-test) wanted+=("${web_test[@]}") queries+=("tests/web/engines.json|records[].package") ;;
        *)
            $platform || usage_error "unknown use: $use"
            wanted+=("${package[@]}")
            queries+=("scripts/platforms.json|.[\"$use\"].packages | keys_unsorted[]")
            ;;
    esac
done

# The JavaScript modules of a folder (tests/web/: the web tests'; tests/docs/:
# the docs check's), from the npm registry, exactly as its package-lock.json
# pins them (with their checksums), without running any of their install
# scripts; again only when the lock is newer than what is installed.
npm_modules() {
    local folder=$1
    [ "$folder/node_modules/.package-lock.json" -nt "$folder/package-lock.json" ] && return 0
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/fractal-npm-XXXXXX.log")
    echo "Installing the npm modules of $folder, as its package-lock.json pins them (log: $log)"
    ticking quietly --log "$log" npm ci --prefix "$folder" --ignore-scripts --no-audit --no-fund
    # npm's own figure: "added N packages in ...".
    echo "Installed $(sed -n 's/^added \([0-9]*\) packages.*/\1/p' "$log" | tail -n 1) npm modules," \
        "$(du -sh "$folder/node_modules" | cut -f1)B of disk, in $folder/node_modules (scripts/clean.sh removes them)."
}

# Installed packages, and the names that installed packages provide (the
# npm in nodesource's nodejs, say).
declare -A present
while read -r name; do
    present[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
    awk -F'|' '/^ii/ { print $2; n = split($3, names, ", *"); for (i = 1; i <= n; i++) { sub(/ .*/, "", names[i]); if (names[i] != "") print names[i] } }')

# Installs those of the packages named that are missing, in one apt run,
# the package lists updated first (once), and notes them for remove.
log=
install_missing() {
    local missing=() package
    for package in "$@"; do
        [ -n "${present[$package]:-}" ] || missing+=("$package")
        present[$package]=1 # named once, however many uses want it
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if ! can_be_root; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root, then run this again:" >&2
        echo "  apt-get update && apt-get install ${missing[*]}" >&2
        exit 1
    fi
    if [ -z "$log" ]; then
        log=$(mktemp "${TMPDIR:-/tmp}/fractal-apt-XXXXXX.log")
        echo "Updating the package lists (log: $log)"
        ticking apt_when_free "$lock_timeout" "$log" apt-get update
    fi
    echo "Installing ${#missing[@]} missing packages: ${missing[*]} (log: $log)"
    local before
    before=$(wc -l <"$log")
    ticking apt_when_free "$lock_timeout" "$log" DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
    printf '%s\n' "${missing[@]}" >>"$record"
    # apt's own figures: "N upgraded, M newly installed, ..." and "After this
    # operation, X MB of additional disk space will be used."
    local run count disk
    run=$(tail -n +"$((before + 1))" "$log")
    count=$(sed -n 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/\1/p' <<<"$run" | tail -n 1)
    disk=$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used\./\1/p' <<<"$run" | tail -n 1)
    echo "Installed ${count:-?} packages, ${disk:-? MB} of disk (log: $log)."
}

[ ${#queries[@]} -eq 0 ] || wanted+=("${reader[@]}")
install_missing "${wanted[@]}"
named=()
for query in "${queries[@]}"; do
    mapfile -t -O "${#named[@]}" named < <(record "${query%%|*}" "${query#*|}")
done
install_missing "${named[@]}"
if [ -n "$log" ]; then echo "To remove them again: scripts/install-deps.sh remove"; fi
for use in "$@"; do
    case "$use" in
        web | run | screenshot | fresh-root | release) ;;
        web-test | release-check) npm_modules tests/web ;;
        static) npm_modules tests/docs ;;
    esac
done
