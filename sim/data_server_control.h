#pragma once

// The data server's storage control side: the report request under the API
// base and the control socket that pushes the storage clock.
//
//   GET /backend/api/report/   {"storage": {phase, control_mode, snapshot_status,
//                               active_run_id, runtime_symbol_count,
//                               reference_tick_time_broker_text,
//                               reference_tick_time_utc_iso}}
//   /ws/proxy/control/         {"type": "control_state",
//                               "payload": {"type": "storage_time", ...}}
//                               at once on connect, then every clock interval
//
// Knobs in state()["control"] (all optional):
//   report            the whole reply served in place of the built one
//   report_status     its HTTP status (200)
//   frames            sent in order right after connect, before the clock:
//                     text as it is, anything else as compact JSON
//   clock_interval_ms period of the storage_time messages (1000; 0: none)
//   close_after_frames  close the socket once the frames are sent
// and, kept by the server: open_sockets (control sockets open now)
// The clock is the wall clock shifted like the history and live streams'
// bars (their clock_offset_s), with the bars' broker offset; tests may move
// either in state()["data_server"] or with `--set key=N`:
//   broker_offset_minutes  broker clock minus UTC (the bars' 120)
//   clock_shift_ms         added on top (0)

#include <cstdint>

#include "core/json_text.h"

namespace orvanta::sim {

class SimServer;

// UTC now on the data server's clock, epoch milliseconds.
std::int64_t data_server_utc_now_ms(SimServer& server);
std::int64_t data_server_broker_offset_minutes(SimServer& server);

// The control socket's storage_time message at the server's current clock.
Json data_server_storage_time_message(SimServer& server);

void register_data_server_control_routes(SimServer& server);

}  // namespace orvanta::sim
