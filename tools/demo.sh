#!/usr/bin/env bash
# The main job: builds the bridge natively and for Windows, then runs a short
# real MCP session through each build (the .exe under Wine) against a
# stand-in notes application on 127.0.0.1, and prints the conversation.
# Last it starts the desktop host from the Windows bundle under Wine, as a
# user would, and saves a screenshot of its main window.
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
echo
echo "== the desktop host: build/windows/bundle/zandrelnotes.exe under Wine"
tools/host-screenshot.sh build/windows/host-window.png
