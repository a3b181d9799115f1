#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian 12 machine.
# Quiet and quick when everything is already there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  cmake ninja-build g++ googletest libgtest-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 fonts-wine libgnutls30 xvfb xauth x11-apps x11-utils imagemagick
  libboost1.81-dev libssl-dev librust-url-dev openssl
  clang libclang-rt-14-dev clang-tidy-14 lld-14
  nsis osslsigncode librsvg2-bin icoutils python3
  strace
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# Node.js may come from outside Debian's packages (as on these machines):
# only a machine without it takes Debian's.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages of the end-to-end tests and the demo (lockfile committed),
# installed anew when the lockfile is newer than what npm last installed.
if [[ -f "$root/tests/package-lock.json" &&
      "$root/tests/package-lock.json" -nt "$root/tests/node_modules/.package-lock.json" ]]; then
  echo "setup: installing npm packages"
  (cd "$root/tests" && npm ci --silent --no-audit --no-fund >/dev/null)
fi
