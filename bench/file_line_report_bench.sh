#!/usr/bin/env bash
# Times file_line_report on large trees beside `find | xargs wc -l` and cloc,
# in one run, and prints the ratios.
#
#   bench/file_line_report_bench.sh [ROOT...]        (default: /usr/include /usr/share)
#
# FILE_LINE_REPORT=path   use this build of the tool (default: a Release build
#                         made in build/file-line-report-bench)
# RUNS=n                  timed runs per contender, best one kept (default 3)
# CLOC_RUNS=n             timed runs of cloc (default 1; it is slow)
#
# Every contender runs once untimed first, so all of them see a warm page
# cache. cloc must be installed (Debian package cloc); without it that row is
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

ROOTS=("$@")
[ ${#ROOTS[@]} -gt 0 ] || ROOTS=(/usr/include /usr/share)
RUNS="${RUNS:-3}"
CLOC_RUNS="${CLOC_RUNS:-1}"

TOOL="${FILE_LINE_REPORT:-}"
if [ -z "$TOOL" ]; then
  BUILD=build/file-line-report-bench
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF \
    -DORVANTA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$BUILD" --target file_line_report -j8 >/dev/null
  TOOL="$BUILD/tooling/file_line_report/file_line_report"
fi

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

now() { date +%s.%N; }

# best_of N name command...: runs the command once untimed, then N times, and
# prints the best wall time in seconds.
best_of() {
  local n="$1" name="$2"
  shift 2
  "$@" >"$TMP/$name.out" 2>/dev/null || true
  local best="" t0 t1 t
  for _ in $(seq "$n"); do
    t0=$(now)
    "$@" >"$TMP/$name.out" 2>/dev/null || true
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

run_tool() {
  for r in "${ROOTS[@]}"; do "$TOOL" --root "$r" --no-default-ignores; done
}
run_tool_one_cpu() {
  for r in "${ROOTS[@]}"; do taskset -c 0 "$TOOL" --root "$r" --no-default-ignores; done
}
run_find_wc() {
  find "${ROOTS[@]}" -type f -print0 | xargs -0 wc -l
}
run_cloc() {
  cloc --quiet --csv "${ROOTS[@]}"
}

echo "trees : ${ROOTS[*]}"
echo "files : $(find "${ROOTS[@]}" -type f | wc -l) regular files, $(find "${ROOTS[@]}" -type d | wc -l) folders"
echo "cpus  : $(nproc)"
echo "tool  : $TOOL"
echo

t_tool=$(best_of "$RUNS" tool run_tool)
files_tool=$(grep -h '^  Total files' "$TMP/tool.out" | awk -F: '{s+=$2} END{print s}')
lines_tool=$(grep -h '^  Total lines (text)' "$TMP/tool.out" | awk -F: '{s+=$2} END{print s}')

t_tool1=""
if command -v taskset >/dev/null; then t_tool1=$(best_of "$RUNS" tool1 run_tool_one_cpu); fi

t_wc=$(best_of "$RUNS" wc run_find_wc)
# xargs may split the list: add up the "total" line of every wc call.
lines_wc=$(awk '$NF == "total" {s += $1} END {print s}' "$TMP/wc.out")

t_cloc=""
if command -v cloc >/dev/null; then
  t_cloc=$(best_of "$CLOC_RUNS" cloc run_cloc)
  lines_cloc=$(awk -F, 'NR > 1 && $2 != "SUM" {b += $3; c += $4; k += $5; f += $1} END {print f " files, " b + c + k " lines"}' "$TMP/cloc.out")
fi

ratio() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }

printf '%-38s %9s %9s  %s\n' "contender" "seconds" "x tool" "counted"
printf '%-38s %9s %9s  %s\n' "file_line_report (all cpus)" "$t_tool" "1.0" "$files_tool files, $lines_tool text lines"
if [ -n "$t_tool1" ]; then
  printf '%-38s %9s %9s\n' "file_line_report (taskset one cpu)" "$t_tool1" "$(ratio "$t_tool1" "$t_tool")"
fi
printf '%-38s %9s %9s  %s\n' "find -type f -print0 | xargs -0 wc -l" "$t_wc" "$(ratio "$t_wc" "$t_tool")" "$lines_wc lines (all files)"
if [ -n "$t_cloc" ]; then
  printf '%-38s %9s %9s  %s\n' "cloc $(cloc --version)" "$t_cloc" "$(ratio "$t_cloc" "$t_tool")" "$lines_cloc (known languages)"
else
  echo "cloc: not installed, skipped"
fi
