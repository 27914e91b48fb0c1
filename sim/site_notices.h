#pragma once

// The site's notices for desktop users: the public messages and the bug
// report. Knobs live in state()["public_messages"] and state()["bug_report"]
// (tests set them with SimServerThread::run); `orvanta-sim --set` options of
// the same names (below) set them from the command line.
//
// state()["public_messages"]:
//   "messages"   list    the messages served (default: two live demo messages)
//   "reply"      any     served as the whole reply instead of {"results": messages}
//   "status"     integer a forced status on /api/desktop/public-messages/
//                        (404 sends the program on to /sa/api/public-messages/)
//   "sa_status"  integer a forced status on /sa/api/public-messages/
// Every route answers 401 unless all three token headers carry the accepted
// token. Options: "public_messages_status", "public_messages_sa_status".
//
// state()["bug_report"]:
//   "reply"  text  "id" (default: {"id": N}, N counting from 1), "rejected"
//                  ({"ok": false, "error": the "error" knob}), "html" (an HTML
//                  page) or "500"
//   "error"  text  the error text of a rejected report (may be empty)
// Option: "bug_report_reply". Each report is also printed on standard output
// as one line, so a run by hand shows it arrive.

namespace orvanta::sim {

class SimServer;

inline constexpr char PUBLIC_MESSAGES_PATH[] = "/api/desktop/public-messages/";
inline constexpr char PUBLIC_MESSAGES_SA_PATH[] = "/sa/api/public-messages/";
inline constexpr char BUG_REPORT_PATH[] = "/api/public/bug-report/";

void register_site_notices_routes(SimServer& server);

}  // namespace orvanta::sim
