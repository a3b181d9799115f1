#!/usr/bin/env bash
# Runs one fuzz target: its seed corpus first, then fuzzing for `seconds`.
#   run_fuzz_target.sh <binary> <seed-dir> <work-dir> <seconds>
# New inputs go to <work-dir>/corpus (the seeds in the source tree are only
# read), crashes, leaks and hangs to <work-dir>/crashes/. The exit status is
# libFuzzer's: not 0 when it found anything. The target's dictionary,
# dict/<target>.dict beside this script, is used when there is one.
set -euo pipefail
binary=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/crashes"
dict="$(dirname "${BASH_SOURCE[0]}")/dict/$(basename "$binary").dict"
options=()
[[ -f "$dict" ]] && options+=(-dict="$dict")
# -timeout: one input running this long is a hang, reported as a finding.
# -rss_limit_mb: the machine is shared; an input that needs more is a finding.
# -malloc_limit_mb: no input of the fuzzer's size (the seeds reach 100 KiB)
# needs one allocation of 64 MB; one that asks for it took a size from the
# input (say an announced length) and is a finding.
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 \
  "${options[@]}" -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" "$seeds"
