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
echo "Glimsa's page: http://127.0.0.1:$port/"
cd "$page"
exec python3 - "$port" <<'PY'
import http.server
import sys

class Handler(http.server.SimpleHTTPRequestHandler):
    # The module and the scripts with their proper types (WebAssembly.compile and module
    # scripts check them), and no caching, so a rebuild shows at the next reload.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".css": "text/css", ".html": "text/html"}

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass

http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
PY
