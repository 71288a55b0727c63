#!/usr/bin/env bash
# clang-format, clang-tidy and cppcheck over the project's C++ sources. Needs
# build/compile_commands.json (scripts/build.sh release writes it). Fails on any
# finding; the tools' settings are in .clang-format and .clang-tidy, and
# cppcheck's few inline suppressions say why they are there.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(find src tools tests bench -name '*.cpp' -o -name '*.h' | sort)
mapfile -t units < <(find src tools tests bench -name '*.cpp' | sort)

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "clang-tidy: ${#units[@]} files"
# Its progress lines go to a log; what it found is shown when it fails.
tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT
if ! printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet >"$tidy_log" 2>&1; then
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' \
        "$tidy_log" >&2 || true
    echo "clang-tidy found the problems above" >&2
    exit 1
fi

echo "cppcheck"
cppcheck --project=build/compile_commands.json --quiet --error-exitcode=1 -j "$(nproc)" \
    --enable=warning,style,performance,portability --inline-suppr \
    --library=googletest --library=opengl --library=posix \
    --suppress=missingIncludeSystem \
    --suppress=normalCheckLevelMaxBranches # cppcheck 2.17's note that it limits its branch analysis: not a finding
