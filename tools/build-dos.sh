#!/usr/bin/env bash
# Builds the program as a real DOS executable: BUILD_DIR/dos/GLIMSA.EXE and, beside it,
# GLIMSA.MOD (the module the host build made and built into glimsa).
#   tools/build-dos.sh [BUILD_DIR]     (default: build; the host build must have run there)
# The program's sources and the generated show data are compiled with g++ -m16 (32-bit code in
# 16-bit segments, 386 or later) against the DOS side of the PC interface (src/pc/dos), with
# warnings as errors. The stack the program needs is worked out from the compiler's stack-usage
# figures (tools/dos/stack_bound.py), and the linker script (src/pc/dos/glimsa.ld) checks the
# stack and the room left in the data segment. Needs g++ with the 32-bit multilib headers (Debian
# g++-multilib), binutils and python3.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
data=$build/generated/show_data.cpp
module=$build/glimsa.mod
for needed in "$data" "$module"; do
    [ -e "$needed" ] || { echo "build-dos: $needed is missing: build the host first" >&2; exit 1; }
done
out=$build/dos
obj=$out/obj
rm -rf "$obj"
mkdir -p "$obj"

flags=(-m16 -march=i386 -std=c++17 -Os -ffreestanding -fno-exceptions -fno-rtti
       -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie
       -fno-stack-protector -fno-math-errno -mpreferred-stack-boundary=2
       -fno-tree-loop-distribute-patterns -ffunction-sections
       -fstack-usage -fcallgraph-info=su
       -Wall -Wextra -Wpedantic -Werror -DPC_REAL_MODE -I"$top/src")
objects=()
failed=0
for file in "$top"/src/program/{startup,ultrasound,module,player,show}/*.cpp "$data" \
            "$top/src/pc/dos/pc_dos.cpp"; do
    name=${file#"$top"/}
    name=${name#"$build"/}
    o=$obj/$(echo "${name%.cpp}" | tr / _).o
    if ! g++ "${flags[@]}" -c "$file" -o "$o"; then
        echo "16-bit compile failed: $name" >&2
        failed=$((failed + 1))
    fi
    objects+=("$o")
done
[ "$failed" -eq 0 ] || { echo "build-dos: $failed files failed to compile" >&2; exit 1; }
g++ -m16 -c -x assembler-with-cpp "$top/src/pc/dos/start.S" -o "$obj/start.o"

python3 "$top/tools/dos/stack_bound.py" --handler player::handleTimerInterrupt \
    --defsyms "$obj/stack.defsyms" "${objects[@]}" | tee "$obj/stack.txt"
# --defsym must come before -T, or the script sees the symbols undefined.
read -r -a defsyms < "$obj/stack.defsyms"
ld -m elf_i386 -nostdlib -static --build-id=none -z noexecstack --no-warn-rwx-segments \
    --orphan-handling=error "${defsyms[@]}" -T "$top/src/pc/dos/glimsa.ld" -Map "$obj/map.txt" \
    -o "$obj/glimsa.elf" "$obj/start.o" "${objects[@]}"
objcopy -O binary "$obj/glimsa.elf" "$out/GLIMSA.EXE"
cp "$module" "$out/GLIMSA.MOD"

symbol() { echo $((16#$(nm "$obj/glimsa.elf" | awk -v s="$1" '$3 == s { print $1 }'))); }
text=$(size -A "$obj/glimsa.elf" | awk '$1 == ".text" { print $2 }')
far=$(size -A "$obj/glimsa.elf" | awk '$1 == ".far" { print $2 }')
image_end=$(symbol __image_end)
stack=$(( $(symbol __stack_top) - $(symbol __stack_bottom) ))
echo "GLIMSA.EXE: $(stat -c %s "$out/GLIMSA.EXE") bytes; code $text bytes, far data $far bytes;" \
     "data segment $image_end bytes with a $stack-byte stack, $((65536 - image_end)) bytes free"
