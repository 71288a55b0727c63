#!/usr/bin/env bash
# The words first: README.md and docs/ against the code
# (scripts/docs-check.sh). Then the project's C++ sources: clang-format
# over every .cpp and .h file in src/, tools/, tests/, bench/ and web/;
# clang-tidy over the units of src/, tools/, tests/ and bench/ that the
# native build compiles, as many at a time as there are cores, each with
# the headers that it includes from those folders; cppcheck over the units
# of the build's compile_commands.json. Both read the release preset's build
# as configured in build-static/, a folder of their own. Fails on any
# finding; the tools' settings are in .clang-format and .clang-tidy, and
# cppcheck's few inline suppressions say why they are there.
#
#   scripts/static-checks.sh     after scripts/install-deps.sh test
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

bash scripts/docs-check.sh

# The compile commands, and the headers that configuring writes.
build=build-static
quietly cmake --preset release -B "$build"

folders=(src tools tests bench)
mapfile -t sources < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
# clang-tidy checks the units that the native build compiles (the web's
# own tests are compiled by Emscripten only).
units=()
web_only=()
for file in $(printf '%s\n' "${sources[@]}" | grep '\.cpp$'); do
    if grep -qF "\"file\": \"$PWD/$file\"" "$build/compile_commands.json"; then
        units+=("$file")
    else
        web_only+=("$file")
    fi
done
[ ${#units[@]} -gt 0 ] || { echo "no C++ sources found in $build/compile_commands.json" >&2; exit 1; }

mapfile -t web_sources < <(find web -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
echo "clang-format: $((${#sources[@]} + ${#web_sources[@]})) files"
clang-format --dry-run --Werror "${sources[@]}" "${web_sources[@]}"

# The project's own headers, by absolute path: a pattern anchored at this
# checkout, so that where the checkout lies cannot change what is checked.
root=$(printf '%s' "$PWD" | sed 's/[][\.*^$+?(){}|]/\\&/g')
headers="^$root/($(IFS='|'; echo "${folders[*]}"))/"

echo "clang-tidy: ${#units[@]} files, $(nproc) at a time; each is named when done (not compiled here: ${web_only[*]:-none})"
# What it found is shown when it fails.
tidy_log=$(mktemp)
at_exit 'rm -f "$tidy_log"'
tidy_started=$(date +%s)
tidy_one() {
    local status=0
    clang-tidy -p "$build" --quiet --header-filter="$headers" "$1" >>"$tidy_log.$BASHPID" 2>&1 || status=$?
    printf '  %s (%d s)%s\n' "$1" $(($(date +%s) - tidy_started)) "$([ "$status" -eq 0 ] || echo ': findings')"
    return "$status"
}
export -f tidy_one
export build headers tidy_log tidy_started
if ! printf '%s\n' "${units[@]}" | xargs -r -P "$(nproc)" -n 1 bash -c 'tidy_one "$0"'; then
    cat "$tidy_log".* 2>/dev/null | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' >&2 || true
    rm -f "$tidy_log".*
    echo "clang-tidy found the problems above" >&2
    exit 1
fi
rm -f "$tidy_log".*

echo "cppcheck  [$(elapsed)]"
cppcheck --project="$build/compile_commands.json" --quiet --error-exitcode=1 -j "$(nproc)" \
    --enable=warning,style,performance,portability --inline-suppr \
    --library=googletest --library=opengl --library=posix \
    --suppress=missingIncludeSystem \
    --suppress=normalCheckLevelMaxBranches # cppcheck 2.17's note that it limits its branch analysis: not a finding
