#!/usr/bin/env bash
# clang-format, clang-tidy and cppcheck over the project's C++ sources. Needs
# build/compile_commands.json (scripts/build.sh build writes it). Fails on any
# finding; the tools' settings are in .clang-format and .clang-tidy, and
# cppcheck's few inline suppressions say why they are there.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
mapfile -t units < <(find src tests bench -name '*.cpp' | sort)

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "clang-tidy: ${#units[@]} files"
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet 2>/dev/null

echo "cppcheck"
cppcheck --project=build/compile_commands.json --quiet --error-exitcode=1 -j "$(nproc)" \
    --enable=warning,style,performance,portability --inline-suppr \
    --library=googletest --library=opengl --library=posix \
    --suppress=missingIncludeSystem
