#!/usr/bin/env bash
# Idle cost of one live chart: starts the local simulator (live ticks every
# 250 ms, no weekend gap, so the chart is live on any day) and the program
# offscreen in a fresh data folder, lets it settle, then reads the program's
# CPU time from /proc over a window and prints its share of one core beside
# the target, the GUI thread's own share and how often it woke up.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]          (defaults: build/rel, 30)
#   bench/idle_cpu.sh --proof [BUILD_DIR] [SECONDS]  the same program with the
#       burn timer of bench/idle_cpu_burn.cpp preloaded, read in windows with
#       the burn off and on by turns: each "on" window must read at least 1 %
#       of one core and about 100 wakes/s more than the "off" window before it
#   bench/idle_cpu.sh --busy-loop                    the reading of a shell
#       busy loop: must show ~100 %
#
#   IDLE_CPU_ROUNDS=N   plain runs, each with a fresh program (default 1)
#   IDLE_CPU_SETTLE_S   seconds between the start and the first window (15)
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=plain
case "${1:-}" in
  --proof) MODE=proof; shift ;;
  --busy-loop) MODE=busy; shift ;;
esac
BUILD_DIR=${1:-build/rel}
SECONDS_WINDOW=${2:-30}
SETTLE_S=${IDLE_CPU_SETTLE_S:-15}
ROUNDS=${IDLE_CPU_ROUNDS:-1}
TARGET_PCT=1
BURN_PCT=1
BURN_WAKES=100
TCK=$(getconf CLK_TCK)

# utime + stime of a process (every thread, ended ones too), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# CPU time of the process's main thread, in ns.
main_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat"; }
# Voluntary context switches of the main thread: each is a sleep a wake ended.
switches() {
  awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/task/$1/status"
}
# measure PID SECONDS: prints "cpu_pct main_pct wakes_per_s wall_s".
measure() {
  local pid=$1 secs=$2
  local c0 m0 s0 t0 c1 m1 s1 t1
  c0=$(cpu_ticks "$pid"); m0=$(main_ns "$pid"); s0=$(switches "$pid"); t0=$(date +%s.%N)
  sleep "$secs"
  c1=$(cpu_ticks "$pid"); m1=$(main_ns "$pid"); s1=$(switches "$pid"); t1=$(date +%s.%N)
  awk -v c="$((c1 - c0))" -v m="$((m1 - m0))" -v s="$((s1 - s0))" -v t0="$t0" -v t1="$t1" -v hz="$TCK" 'BEGIN {
    wall = t1 - t0
    printf "%.2f %.2f %.1f %.1f\n", 100 * c / hz / wall, 100 * m / 1e9 / wall, s / wall, wall
  }'
}

if [ "$MODE" = busy ]; then
  ( while :; do :; done ) &
  BUSY=$!
  trap 'kill $BUSY 2>/dev/null || true' EXIT
  read -r cpu _ wakes wall < <(measure "$BUSY" 5)
  echo "busy loop (reading check): cpu $cpu % of one core over $wall s (expected ~100 %)"
  exit 0
fi

BURN_LIB="$BUILD_DIR/bench/liborvanta-idle-burn.so"
for bin in "$BUILD_DIR/sim/orvanta-sim" "$BUILD_DIR/src/bootstrap/orvanta" "$BUILD_DIR/bench/orvanta-idle-seed"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $BUILD_DIR --target orvanta orvanta-sim orvanta-idle-seed orvanta-idle-burn" >&2; exit 1; }
done
if [ "$MODE" = proof ] && [ ! -f "$BURN_LIB" ]; then
  echo "missing $BURN_LIB: cmake --build $BUILD_DIR --target orvanta-idle-burn" >&2
  exit 1
fi

WORK=$(mktemp -d)
SIM_PID=""
APP_PID=""
stop_app() {
  if [ -n "$APP_PID" ]; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
  fi
}
cleanup() {
  stop_app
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

export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export ORVANTA_SITE_BASE_OVERRIDE="http://127.0.0.1:$PORT"
unset DBUS_SESSION_BUS_ADDRESS

# start_app ROUND [PRELOAD]: the program in a fresh data folder of its own.
start_app() {
  export HOME="$WORK/home-$1"
  mkdir -p "$HOME"
  "$BUILD_DIR/bench/orvanta-idle-seed" "$TOKEN"
  if [ -n "${2:-}" ]; then
    LD_PRELOAD="$2" "$BUILD_DIR/src/bootstrap/orvanta" >"$WORK/app.out" 2>"${IDLE_CPU_STDERR:-$WORK/app.err}" &
  else
    "$BUILD_DIR/src/bootstrap/orvanta" >"$WORK/app.out" 2>"${IDLE_CPU_STDERR:-$WORK/app.err}" &
  fi
  APP_PID=$!
  sleep "$SETTLE_S"
  kill -0 "$APP_PID" 2>/dev/null || { echo "the program ended early" >&2; cat "$WORK/app.out" >&2; exit 1; }
}

if [ "$MODE" = plain ]; then
  for round in $(seq 1 "$ROUNDS"); do
    start_app "$round"
    read -r cpu main wakes wall < <(measure "$APP_PID" "$SECONDS_WINDOW")
    echo "one live chart, 4 ticks/s: cpu $cpu % of one core (target <= $TARGET_PCT %) over $wall s;" \
         "main thread $main %, $wakes wakes/s"
    stop_app
  done
  exit 0
fi

# Proof: off and on by turns in one program, so that the difference is the
# burn's alone and not that of another start.
SWITCH="$WORK/burn"
echo 0 >"$SWITCH"
export ORVANTA_IDLE_BURN_FILE="$SWITCH"
start_app proof "$(cd "$(dirname "$BURN_LIB")" && pwd)/$(basename "$BURN_LIB")"
unset ORVANTA_IDLE_BURN_FILE
for pair in 1 2; do
  echo 0 >"$SWITCH"; sleep 1
  read -r off_cpu off_main off_wakes off_wall < <(measure "$APP_PID" "$SECONDS_WINDOW")
  echo 1 >"$SWITCH"; sleep 1
  read -r on_cpu on_main on_wakes on_wall < <(measure "$APP_PID" "$SECONDS_WINDOW")
  awk -v a="$off_cpu" -v b="$on_cpu" -v ma="$off_main" -v mb="$on_main" -v wa="$off_wakes" -v wb="$on_wakes" \
      -v bp="$BURN_PCT" -v bw="$BURN_WAKES" -v n="$pair" 'BEGIN {
    printf "proof %d: burn off cpu %.2f %% (main %.2f %%, %.1f wakes/s), on cpu %.2f %% (main %.2f %%, %.1f wakes/s):", n, a, ma, wa, b, mb, wb
    printf " added %+.2f %% of one core, %+.1f wakes/s (the burn spins %d %% in %d wakes/s;", b - a, wb - wa, bp, bw
    printf " what a wake itself costs comes on top)\n"
  }'
done
