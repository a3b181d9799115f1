#!/usr/bin/env bash
# The main job: builds the bridge and shows it at work.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tools/setup.sh
cmake --preset native >/dev/null && cmake --build --preset native >/dev/null
echo "\$ build/native/bin/zandrel_mcp   (no configuration)"
env -u ZANDREL_TOKEN -u ZANDREL_HTTP_URL build/native/bin/zandrel_mcp </dev/null || echo "(exit status $?)"
