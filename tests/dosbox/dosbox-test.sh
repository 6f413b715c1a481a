#!/usr/bin/env bash
# The end-to-end test of the real DOS program: GLIMSA.EXE runs in DOSBox, an emulator that is not
# ours, and what it prints, shows and plays is checked against our emulated PC running the same
# program (build/glimsa).
#   tests/dosbox/dosbox-test.sh [BUILD_DIR]
# Needs the host build and build/dos/GLIMSA.EXE (tools/build-dos.sh). It builds the DOSBox whose
# card wraps its memory addresses at 1 MB (tools/build-dosbox.sh) and uses Debian's dosbox
# package for the stock card. DOSBox runs in real time: one full show (about 70 s) and four short
# runs. Runs under Xvfb, with SDL's disk audio driver for the sound and xdotool for the keys and
# DOSBox's screenshot key. Files are left in BUILD_DIR/dosbox-test. DOSBox needs most of one core
# to keep up with real time; as root the test raises its priority (nice -10), so that a busy
# machine does not make it fall behind, which shows as frames late and the sound drifting.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
exe=$build/dos/GLIMSA.EXE
glimsa=$build/glimsa
compare=$build/tools/dos-compare/glimsa-dos-compare
work=$build/dosbox-test
started=$SECONDS

fail=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports, remembers a failure
    local what=$1
    shift
    if "$@"; then
        echo "PASS $what"
    else
        echo "FAIL $what"
        fail=1
    fi
}

set +e
"$top/tools/build-dosbox.sh" "$build"
status=$?
set -e
if [ "$status" -eq 3 ]; then
    echo "********************************************************************************"
    echo "SKIPPED: the DOSBox end-to-end test: no DOSBox source to build the wrapped card from"
    echo "********************************************************************************"
    exit 0
fi
[ "$status" -eq 0 ] || { echo "dosbox-test: building DOSBox failed" >&2; exit 1; }
wrapped=$build/dosbox-wrap/dosbox
stock=$(command -v dosbox) || { echo "dosbox-test: Debian's dosbox is not installed" >&2; exit 1; }
for tool in "$exe" "$glimsa" "$compare"; do
    [ -x "$tool" ] || [ -e "$tool" ] || { echo "dosbox-test: $tool is missing" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
priority=()
[ "$(id -u)" -eq 0 ] && priority=(nice -n -10)

# --- One X display for every run ------------------------------------------------------------------
display=
for n in $(seq 140 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=$n
        break
    fi
done
[ -n "$display" ] || { echo "dosbox-test: no free X display number" >&2; exit 1; }
# -noreset: a DOSBox started just after the previous one quit must still find the server.
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

# Types keys into the DOSBox window (its title appears a moment after start-up).
dosbox_keys() {
    local window= i
    for i in $(seq 50); do
        window=$(xdotool search --name '^DOSBox' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "  (no DOSBox window for: $*)"; return 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool "$@"
}

# run NAME DOSBOX GUS_ON TIMEOUT PLAN [MUSIC_AT]: runs GLIMSA.EXE in DOSBox in $work/NAME (drive
# C:), with its output in OUT.TXT, its exit status in STATUS.TXT and MEM's report before and after
# in MEM0.TXT and MEM1.TXT; sound to disk.raw. PLAN is "SECONDS:ACTION ...", an ACTION being shot
# (a screenshot), a key name to type, or down-KEY / up-KEY. The times count from the program's
# start; with MUSIC_AT, they are the emulated PC's times, DOSBox's music start taken as MUSIC_AT,
# and DOSBox records its sound from the program's start to capture/glimsa_000.wav.
run() {
    local name=$1 dosbox=$2 gus=$3 timeout=$4 plan=$5 music_at=${6:-}
    local dir=$work/$name
    mkdir -p "$dir/capture"
    cp "$exe" "$build/dos/GLIMSA.MOD" "$dir/"
    {
        cat <<CONF
[sdl]
fullscreen=false
output=surface
waitonerror=false
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
captures=$dir/capture
[cpu]
core=auto
cycles=max
[mixer]
rate=44100
blocksize=1024
prebuffer=25
[sblaster]
sbtype=none
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=true
ems=false
umb=true
keyboardlayout=none
[gus]
gus=$gus
gusrate=44100
gusbase=220
gusirq=5
gusdma=3
ultradir=C:\\ULTRASND
[autoexec]
mount c $dir
c:
MEM > MEM0.TXT
GLIMSA.EXE > OUT.TXT
CONF
        echo "CALL STATUS.BAT"
        echo "MEM > MEM1.TXT"
        echo "exit"
    } >"$dir/dosbox.conf"
    # The exit status as a number, one line per value (too many for AUTOEXEC itself). The shell
    # opens a redirection before it tests the condition: append, and read the text.
    for s in $(seq 0 255); do
        printf 'IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %d>> STATUS.TXT\r\n' "$s" $((s + 1)) "$s"
    done >"$dir/STATUS.BAT"
    (cd "$dir" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/disk.raw" \
        SDL_DISKAUDIODELAY=23 timeout -k 5 "$timeout" "${priority[@]}" "$dosbox" \
        -conf "$dir/dosbox.conf" -exit >"$dir/dosbox.log" 2>&1) &
    local pid=$! item at action i
    # The plan's times count from the program's start: DOS creates OUT.TXT just before it runs
    # the program, and the file shows on the host at once.
    for i in $(seq 300); do
        [ -e "$dir/OUT.TXT" ] && break
        sleep 0.05
    done
    local start=$EPOCHREALTIME
    if [ -n "$music_at" ]; then
        # DOSBox's own recording of its mixer (Ctrl+F6) follows DOSBox's time, also when a busy
        # machine makes it fall behind real time, where the disk audio gets gaps.
        dosbox_keys key ctrl+F6 || true
        "$compare" wait-onset "$dir/disk.raw" "$onset_level" 30 || echo "  (no music in DOSBox)"
        start=$(awk "BEGIN { printf \"%.6f\", $EPOCHREALTIME - $music_at }")
    fi
    : >"$dir/shots.txt"
    for item in $plan; do
        at=${item%%:*}
        action=${item#*:}
        while awk "BEGIN { exit !($EPOCHREALTIME - $start < $at) }"; do sleep 0.02; done
        case $action in
            shot)
                if dosbox_keys key ctrl+F5; then
                    awk "BEGIN { printf \"%.3f\n\", $EPOCHREALTIME - $start }" >>"$dir/shots.txt"
                fi ;;
            down-*) dosbox_keys keydown "${action#down-}" || true ;;
            up-*) xdotool keyup "${action#up-}" || true ;;  # also when DOSBox has ended
            *) dosbox_keys key "$action" || true ;;
        esac
    done
    wait "$pid" || true
    tr -d ' \r\n' <"$dir/STATUS.TXT" >"$dir/status" 2>/dev/null || echo none >"$dir/status"
}

same_bytes() { cmp -s "$1" "$2" || { echo "  $1 and $2 differ:"; od -c "$1" | head; od -c "$2" | head; return 1; }; }
status_is() { [ "$(cat "$1")" = "$2" ] || { echo "  exit status $(cat "$1"), expected $2"; return 1; }; }

# --- Our emulated PC's runs of the same program -------------------------------------------------
host=$work/host
mkdir -p "$host/frames"
set +e
"$glimsa" --headless --frames "$host/frames" --wav "$host/show.wav" </dev/null >"$host/card.txt"
echo $? >"$host/card.status"
printf n | "$glimsa" --headless --no-gus >"$host/no-card-n.txt"
echo $? >"$host/no-card-n.status"
printf y | "$glimsa" --headless --no-gus >"$host/no-card-y.txt"
echo $? >"$host/no-card-y.status"
"$glimsa" --headless --gus-address-bits 24 </dev/null >"$host/stock.txt"
echo $? >"$host/stock.status"
set -e

# --- The full show on the wrapped card: console, screenshots, sound, memory ------------------------
# The screenshots' moments: name, the emulated PC's time (frame N is shown from N / 70.086 s on),
# and the host frames of that part of the show. Their times in DOSBox come from the music's start,
# the first sample beyond onset_level (a drum hit: both cards reach it within a sample or two).
moments=("dark-pause 4.0 1 529" "title 13.5 530 1340" "fade 19.55 1341 1400"
         "typewriter 22.0 1401 1668" "blue-ramp 31.9 2136 2338" "scroller 40.0 2359 4321"
         "scroller 48.0 2359 4321" "scroller 56.0 2359 4321")
onset_level=1024
music_at=$("$compare" onset "$host/show.wav" "$onset_level")
plan=
for m in "${moments[@]}"; do
    read -r _ at _ _ <<<"$m"
    plan="$plan $at:shot"
done
run card "$wrapped" true 130 "$plan" "$music_at"
card=$work/card
check "card found: the console bytes equal the emulated PC's" same_bytes "$card/OUT.TXT" "$host/card.txt"
check "card found: exit status 0, as on the emulated PC" status_is "$card/status" "$(cat "$host/card.status")"
check "card found: MEM shows all conventional memory returned" \
    same_bytes "$card/MEM0.TXT" "$card/MEM1.TXT"
grep -i "conventional" "$card/MEM1.TXT" | sed 's/^ */  MEM after the show: /' || true

# Each screenshot must equal, pixel for pixel, a host frame of its part of the show, shown from
# two seconds before to one second after the shot's time.
frames_ok=0
: >"$card/matches.txt"
mapfile -t times <"$card/shots.txt"
shots=("$card"/capture/*.png)
for i in "${!moments[@]}"; do
    read -r part _ part_first part_last <<<"${moments[$i]}"
    shot=${shots[$i]:-none}
    t=${times[$i]:-0}
    [ -e "$shot" ] || { echo "  $part: no screenshot"; continue; }
    first=$(awk "BEGIN { f = int(($t - 2) * 70.086); print (f < 1 ? 1 : f) }")
    last=$(awk "BEGIN { print int(($t + 1) * 70.086) }")
    result=$("$compare" frame "$shot" "$host/frames" "$first" "$last") || true
    read -r kind a b <<<"$result"
    if [ "$kind" = equal ] && [ "$a" -ge "$part_first" ] && [ "$b" -le "$part_last" ]; then
        frames_ok=$((frames_ok + 1))
        echo "$t $result" >>"$card/matches.txt"
        echo "  $part, $(basename "$shot") at $t s: host frames $a-$b equal it, 0 of 128000 pixels differ"
    else
        echo "  $part, $(basename "$shot") at $t s: no equal host frame of frames $part_first-$part_last ($result)"
    fi
done
check "screenshots: $frames_ok of ${#moments[@]} equal a host frame of their part of the show (6 needed)" \
    test "$frames_ok" -ge 6
# The scroller's frames are each unique: the frame numbers of its shots must advance at the VGA's
# 70.086 frames a second of DOSBox time (2 % for the moment each key reaches DOSBox).
rate=$(awk '$4 == $3 && $3 > 2358 { n++; t[n] = $1; f[n] = $3 }
            END { if (n >= 2) printf "%.2f", (f[n] - f[1]) / (t[n] - t[1]); else print 0 }' \
    "$card/matches.txt")
check "screenshots: the scroller's matching frames advance at $rate a second (70.086 +- 2 %)" \
    awk "BEGIN { exit !($rate > 68.68 && $rate < 71.49) }"
recording=$card/capture/glimsa_000.wav
[ -e "$recording" ] || { echo "  (no recording from DOSBox: the disk audio instead)"; recording=$card/disk.raw; }
check "sound: DOSBox's sound matches the emulated card's (spectral >= 0.9, envelope >= 0.8)" \
    "$compare" sound "$recording" "$host/show.wav" 0.9 0.8 5 15 25 35 45 55

# --- No card: the prompt, answered n and y ---------------------------------------------------------
run no-card-n "$wrapped" false 30 "3:n"
check "no card, key n: the console bytes equal the emulated PC's" \
    same_bytes "$work/no-card-n/OUT.TXT" "$host/no-card-n.txt"
check "no card, key n: exit status 110" status_is "$work/no-card-n/status" 110
# y starts the silent show; a key ends the typing, a held Escape the blue ramp and the scroller.
run no-card-y "$wrapped" false 40 "3:y 5:space 11:down-Escape 16:up-Escape"
check "no card, key y: the console bytes equal the emulated PC's" \
    same_bytes "$work/no-card-y/OUT.TXT" "$host/no-card-y.txt"
check "no card, key y: exit status 0 (the silent show)" status_is "$work/no-card-y/status" 0
check "no card, key y: MEM shows all conventional memory returned" \
    same_bytes "$work/no-card-y/MEM0.TXT" "$work/no-card-y/MEM1.TXT"

# --- Debian's DOSBox: its card keeps 24 address bits, so the memory never wraps ---------------------
run stock "$stock" true 30 ""
check "stock DOSBox: the FATAL text, as the emulated PC prints with 24 address bits" \
    same_bytes "$work/stock/OUT.TXT" "$host/stock.txt"
# DOSBox's print service leaves AL = 0 where DOS leaves the '$' (36, our emulated PC's status).
check "stock DOSBox: exit status 0, the AL its print service leaves" status_is "$work/stock/status" 0

echo "DOSBox end-to-end test: $((SECONDS - started)) s"
exit "$fail"
