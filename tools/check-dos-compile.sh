#!/usr/bin/env bash
# Checks that the program builds for the 16-bit real-mode DOS target, by building GLIMSA.EXE
# (tools/build-dos.sh) in the host build folder that holds SHOW_DATA_CPP.
#   tools/check-dos-compile.sh [BUILD_DIR/generated/show_data.cpp]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
data=${1:-$top/build/generated/show_data.cpp}
exec "$top/tools/build-dos.sh" "$(dirname "$(dirname "$data")")"
