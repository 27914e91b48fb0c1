#!/usr/bin/env bash
# Idle cost of one live chart: starts the local simulator (live ticks every
# 250 ms, no weekend gap, so the chart is live on any day) and the program
# offscreen in a fresh data folder, lets it settle, then reads the program's
# CPU time from /proc over a window and prints its share of one core and how
# often its GUI thread woke up.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build/rel, 30)
#   bench/idle_cpu.sh --proof [BUILD_DIR]       the same reading of a shell
#                                               busy loop: must show ~100 %
set -euo pipefail
cd "$(dirname "$0")/.."

PROOF=0
if [ "${1:-}" = "--proof" ]; then PROOF=1; shift; fi
BUILD_DIR=${1:-build/rel}
SECONDS_WINDOW=${2:-30}
SETTLE_S=${IDLE_CPU_SETTLE_S:-15}
TCK=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Voluntary context switches of a thread: each is a sleep that a wake ended.
switches() {
  awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/task/$1/status"
}
measure() {  # pid seconds label
  local pid=$1 secs=$2 label=$3
  local c0 s0 t0 c1 s1 t1
  c0=$(cpu_ticks "$pid"); s0=$(switches "$pid"); t0=$(date +%s.%N)
  sleep "$secs"
  c1=$(cpu_ticks "$pid"); s1=$(switches "$pid"); t1=$(date +%s.%N)
  awk -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v t0="$t0" -v t1="$t1" -v hz="$TCK" -v label="$label" 'BEGIN {
    wall = t1 - t0
    printf "%s: cpu %.2f %% of one core over %.1f s, main thread %.1f wakes/s\n", label, 100 * c / hz / wall, wall, s / wall
  }'
}

if [ "$PROOF" = 1 ]; then
  ( while :; do :; done ) &
  BUSY=$!
  trap 'kill $BUSY 2>/dev/null || true' EXIT
  measure "$BUSY" 5 "busy loop (proof)"
  exit 0
fi

for bin in "$BUILD_DIR/sim/orvanta-sim" "$BUILD_DIR/src/bootstrap/orvanta" "$BUILD_DIR/bench/orvanta-idle-seed"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $BUILD_DIR --target orvanta orvanta-sim orvanta-idle-seed" >&2; exit 1; }
done

WORK=$(mktemp -d)
SIM_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BUILD_DIR/sim/orvanta-sim" --port 0 --set dp_weekend_gaps=0 >"$WORK/sim.out" 2>&1 &
SIM_PID=$!
PORT=""
for _ in $(seq 1 100); do
  PORT=$(head -n1 "$WORK/sim.out" | grep -oE '[0-9]+$' || true)
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "simulator did not start" >&2; cat "$WORK/sim.out" >&2; exit 1; }
TOKEN=$(sed -n 2p "$WORK/sim.out" | sed 's/.*: //')

export HOME="$WORK/home"
mkdir -p "$HOME"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export ORVANTA_SITE_BASE_OVERRIDE="http://127.0.0.1:$PORT"
unset DBUS_SESSION_BUS_ADDRESS
"$BUILD_DIR/bench/orvanta-idle-seed" "$TOKEN"
"$BUILD_DIR/src/bootstrap/orvanta" >"$WORK/app.out" 2>"${IDLE_CPU_STDERR:-$WORK/app.err}" &
APP_PID=$!
sleep "$SETTLE_S"
kill -0 "$APP_PID" 2>/dev/null || { echo "the program ended early" >&2; cat "$WORK/app.out" >&2; exit 1; }
measure "$APP_PID" "$SECONDS_WINDOW" "one live chart, 4 ticks/s"
