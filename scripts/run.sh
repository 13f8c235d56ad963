#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quenby with the given arguments
# (for example: scripts/run.sh /convert MP3 a.m4a).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset default > /dev/null
cmake --build --preset default -j "$(nproc)"
exec "$root/build/src/quenby" "$@"
