#!/usr/bin/env bash
# Builds the Windows preset on a given Flutter embedding: its public C
# headers and C++ client wrapper, laid out as a Flutter Windows app's
# ephemeral/ folder holds them, laid in place of the stand-in's copies in a
# copy of this tree. Nothing else changes: the stand-in engine, plugins and
# application stay ours, and no file of the folder is edited. So when a real
# release is at hand, one command tells whether the host and its tests
# build on it.
#
#   tools/check-embedding.sh [--test] EPHEMERAL_DIR
#   tools/check-embedding.sh [--test] --stand-in
#
# EPHEMERAL_DIR holds the C headers (flutter_windows.h, ...) and
# cpp_client_wrapper/ (include/flutter/*.h, the wrapper's sources and their
# private headers). --stand-in checks the script itself with our own
# stand-in's files laid out that way. --test also runs the copy's tests
# under Wine (ctest --preset windows). The copy and its build are in
# build/embedding-check/tree/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$root/build/embedding-check"
tree="$work/tree"

usage() {
  echo "usage: tools/check-embedding.sh [--test] EPHEMERAL_DIR | --stand-in" >&2
  exit 2
}

run_tests=0
source_dir=""
while (($#)); do
  case "$1" in
    --test) run_tests=1 ;;
    --stand-in) source_dir="--stand-in" ;;
    -*) usage ;;
    *) [[ -z "$source_dir" ]] || usage; source_dir="$1" ;;
  esac
  shift
done
[[ -n "$source_dir" ]] || usage

standin="$root/flutter_standin"

# Our stand-in's files as an ephemeral/ folder: the C headers at the top,
# the wrapper's public headers under cpp_client_wrapper/include/flutter/,
# its sources and private headers in cpp_client_wrapper/, compiled through
# sources of the names the app template compiles, each including ours.
lay_out_stand_in() {
  local out="$1" wrapper_out="$1/cpp_client_wrapper"
  rm -rf "$out"
  mkdir -p "$wrapper_out/include"
  cp "$standin"/include/*.h "$out/"
  cp -R "$standin/include/flutter" "$wrapper_out/include/"
  cp "$standin"/wrapper/* "$wrapper_out/"
  including() {
    local name="$1"; shift
    for source in "$@"; do echo "#include \"$source\""; done > "$wrapper_out/$name"
  }
  including core_implementations.cc binary_messenger_impl.cpp \
    engine_method_result.cpp texture_registrar_impl.cpp
  including standard_codec.cc byte_streams.cpp standard_codec_serializer.cpp \
    standard_message_codec.cpp standard_method_codec.cpp
  including flutter_engine.cc flutter_engine.cpp
  including flutter_view_controller.cc flutter_view_controller.cpp
  including plugin_registrar.cc plugin_registrar.cpp
}

if [[ "$source_dir" == "--stand-in" ]]; then
  ephemeral="$work/stand-in-ephemeral"
  lay_out_stand_in "$ephemeral"
else
  ephemeral="$(cd "$source_dir" && pwd)"
fi
wrapper="$ephemeral/cpp_client_wrapper"
for needed in "$ephemeral/flutter_windows.h" "$wrapper/include/flutter"; do
  if [[ ! -e "$needed" ]]; then
    echo "check-embedding: $needed is missing: not an ephemeral/ folder" >&2
    exit 1
  fi
done

# The copy: the tree's files as they stand (uncommitted changes included),
# beside the copy's own build folder, which is kept between runs.
echo "== copying the tree to $tree"
mkdir -p "$tree"
find "$tree" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [[ -e "$file" ]]; then printf '%s\0' "$file"; fi
  done | tar --null -T - -cf -) | tar -C "$tree" -xf -

# The stand-in's copies out, the folder's files in their places.
echo "== laying $ephemeral in place of the stand-in's headers and wrapper"
copy_standin="$tree/flutter_standin"
rm -rf "$copy_standin/include/flutter" "$copy_standin/wrapper"
rm -f "$copy_standin"/include/*.h
mkdir -p "$copy_standin/wrapper"
cp "$ephemeral"/*.h "$copy_standin/include/"
cp -R "$wrapper/include/flutter" "$copy_standin/include/"
find "$wrapper" -maxdepth 1 -type f -exec cp {} "$copy_standin/wrapper/" \;

echo "== building the windows preset on it"
cd "$tree"
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "check-embedding: the whole Windows build builds on $ephemeral"
if ((run_tests)); then
  ctest --preset windows
fi
