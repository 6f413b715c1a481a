#!/usr/bin/env bash
# Installs the Debian packages Glimsa needs when any are missing (apt-get as root, or through
# sudo), then configures and builds one build folder.
#   tools/setup.sh [BUILD_DIR [extra cmake arguments...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build"}
shift || true

packages=(build-essential cmake ninja-build pkg-config git clang-format clang-tidy
          libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
          libsoxr-dev libsdl2-dev libpng-dev
          g++-multilib clang libclang-rt-14-dev
          libx11-dev ffmpeg xvfb xdotool x11-utils python3
          dosbox autoconf automake libsdl1.2-dev
          lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
          libclang-rt-14-dev-wasm32 binaryen nodejs npm chromium)

missing=()
for package in "${packages[@]}"; do
    # A Node.js from another source brings npm along: the commands are what counts for these two.
    case "$package" in
        nodejs) command -v node >/dev/null 2>&1 && continue ;;
        npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ "${#missing[@]}" -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    elif command -v sudo >/dev/null 2>&1 &&
        sudo apt-get update -qq &&
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
        :
    else
        echo "Glimsa needs these Debian packages, and they could not be installed from here:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

# The npm packages of the web page's browser test, as the lock file pins them.
web_tests="$top/tests/web"
if [ -f "$web_tests/package-lock.json" ] &&
    { [ ! -d "$web_tests/node_modules" ] || [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules" ]; }; then
    (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error) && touch "$web_tests/node_modules"
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
