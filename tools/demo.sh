#!/usr/bin/env bash
# The main job: the whole system under Wine. Builds the Windows bundle,
# starts zandrelnotes.exe from it, and has an MCP client (the official SDK
# client) talk to the application through zandrel_mcp.exe with the token
# from the application's secure store; prints the conversation, saves a
# screenshot of the window showing the new note, closes the program and
# shows what a bridge started then reports (tests/demo.mjs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tools/setup.sh
echo "== building windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 >/dev/null
node tests/demo.mjs build/windows/demo/host-window.png
