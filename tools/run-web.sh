#!/usr/bin/env bash
# Builds the web page (installing what it needs) and serves it on this machine only:
#   tools/run-web.sh [PORT]        (default 8470)
# Prints the address to open. Ctrl+C stops the server.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8470}
"$top/tools/setup.sh" "$top/build"
page="$top/build/web"
[ -f "$page/glimsa.wasm" ] || { echo "run-web: the page was not built (see the README's web page section)" >&2; exit 1; }
exec python3 "$top/tools/serve-web.py" "$page" "$port"
