#!/usr/bin/env bash
# Runs one fuzz target: its seed corpus first, then fuzzing for `seconds`.
#   run_fuzz_target.sh <binary> <seed-dir> <work-dir> <seconds>
# New inputs go to <work-dir>/corpus (the seeds in the source tree are only
# read), crashes, leaks and hangs to <work-dir>/crashes/. The exit status is
# libFuzzer's: not 0 when it found anything.
set -euo pipefail
binary=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/crashes"
# -timeout: one input running this long is a hang, reported as a finding.
# -rss_limit_mb: the machine is shared; an input that needs more is a finding.
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" "$seeds"
