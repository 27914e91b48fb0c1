/*
 * Swaps process-wide environment variables for the life of a guard object and gives tests
 * whole-file read and write helpers. Each guard notes both the old value and whether there was
 * one, so a variable that was unset ends unset rather than empty. Nested guards on one variable
 * must end in reverse order for the first value to come back.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvanta::test {

TempHome::TempHome() {
  had_home_ = qEnvironmentVariableIsSet("HOME");
  old_home_ = qgetenv("HOME");
  qputenv("HOME", dir_.path().toUtf8());
}

TempHome::~TempHome() {
  if (had_home_) qputenv("HOME", old_home_);
  else qunsetenv("HOME");
}

QString TempHome::data_dir() const { return QDir(dir_.path()).filePath(".orvanta"); }

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name), active_(true) {
  had_ = qEnvironmentVariableIsSet(name);
  old_ = qgetenv(name);
  qputenv(name, value);
}

ScopedEnv ScopedEnv::unset(const char* name) {
  ScopedEnv e;
  e.name_ = name;
  e.active_ = true;
  e.had_ = qEnvironmentVariableIsSet(name);
  e.old_ = qgetenv(name);
  qunsetenv(name);
  return e;
}

// The source goes inactive, so only one of the two destructors restores the variable.
ScopedEnv::ScopedEnv(ScopedEnv&& other) noexcept
    : name_(std::move(other.name_)), old_(std::move(other.old_)), had_(other.had_), active_(other.active_) {
  other.active_ = false;
}

ScopedEnv::~ScopedEnv() {
  if (!active_) return;
  if (had_) qputenv(name_.constData(), old_);
  else qunsetenv(name_.constData());
}

void write_test_file(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // A failed open leaves this helper alone; the calling test runs on, marked as failed.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

QByteArray read_test_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace orvanta::test
