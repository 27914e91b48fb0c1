#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace orvanta::test {

// Points HOME at a fresh temporary folder for the life of the object, so the
// data folder (~/.orvanta) of the code under test is never the real one.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString home() const { return dir_.path(); }
  QString data_dir() const;  // home()/.orvanta (not created)

 private:
  QTemporaryDir dir_;
  QByteArray old_home_;
  bool had_home_ = false;
};

// Writes bytes to path, creating its folder; a file that cannot be opened
// fails the test.
void write_test_file(const QString& path, const QByteArray& bytes);
// The bytes of path; empty when it cannot be read.
QByteArray read_test_file(const QString& path);

// GoogleTest fixture with a TempHome.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome temp_home_;
};

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value);  // empty value with unset=true clears
  static ScopedEnv unset(const char* name);
  ~ScopedEnv();
  ScopedEnv(ScopedEnv&& other) noexcept;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  ScopedEnv() = default;
  QByteArray name_;
  QByteArray old_;
  bool had_ = false;
  bool active_ = false;
};

}  // namespace orvanta::test
