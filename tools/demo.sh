#!/usr/bin/env bash
# The main job: builds the bridge natively and for Windows, then runs a short
# real MCP session through each build (the .exe under Wine) against a
# stand-in notes application on 127.0.0.1, and prints the conversation.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tools/setup.sh
for preset in native windows; do
  echo "== building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2 >/dev/null
done
node tests/demo.mjs \
  native build/native/bin/zandrel_mcp \
  "windows (Wine)" "tools/wine-run build/windows/bundle/zandrel_mcp.exe"
