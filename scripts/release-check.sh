#!/usr/bin/env bash
# Proves a release that scripts/release.sh made, each artifact as its user
# gets it, in a place that holds nothing of the build, its program judged by
# this checkout's end-to-end tests (built here) as the tests judge it: the
# figure in a private X server, and Escape ending it with status 0. The
# proofs, in the order they run (named ones alone, in this order too):
#
#   sums           every file's SHA-256 as SHA256SUMS gives it (sha256sum -c)
#   deb-bookworm   the amd64 package installed with apt from its file in a
#   deb-trixie     fresh minimal Debian 12 (13) root, apt fetching what it
#                  depends on: the program on the PATH shows the figure,
#                  the desktop entry, icons, metadata and manual page lie
#                  where a desktop and man look for them, and purging the
#                  package leaves no file of its own
#   deb-arm64      the arm64 package's control data (its architecture, and
#                  the amd64 package's dependencies), and its program,
#                  unpacked into a root of Debian's arm64 packages that it
#                  depends on, run under qemu; not proven: its maintainer
#                  scripts and an install by apt, which need an arm64
#                  machine
#   windows        the zip unpacked into an empty folder, the program in a
#                  fresh Wine prefix, needing no library that Windows does
#                  not ship (scripts/platforms.json)
#   web            the page's tarball unpacked into an empty folder and
#                  served by a plain static web server (Python's
#                  http.server): the page's tests in each browser engine
#   source         the source tarball unpacked in a fresh minimal Debian
#                  12 root without git: the run command (without a
#                  display) and the test command's build part
#
# On a machine with 8 cores or more the proofs run side by side, each one's
# output kept apart and shown once all have ended; on fewer, one after
# another. It ends with each proof's time and verdict, and fails if any
# failed.
#
#   scripts/release-check.sh RELEASE [PROOF...]    RELEASE: release/fractal-VERSION; as root
#
# docs/releasing.md says what each artifact is for.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
proofs=(sums deb-bookworm deb-trixie deb-arm64 windows web source)
answer_help "$@"
[ $# -ge 1 ] || usage_error "it needs a release's folder"
case "$1" in -*) usage_error "unknown option $1" ;; esac
release=$(realpath -m -- "$1")
shift
for name in "$@"; do
    [[ " ${proofs[*]} " == *" $name "* ]] || usage_error "no proof named $name"
done
[ -f "$release/SHA256SUMS" ] || usage_error "$release holds no release: no SHA256SUMS"
[ "$(id -u)" -eq 0 ] || { echo "The proofs make roots and mount into them: run this as root." >&2; exit 1; }
version=${release##*/fractal-}
amd64=$release/fractal_${version}_amd64.deb
arm64=$release/fractal_${version}_arm64.deb

bash scripts/install-deps.sh release-check
# This checkout's judges: the end-to-end tests, and for the page the
# screenshot tool.
step "The judges: this checkout's end-to-end tests and screenshot tool"
e2e="build-release-check"
bash scripts/build.sh release -B "$e2e" e2e_window_test e2e_keyboard_test
bash scripts/build.sh tools fractal_screenshot
e2e=$PWD/$e2e

sums() { (cd "$release" && sha256sum -c SHA256SUMS); }

# The amd64 package in a fresh root of a Debian release.
deb() {
    local suite=$1 file before after extra path mesa
    file=$(basename "$amd64")
    make_fresh_root "$suite"
    cp "$amd64" "$fresh_root/root/"
    in_fresh_root env LC_ALL=C apt-get update -qq
    before=$(in_fresh_root dpkg-query -W -f="\${Package}\n" | LC_ALL=C sort)
    in_fresh_root env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/root/$file"
    after=$(in_fresh_root dpkg-query -W -f="\${Package}\n" | LC_ALL=C sort)
    extra=$(comm -13 <(echo "$before") <(echo "$after"))
    echo "apt installed $(wc -l <<<"$extra") packages: fractal and what it depends on"
    # Where a desktop looks: the entry, which starts fractal from the PATH,
    # its icons and the metadata of software centres; and where man does.
    for path in /usr/share/applications/fractal.desktop /usr/share/metainfo/org.example.fractal.metainfo.xml \
        /usr/share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/fractal.png /usr/share/man/man1/fractal.1.gz; do
        [ -f "$fresh_root$path" ] || { echo "the package put no $path in place" >&2; return 1; }
    done
    grep -qx 'Exec=fractal' "$fresh_root/usr/share/applications/fractal.desktop" ||
        { echo "the desktop entry does not start fractal" >&2; return 1; }
    [ "$(in_fresh_root sh -c 'command -v fractal')" = /usr/bin/fractal ] || { echo "fractal is not on the PATH" >&2; return 1; }
    echo "the desktop entry, the icons, the metadata and the manual page are in place; fractal is on the PATH"
    # The program in the root, on this machine's private X servers, drawing
    # with the root's own Mesa: its pictures are held to that Mesa's
    # reference pictures, where there are any.
    mount_in_fresh_root /tmp/.X11-unix /tmp/.X11-unix
    mesa=$(in_fresh_root dpkg-query -W -f="\${Version}" libgl1-mesa-dri)
    FRACTAL_LAUNCHER="chroot $fresh_root" FRACTAL_RENDERER=llvmpipe-mesa-${mesa%%-*} judge "$e2e" /usr/bin/fractal
    # Purged, it leaves nothing of its own: each of its files is gone, and
    # each of its folders but those that another package holds.
    mapfile -t paths < <(in_fresh_root dpkg-query -L fractal)
    in_fresh_root env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get purge -y -q fractal
    for path in "${paths[@]}"; do
        if [ -e "$fresh_root$path" ] && { [ ! -d "$fresh_root$path" ] || ! in_fresh_root dpkg-query -S "$path" >/dev/null 2>&1; }; then
            echo "purging fractal left $path" >&2
            return 1
        fi
    done
    if in_fresh_root dpkg-query -W -f="\${Status}\n" fractal 2>/dev/null | grep -q ' installed$'; then
        echo "fractal is still installed" >&2
        return 1
    fi
    echo "purged, it left none of its ${#paths[@]} files and folders"
}

# The arm64 package: what it says of itself, and its program on Debian's
# arm64 libraries, under qemu.
deb_arm64() {
    local architecture depends wanted names root
    architecture=$(dpkg-deb -f "$arm64" Architecture)
    depends=$(dpkg-deb -f "$arm64" Depends)
    wanted=$(dpkg-deb -f "$amd64" Depends)
    echo "Architecture: $architecture; Depends: $depends"
    [ "$architecture" = arm64 ] || { echo "the arm64 package is for $architecture" >&2; return 1; }
    [ "$depends" = "$wanted" ] || { echo "the amd64 package depends on $wanted instead" >&2; return 1; }
    source scripts/platforms/arm64.sh
    names=$(sed -e 's/([^)]*)//g' -e 's/[|,]/ /g' <<<"$depends" | xargs | tr ' ' ',')
    root=$(mktemp -d)
    at_exit rm -rf "$root"
    echo "a root of Debian's arm64 packages that it depends on ($names), with mmdebstrap (log shown only on failure)"
    ticking quietly arm64_root "$root/root" "$names"
    dpkg-deb -x "$arm64" "$root/root"
    export QEMU_LD_PREFIX=$root/root
    FRACTAL_LAUNCHER=qemu-aarch64 judge "$e2e" "$root/root/usr/bin/fractal" sharded
}

# The Windows zip, in an empty folder and a fresh Wine prefix.
windows() {
    local folder exe dll allowed
    folder=$(mktemp -d)
    at_exit rm -rf "$folder"
    (cd "$folder" && cmake -E tar xf "$release/fractal-$version-win64.zip")
    exe=$folder/fractal-$version-win64/fractal.exe
    [ -f "$exe" ] || { echo "the zip holds no fractal-$version-win64/fractal.exe" >&2; return 1; }
    source scripts/platforms/windows.sh
    allowed=$(record scripts/platforms.json '.windows.systemLibraries[]' | tr '[:upper:]' '[:lower:]')
    for dll in $(windows_dlls "$exe"); do
        grep -qxF "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" <<<"$allowed" ||
            { echo "fractal.exe needs $dll, which Windows does not ship" >&2; return 1; }
    done
    platform_describe "$exe"
    mapfile -t launcher < <(record scripts/platforms.json '.windows.launcher[]')
    wine_prefix=$folder/wine
    echo "a fresh Wine prefix in $wine_prefix"
    platform_prepare
    FRACTAL_LAUNCHER="${launcher[*]}" judge "$e2e" "$exe"
}

# The page's tarball, served by a plain static web server.
web() {
    local folder page port server answered
    folder=$(mktemp -d)
    at_exit rm -rf "$folder"
    tar -xzf "$release/fractal-$version-web.tar.gz" -C "$folder"
    page=$folder/fractal-$version-web
    [ "$(cd "$page" && find . -type f | LC_ALL=C sort | paste -sd ' ')" = "./fractal.js ./fractal.wasm ./index.html" ] ||
        { echo "the tarball holds more or less than the page's three files: $(cd "$folder" && find . | paste -sd ' ')" >&2; return 1; }
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    setpriv --pdeathsig KILL -- python3 -m http.server --bind 127.0.0.1 --directory "$page" "$port" >/dev/null 2>&1 &
    server=$!
    at_exit kill "$server"
    # Until it answers, at most 10 s.
    answered=false
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then answered=true && break; fi
        sleep 0.1
    done
    $answered || { echo "Python's http.server did not answer on port $port within 10 s" >&2; return 1; }
    echo "the page served by Python's http.server on 127.0.0.1:$port, from $page"
    FRACTAL_WEB_URL=http://127.0.0.1:$port/ FRACTAL_WEB_DIR=$page ticking node --test tests/web/page_test.mjs
}

# The source tarball, unpacked in a fresh Debian 12 root without git.
source_tarball() {
    # shellcheck disable=SC2016 # the root's shell expands it
    bash scripts/fresh-debian.sh --source "$release/fractal-$version.tar.gz" bookworm bash -c '
        set -euo pipefail
        nogit() { if command -v git >/dev/null; then echo "git is installed here $1" >&2; exit 1; fi; }
        nogit "before the build"
        bash scripts/run-check.sh
        bash scripts/test.sh build
        nogit "after the build"'
}

selected=()
for name in "${proofs[@]}"; do
    if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then selected+=("$name"); fi
done
declare -A run_proof=([sums]=sums [deb-bookworm]="deb bookworm" [deb-trixie]="deb trixie" [deb-arm64]=deb_arm64
    [windows]=windows [web]=web [source]=source_tarball)
echo "The proofs $(parts_way)"
for name in "${selected[@]}"; do
    read -r -a command <<<"${run_proof[$name]}"
    run_part "$name" "the release's $name" "${command[@]}"
done
parts_done
