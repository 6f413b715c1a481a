#!/usr/bin/env bash
# Sets everything up and runs the show: tools/run-show.sh [glimsa options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" "$top/build"
exec "$top/build/glimsa" "$@"
