#!/usr/bin/env bash
# Fuzzes one target for a few seconds, starting from a scratch copy of its
# corpus so the checked-in seeds stay as they are. The target's own stderr
# is closed (libFuzzer and the sanitizers report on a copy of it).
set -euo pipefail
target=$1
corpus=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus/." "$work/" 2>/dev/null || true
cd "$work"
"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -close_fd_mask=2 -print_final_stats=1 "$work" \
  >"$work.log" 2>&1 || { tail -n 60 "$work.log"; rm -f "$work.log"; exit 1; }
grep -E '^stat::number_of_executed_units' "$work.log" || true
rm -f "$work.log"
