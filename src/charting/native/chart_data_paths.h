#pragma once

// Where the chart finds the per-user data folder and the database file.

#include <QString>

namespace orvanta {

QString chart_data_dir();  // ~/.orvanta
QString chart_db_file();   // ~/.orvanta/orvanta_cache.sqlite

}  // namespace orvanta
