/*
 * Backs the storage tests with a store on a temporary file, a raw second connection to that file
 * and a reversible sealer. SetUp only works out the path; a test calls open_store itself, may use
 * raw before that to prepare an old file, and TearDown drops the store. The sealer is
 * process-wide, so ScopedFakeSealer installs it and takes it out again.
 */
#include "storage/candle_store_fixture.h"

#include <QFileInfo>

namespace orvanta::test {

CandleStoreOptions fast_store_options() {
  CandleStoreOptions o;
  o.busy_timeout_ms = 20;
  o.write_attempts = 2;
  o.write_delay_s = 0.005;
  return o;
}

RawDb::RawDb(const QString& path) : db_(path) { db_.set_busy_timeout(2000); }

std::int64_t RawDb::int_of(const QString& sql) {
  sqlite::Statement st = db_.prepare(sql);
  return st.step() ? st.column_int64(0) : -1;
}

QString RawDb::text_of(const QString& sql) {
  sqlite::Statement st = db_.prepare(sql);
  return st.step() ? st.column_text(0) : QStringLiteral("<no row>");
}

QStringList RawDb::rows(const QString& sql) {
  QStringList out;
  sqlite::Statement st = db_.prepare(sql);
  while (st.step()) {
    QStringList cols;
    for (int i = 0; i < st.column_count(); ++i) {
      cols << (st.column_is_null(i) ? QStringLiteral("NULL") : st.column_text(i));
    }
    out << cols.join('|');
  }
  return out;
}

namespace {
// XOR with one byte undoes itself, so the same function seals and unseals: 0x41 becomes 0x1B and
// then 0x41 again.
QByteArray flip(QByteArray bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
  return bytes;
}
}  // namespace

QString FakeSealer::seal(const QString& plain) {
  ++seal_calls;
  if (plain.isEmpty()) return QString();
  return QLatin1String(SEALED_MARKER) + QString::fromLatin1(flip(plain.toUtf8()).toBase64());
}

QString FakeSealer::unseal(const QString& stored) {
  if (!is_sealed(stored)) return stored;
  const QByteArray body = stored.mid(int(qstrlen(SEALED_MARKER))).toLatin1();
  return QString::fromUtf8(flip(QByteArray::fromBase64(body)));
}

ScopedFakeSealer::ScopedFakeSealer() : sealer_(std::make_shared<FakeSealer>()) {
  SecretSealer::set_instance_for_tests(sealer_);
}

ScopedFakeSealer::~ScopedFakeSealer() { SecretSealer::set_instance_for_tests(nullptr); }

void CandleStoreTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  // A folder that does not exist yet: the store creates it.
  path_ = QDir(dir_.path()).filePath("data/sub/orvanta_cache.sqlite");
}

void CandleStoreTest::TearDown() { close_store(); }

CandleStore& CandleStoreTest::open_store(CandleStoreOptions options) {
  // The old store goes first, so two stores never have the file open together and a throwing
  // constructor leaves store_ null.
  store_.reset();
  store_ = std::make_unique<CandleStore>(path_, options);
  return *store_;
}

RawDb CandleStoreTest::raw() {
  // SQLite creates a missing file but not its folder.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  return RawDb(path_);
}

void CandleStoreTest::close_store() { store_.reset(); }

}  // namespace orvanta::test
