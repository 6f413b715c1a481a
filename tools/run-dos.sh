#!/usr/bin/env bash
# Builds the real DOS program (build/dos/GLIMSA.EXE with its GLIMSA.MOD) and runs it in DOSBox, in
# a window with sound; DOSBox closes when the program ends.
#   tools/run-dos.sh
# Uses the DOSBox whose card wraps its memory addresses at 1 MB when tools/build-dosbox.sh has
# built it (build/dosbox-wrap/dosbox), else Debian's dosbox. The card model of Debian's DOSBox
# keeps 24 address bits, so the program's memory sizing finds no wrap and it stops with its
# FATAL text there, as it would on such a card.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build

"$top/tools/setup.sh" "$build"
"$top/tools/build-dos.sh" "$build" >/dev/null

if [ -x "$build/dosbox-wrap/dosbox" ]; then
    dosbox=$build/dosbox-wrap/dosbox
    echo "Running GLIMSA.EXE in DOSBox with the 1 MB card wrap ($dosbox)"
else
    dosbox=$(command -v dosbox) || { echo "run-dos: dosbox is not installed" >&2; exit 1; }
    echo "Running GLIMSA.EXE in Debian's DOSBox. Its card model lacks the 1 MB address wrap, so the"
    echo "program stops with its FATAL text after the title line. tools/build-dosbox.sh builds a"
    echo "DOSBox whose card wraps, and this command uses it from then on."
fi

conf=$build/dos/dosbox.conf
cat >"$conf" <<CONF
[sdl]
waitonerror=false
[dosbox]
machine=svga_s3
memsize=16
captures=$build/dos/capture
[cpu]
cycles=max
[mixer]
rate=44100
blocksize=1024
[sblaster]
sbtype=none
[speaker]
pcspeaker=false
[midi]
mpu401=none
[dos]
ems=false
keyboardlayout=none
[gus]
gus=true
gusrate=44100
gusbase=220
gusirq=5
gusdma=3
ultradir=C:\\ULTRASND
[autoexec]
mount c "$build/dos"
c:
GLIMSA.EXE
exit
CONF
exec "$dosbox" -conf "$conf"
