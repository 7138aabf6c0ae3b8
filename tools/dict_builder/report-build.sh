#!/usr/bin/env bash
# Reports the full data build: runs scripts/build-data --force, then prints
# the wall time, the builder's own report and the sizes of the three files.
# Not part of CI: the full build needs the large source packages and takes
# about a minute.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${KX_RUN_BUILD_DIR:-$ROOT/build/release}"
OUT_DIR="${KX_BASE_DICT_DIR:-$BUILD_DIR/bin/base_dict}"

start=$(date +%s.%N)
"$ROOT/scripts/build-data" --force >/dev/null
end=$(date +%s.%N)

cat "$OUT_DIR/build_report.txt"
echo "wall time of scripts/build-data --force (builder build included): $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
for f in dict_sc.db dict_tc.db wubi86_table.txt; do
  printf '%-18s %12s bytes\n' "$f" "$(stat -c %s "$OUT_DIR/$f")"
done
