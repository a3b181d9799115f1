#!/usr/bin/env bash
# Runs one fuzz target: its seed corpus first, then fuzzing for `seconds`.
#   run_fuzz_target.sh <binary> <fuzz-dir> <work-dir> <seconds>
# <fuzz-dir> is the source folder of the target: its seeds are in
# corpus/<target>/ there, its dictionary, when it has one, in
# dict/<target>.dict. New inputs go to <work-dir>/corpus (the seeds in the
# source tree are only read), crashes, leaks and hangs to <work-dir>/crashes/.
# The exit status is libFuzzer's: not 0 when it found anything.
set -euo pipefail
binary=$1 fuzz_dir=$2 work=$3 seconds=$4
target=$(basename "$binary")
seeds="$fuzz_dir/corpus/$target"
mkdir -p "$work/corpus" "$work/crashes"
dict="$fuzz_dir/dict/$target.dict"
options=()
[[ -f "$dict" ]] && options+=(-dict="$dict")
# -timeout: one input running this long is a hang, reported as a finding.
# -rss_limit_mb: the machine is shared; an input that needs more is a finding.
# -malloc_limit_mb: no input of the fuzzer's size (the seeds reach 100 KiB)
# needs one allocation of 64 MB; one that asks for it took a size from the
# input (say an announced length) and is a finding.
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 \
  "${options[@]}" -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" "$seeds"
