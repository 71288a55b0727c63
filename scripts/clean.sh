#!/usr/bin/env bash
# Removes everything that the scripts made in this checkout, and says how
# much disk that frees: the build folders (build/ and build-*/, with the
# Wine prefix, the arm64 root and the Windows and web builds' own copies of
# their dependencies), the releases that scripts/release.sh made
# (release/), and the npm modules of the web tests and the docs check
# (tests/web/node_modules/, tests/docs/node_modules/).
# The list of packages that the scripts installed (.installed-packages)
# stays, so that `scripts/install-deps.sh remove` can still remove them.
#
#   scripts/clean.sh      with the same rights as the scripts that made them
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

made=()
for path in build build-* release tests/*/node_modules; do
    [ -e "$path" ] && made+=("$path")
done
if [ ${#made[@]} -eq 0 ]; then
    echo "Nothing to remove: no build folder here."
    exit 0
fi
size=$(du -sch "${made[@]}" | tail -n 1 | cut -f 1)
echo "Removing ${made[*]} ($size)"
rm -rf "${made[@]}"
