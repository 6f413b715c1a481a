#!/usr/bin/env bash
# Runs a fixed set of glimsa and glimsa-play runs from one build folder and prints one SHA-1 per
# output: the show's WAV, trace and every frame (PNGs by their pixels, which needs ffmpeg),
# glimsa-play's WAV and trace on several modules,
# and the standard output, standard error and exit status of the error paths. Two builds that
# print the same lines behave the same on these runs, byte for byte:
#
#   tools/output-hashes.sh BUILD_DIR > before.txt
#   ... change, rebuild ...
#   tools/output-hashes.sh BUILD_DIR > after.txt && diff before.txt after.txt
#
# The modules are build/glimsa.mod (the composer's), the fuzz seed corpus the build's seed writer
# makes (the module writer's), and the fuzz regression inputs. Each input's own hash is printed
# too, so a changed input is told apart from a changed output.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$#" -ne 1 ]; then
    echo "usage: tools/output-hashes.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
glimsa=$build/glimsa
play=$build/glimsa-play
seeds=$build/tools/fuzz/glimsa-fuzz-seeds
for tool in "$glimsa" "$play" "$seeds"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hash() { sha1sum <"$1" | cut -c1-40; }
# A PNG file by its picture, not its bytes (the encoder's choices are no output): the SHA-1 of its
# RGB pixels as ffmpeg decodes them.
pixels() { ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | sha1sum | cut -c1-40; }

# One run: NAME, then the command, run in a folder of its own beside the modules (paths in the
# commands are relative, so no message names the temporary folder). Prints the exit status and the hashes of standard output,
# standard error and of every capture the run wrote into its own folder ($out).
run() {
    local name=$1
    shift
    out=$work/$name
    mkdir -p "$out"
    local status=0
    (cd "$out" && "$@" >"$work/$name.stdout" 2>"$work/$name.stderr" </dev/null) || status=$?
    echo "$name status $status"
    echo "$name stdout $(hash "$work/$name.stdout")"
    echo "$name stderr $(hash "$work/$name.stderr")"
    local file
    while IFS= read -r file; do
        case "$file" in
            */frames/frame-*.png) ;;  # below, all at once
            *.png) echo "$name ${file#"$out"/} pixels $(pixels "$file")" ;;
            *) echo "$name ${file#"$out"/} $(hash "$file")" ;;
        esac
    done < <(find "$out" -type f | LC_ALL=C sort)
    if [ -d "$out/frames" ]; then
        # One decoder for the whole folder: an MD5 of each frame's RGB pixels, in frame order.
        local frame=0 md5
        while IFS= read -r md5; do
            frame=$((frame + 1))
            printf '%s frames/frame-%05d.png pixels %s\n' "$name" "$frame" "$md5"
        done < <(ffmpeg -nostdin -v error -framerate 70 -i "$out/frames/frame-%05d.png" -pix_fmt rgb24 \
            -f framemd5 - | awk -F', *' '!/^#/ { print $NF }')
        echo "$name frames count $(find "$out/frames" -type f | wc -l)"
    fi
}

echo "# inputs"
mkdir -p "$work/modules"
"$seeds" "$work/modules" >/dev/null
cp "$build/glimsa.mod" "$work/modules/glimsa.mod"
for input in "$top"/tests/fuzz/regressions/*; do
    [ -f "$input" ] || continue
    case "$input" in *.md) continue ;; esac
    cp "$input" "$work/modules/regression-$(basename "$input")"
done
for module in "$work"/modules/*; do
    echo "module $(basename "$module") $(hash "$module")"
done

echo "# the show"
run show "$glimsa" --headless --wav show.wav --trace show.trace --frames frames
run show-stats-free "$glimsa" --headless --wav show.wav --screenshot 1:first.png \
    --screenshot 700:middle.png --gus-memory 512 --gus 240
run show-fixed-rate "$glimsa" --headless --wav show.wav --gus-rate fixed
run show-keys "$glimsa" --headless --trace show.trace --key 300:escape --key 301:a

echo "# glimsa-play"
for module in "$work"/modules/*; do
    name=$(basename "$module")
    run "play-$name" "$play" "../modules/$name" --headless --seconds 4 --wav play.wav --trace play.trace
done
run play-glimsa-whole "$play" ../modules/glimsa.mod --headless --wav play.wav
run play-glimsa-fixed "$play" ../modules/glimsa.mod --headless --seconds 3 --gus-rate fixed \
    --wav play.wav
run play-glimsa-2f0 "$play" ../modules/glimsa.mod --headless --seconds 1 --gus 2f0 \
    --gus-memory 256 --trace play.trace

echo "# error paths"
printf "too short" >"$work/short.mod"
run no-card-n "$glimsa" --headless --no-gus --key 0:n --trace run.trace
run no-card-y "$glimsa" --headless --no-gus --key 0:y --key 400:escape --wav run.wav
run no-card-eof "$glimsa" --headless --no-gus
run address-bits "$glimsa" --headless --gus-memory 1024 --gus-address-bits 24 --trace run.trace
run missing-module "$glimsa" --headless --module ../none.mod --trace run.trace
run missing-in-dir "$glimsa" --headless --dir ../modules --module ../none.mod
run no-memory "$glimsa" --headless --dos-memory 60 --trace run.trace
run bad-port "$glimsa" --headless --gus 2c0
run bad-port-grid "$glimsa" --headless --gus 215
run bad-option "$glimsa" --headless --bogus
run bad-key "$glimsa" --headless --key 5:nosuchkey
run bad-memory "$glimsa" --headless --gus-memory 300
run bad-capture "$glimsa" --headless --wav ../no/such/folder/x.wav
run play-missing "$play" ../none.mod --headless
run play-short "$play" ../short.mod --headless
run play-no-gus "$play" ../modules/glimsa.mod --headless --no-gus
run play-no-memory "$play" ../modules/glimsa.mod --headless --dos-memory 20
run play-no-file "$play" --headless
run play-bad-loops "$play" ../modules/glimsa.mod --headless --loops 0
