#!/usr/bin/env bash
# The main job: the whole system as a user meets it, under Wine. Builds the
# installer (and the few helpers of the Wine rig the story uses, not the
# tests), installs Zandrel Notes silently into a fresh Wine prefix of the
# demo's own, starts it from its Start-menu shortcut, and has an MCP client
# (the official SDK client), set up from the agent-config.json the installer
# wrote, talk to the application through the installed zandrel_mcp.exe with
# the token from the application's secure store; prints the conversation,
# saves a screenshot of the window showing the new note, closes the
# program, shows what a bridge started then reports, and uninstalls,
# showing that the user's data stayed (tests/demo.mjs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tools/setup.sh
echo "== building the installer"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target installer \
  wine_desktop_holder shortcut_target run_command_line close_main_window >/dev/null
node tests/demo.mjs build/windows/demo/host-window.png
