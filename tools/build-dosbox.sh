#!/usr/bin/env bash
# Builds the DOSBox the end-to-end test runs GLIMSA.EXE in: DOSBox 0.74-3, Debian's release, with
# our one change to its card model (tools/dos/dosbox-gus-dram-20-bits.patch): the card's DRAM
# address keeps 20 bits, so addresses wrap at 1 MB as on a real card, and the program's memory
# sizing works. (Debian's own dosbox keeps 24 bits; there the program finds a broken card.)
#   tools/build-dosbox.sh [BUILD_DIR]    -> BUILD_DIR/dosbox-wrap/dosbox
# The release tarball comes from `apt-get source dosbox` where source packages are configured,
# else from ../shared/dos-target/dosbox-wrap/ beside the checkout (or GLIMSA_DOSBOX_SOURCE, a
# folder holding dosbox_0.74-3.orig.tar.gz). The result is kept and rebuilt only when the patch
# changes. Exits 3, with a message, when no source can be had. Needs build-essential, autoconf,
# automake and libsdl1.2-dev.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$top/build}" && cd "${1:-$top/build}" && pwd)
out=$build/dosbox-wrap
patch_file=$top/tools/dos/dosbox-gus-dram-20-bits.patch
tarball_name=dosbox_0.74-3.orig.tar.gz
stamp=$(sha1sum "$patch_file" | cut -c1-40)

if [ -x "$out/dosbox" ] && [ "$(cat "$out/stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "DOSBox with the 1 MB card wrap: $out/dosbox (built before)"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=
if (cd "$work" && apt-get source --download-only dosbox >"$work/apt.log" 2>&1) &&
    [ -e "$work/$tarball_name" ]; then
    tarball=$work/$tarball_name
    echo "DOSBox source: apt-get source dosbox"
else
    for dir in "${GLIMSA_DOSBOX_SOURCE:-}" "$top/../shared/dos-target/dosbox-wrap"; do
        if [ -n "$dir" ] && [ -e "$dir/$tarball_name" ]; then
            tarball=$dir/$tarball_name
            echo "DOSBox source: $tarball (no source packages configured for apt-get)"
            break
        fi
    done
fi
if [ -z "$tarball" ]; then
    echo "build-dosbox: no DOSBox 0.74-3 source: apt-get source dosbox found none, and there is" >&2
    echo "no $tarball_name in ../shared/dos-target/dosbox-wrap or GLIMSA_DOSBOX_SOURCE" >&2
    exit 3
fi

tar xzf "$tarball" -C "$work"
cd "$work/dosbox-0.74-3"
patch -p1 --quiet < "$patch_file"
echo "building DOSBox 0.74-3 with the 1 MB card wrap (about a minute)"
./autogen.sh >"$work/autogen.log" 2>&1 || { tail -20 "$work/autogen.log"; exit 1; }
./configure --disable-opengl >"$work/configure.log" 2>&1 || { tail -20 "$work/configure.log"; exit 1; }
make -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log"; exit 1; }
mkdir -p "$out"
cp src/dosbox "$out/dosbox"
echo "$stamp" > "$out/stamp"
echo "DOSBox with the 1 MB card wrap: $out/dosbox"
