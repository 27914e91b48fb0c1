// orvanta-idle-seed TOKEN: stores the desktop token in the data folder of
// $HOME, so that bench/idle_cpu.sh can start the program past its token gate.
#include <cstdio>

#include <QCoreApplication>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "storage/candle_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvanta-idle-seed TOKEN\n");
    return 2;
  }
  orvanta::CandleStore store(orvanta::config::db_file());
  orvanta::set_desktop_token(store, QString::fromLocal8Bit(argv[1]));
  store.close();
  return 0;
}
