#!/usr/bin/env bash
# Soak: the program with 8 live charts against the local simulator at its
# fastest live rate, offscreen, with its resident memory and CPU sampled.
# Prints the growth of the resident set after the warm-up and the CPU used
# per second of wall time over the same stretch, against the bounds.
#
#   bench/soak.sh                 (10 min after a 60 s warm-up)
#   bench/soak.sh --proof         checks the sampler itself (see below)
#
# DURATION_S=n     measured stretch after the warm-up (default 600)
# WARMUP_S=n       warm-up, not counted (default 60)
# SAMPLE_S=n       sampling period (default 5)
# LIVE_MS=n        simulator live interval (default 10, its fastest)
# ORVANTA_BIN=path / ORVANTA_SIM_BIN=path
#                  builds to use (default: a RelWithDebInfo build without
#                  sanitizers made in build/soak)
# MAX_GROWTH_MB=x  bound on the growth (default: 2 MB per 10 minutes of
#                  DURATION_S, at least 0.5)
# MAX_CPU_CORES=x  bound on the average CPU (default 0.5)
# WRAP="cmd ..."   runs the program under a tool ("heaptrack -o build/soak.heap"),
#                  to find what grows; the figures then sample the tool's process
#
# The proof case runs two stand-ins under the same sampler: one that grows by
# 1 MiB a second and one that spins a whole core. The figures must show both
# (growth near DURATION_S MiB, CPU near 1 core), otherwise the sampler is
# blind and the soak figures mean nothing.
#
# Everything talks to 127.0.0.1 only: the simulator is the site and the data
# server; HOME is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

DURATION_S="${DURATION_S:-600}"
WARMUP_S="${WARMUP_S:-60}"
SAMPLE_S="${SAMPLE_S:-5}"
LIVE_MS="${LIVE_MS:-10}"
MAX_CPU_CORES="${MAX_CPU_CORES:-0.5}"
MAX_GROWTH_MB="${MAX_GROWTH_MB:-$(awk -v d="$DURATION_S" 'BEGIN { g = 2 * d / 600; if (g < 0.5) g = 0.5; print g }')}"
TICKS="$(getconf CLK_TCK)"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Samples PID for WARMUP_S + DURATION_S seconds; prints one line per sample
# and the summary. Returns 1 when a bound is broken.
sample() {
  local pid="$1" label="$2" max_growth="$3" max_cpu="$4"
  local t=0 rss0=0 ticks0=0 rss=0 ticks=0 peak=0
  while [ "$t" -lt "$WARMUP_S" ]; do
    sleep "$SAMPLE_S"
    t=$((t + SAMPLE_S))
    kill -0 "$pid" 2>/dev/null || { echo "$label: ended during the warm-up" >&2; return 2; }
  done
  rss0="$(rss_kb "$pid")"
  ticks0="$(cpu_ticks "$pid")"
  echo "$label: warm-up done at ${t}s, rss $(awk -v k="$rss0" 'BEGIN { printf "%.1f", k / 1024 }') MB"
  local end=$((WARMUP_S + DURATION_S))
  while [ "$t" -lt "$end" ]; do
    sleep "$SAMPLE_S"
    t=$((t + SAMPLE_S))
    kill -0 "$pid" 2>/dev/null || { echo "$label: ended at ${t}s" >&2; return 2; }
    rss="$(rss_kb "$pid")"
    ticks="$(cpu_ticks "$pid")"
    [ "$rss" -gt "$peak" ] && peak="$rss"
    awk -v t="$t" -v r="$rss" -v c="$ticks" -v c0="$ticks0" -v hz="$TICKS" -v w="$((t - WARMUP_S))" \
      'BEGIN { printf "  %5ds rss %7.1f MB  cpu %.2f cores\n", t, r / 1024, (c - c0) / hz / w }'
  done
  awk -v l="$label" -v r0="$rss0" -v r="$rss" -v p="$peak" -v c0="$ticks0" -v c="$ticks" -v hz="$TICKS" \
    -v d="$DURATION_S" -v mg="$max_growth" -v mc="$max_cpu" 'BEGIN {
      g = (r - r0) / 1024; cpu = (c - c0) / hz / d
      printf "%s: rss %.1f -> %.1f MB (peak %.1f), growth %+.2f MB over %d s (bound %.2f); cpu %.2f cores (bound %.2f)\n",
        l, r0 / 1024, r / 1024, p / 1024, g, d, mg, cpu, mc
      ok = (g <= mg) && (cpu <= mc)
      print (ok ? "within bounds" : "OVER BOUND")
      exit ok ? 0 : 1
    }'
}

if [ "${1:-}" = "--proof" ]; then
  python3 -c '
import time
hold = []
while True:
    hold.append(bytearray(1 << 20))
    for i in range(0, 1 << 20, 4096): hold[-1][i] = 1
    time.sleep(1)
' &
  grower=$!
  python3 -c 'while True: pass' &
  spinner=$!
  trap 'kill $grower $spinner 2>/dev/null || true' EXIT
  # Both stand-ins must break the soak bounds, each by its own figure.
  if sample "$grower" "growing stand-in" "$MAX_GROWTH_MB" 100; then
    echo "proof failed: 1 MiB/s of growth went unseen" >&2
    exit 1
  fi
  if sample "$spinner" "spinning stand-in" 100000 "$MAX_CPU_CORES"; then
    echo "proof failed: a spinning core went unseen" >&2
    exit 1
  fi
  echo "proof: the sampler sees growth and CPU"
  exit 0
fi

ORVANTA_BIN="${ORVANTA_BIN:-}"
ORVANTA_SIM_BIN="${ORVANTA_SIM_BIN:-}"
if [ -z "$ORVANTA_BIN" ] || [ -z "$ORVANTA_SIM_BIN" ]; then
  BUILD=build/soak
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=OFF \
    -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$BUILD" --target orvanta orvanta-sim >/dev/null
  ORVANTA_BIN="$BUILD/src/bootstrap/orvanta"
  ORVANTA_SIM_BIN="$BUILD/sim/orvanta-sim"
fi

# Under the build folder: other jobs may sweep /tmp while the soak runs.
mkdir -p build
WORK="$(mktemp -d "$PWD/build/soak-run.XXXXXX")"
SIM_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
  APP_PID=""
  SIM_PID=""
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

"$ORVANTA_SIM_BIN" --port 0 --set "dp_live_interval_ms=$LIVE_MS" >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for _ in $(seq 100); do
  [ "$(wc -l <"$WORK/sim.out")" -ge 2 ] && break
  sleep 0.1
done
BASE="$(sed -n 's/^orvanta-sim listening on //p' "$WORK/sim.out")"
TOKEN="$(sed -n 's/^orvanta-sim desktop token: //p' "$WORK/sim.out")"
case "$BASE" in http://127.0.0.1:*) ;; *) echo "the simulator did not start" >&2; cat "$WORK/sim.err" >&2; exit 2 ;; esac

# A home with eight charts on one plan and the simulator's token (stored
# plain: the first read seals it).
export HOME="$WORK/home"
DATA="$HOME/.orvanta"
mkdir -p "$DATA"
sqlite3 "$DATA/orvanta_cache.sqlite" <<SQL
CREATE TABLE IF NOT EXISTS plans (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, layout_code TEXT NOT NULL, priority INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS plan_charts (plan_id INTEGER NOT NULL, slot INTEGER NOT NULL, symbol TEXT NOT NULL, tf TEXT NOT NULL, PRIMARY KEY (plan_id, slot), FOREIGN KEY (plan_id) REFERENCES plans(id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS app_state (k TEXT PRIMARY KEY, v TEXT NOT NULL);
INSERT INTO plans (id, name, layout_code, priority) VALUES (1, 'Soak', 'GRID4X2', 1);
INSERT INTO plan_charts VALUES (1, 0, 'XAUUSD', 'M1'), (1, 1, 'EURUSD', 'M1'), (1, 2, 'GBPUSD', 'M1'),
  (1, 3, 'USDJPY', 'M1'), (1, 4, 'AUDUSD', 'M1'), (1, 5, 'NZDUSD', 'M1'), (1, 6, 'USDCAD', 'M1'),
  (1, 7, 'BTCUSD', 'M1');
INSERT INTO app_state VALUES ('mode', 'plan'), ('last_plan_id', '1'), ('general.desktop_token', '$TOKEN');
SQL

export QT_QPA_PLATFORM=offscreen
export ORVANTA_SITE_BASE_OVERRIDE="$BASE"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# shellcheck disable=SC2086
${WRAP:-} "$ORVANTA_BIN" >"$WORK/app.out" 2>"$WORK/app.err" &
APP_PID=$!
echo "soak: 8 charts, live every ${LIVE_MS} ms, warm-up ${WARMUP_S} s, measured ${DURATION_S} s"
status=0
sample "$APP_PID" "orvanta" "$MAX_GROWTH_MB" "$MAX_CPU_CORES" || status=$?
if [ "$status" -eq 2 ]; then
  tail -20 "$WORK/app.err" >&2
fi
exit "$status"
