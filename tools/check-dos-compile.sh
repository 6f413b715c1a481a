#!/usr/bin/env bash
# Compiles every source of the program (startup, ultrasound, module, player, show) for the 16-bit
# real-mode DOS target, compile only: the program must stay within freestanding C++17 and the
# PC interface. Needs g++ with the 32-bit multilib headers (Debian g++-multilib).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-m16 -march=i386 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti
       -fno-threadsafe-statics -fno-pic -fno-pie -Wall -Wextra -Wpedantic -Werror -c)
failed=0
count=0
for file in "$top"/src/program/{startup,ultrasound,module,player,show}/*.cpp "$@"; do
    [ -e "$file" ] || continue
    count=$((count + 1))
    if ! g++ "${flags[@]}" -I"$top/src" "$file" -o "$out/$(basename "$file").o"; then
        echo "16-bit compile failed: ${file#"$top"/}" >&2
        failed=$((failed + 1))
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "16-bit compile check: $failed of $count files failed" >&2
    exit 1
fi
echo "16-bit compile check: $count program files compile for the real-mode target"
