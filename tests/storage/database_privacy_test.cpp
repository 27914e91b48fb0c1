// The database file is the user's alone, and a secret sealed in place leaves
// no plain byte behind in the file or its WAL.

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <optional>

#include "core/general_settings.h"
#include "storage/candle_store_fixture.h"

namespace orvanta::test {
namespace {

const QByteArray PLAIN_PASSWORD = "Legacy-Plain-Pw-4411";

// The mode bits of a file; -1 when it does not exist.
int mode_of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

QByteArray raw_bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where the plain password still is, byte for byte: "" when nowhere.
QString plain_copies(const QString& db_path) {
  QStringList where;
  for (const char* suffix : {"", "-wal"}) {
    const QString path = db_path + QLatin1String(suffix);
    if (raw_bytes(path).contains(PLAIN_PASSWORD)) where << QFileInfo(path).fileName();
  }
  return where.join(QStringLiteral(", "));
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(before_); }

 private:
  mode_t before_;
};

// A cache written by a version that kept passwords in the clear, with
// neighbours in the same table so the row shares its page.
QString legacy_cache() {
  return QStringLiteral(
             R"([{"id": 4, "display_name": "Old", "account_number": "5501", "server_name": "Srv", )"
             R"("password": "%1", "trading_password": "%1", "proxy_host": "127.0.0.1", "proxy_port": 9100}])")
      .arg(QString::fromLatin1(PLAIN_PASSWORD));
}

class DatabasePrivacyTest : public CandleStoreTest {
 protected:
  void write_legacy_store() {
    open_store();
    store_->set_state(QStringLiteral("ui.some_setting"), QStringLiteral("1"));
    store_->set_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE, legacy_cache());
    store_->set_state(QStringLiteral("ui.other_setting"), QStringLiteral("2"));
    close_store();
    // The scan sees the plain text where it is: proof that it can fail.
    ASSERT_EQ(plain_copies(path_), QFileInfo(path_).fileName());
  }
};

TEST_F(DatabasePrivacyTest, TheFileAndItsJournalsAreMadeAndKeptForTheUserAlone) {
  const ScopedUmask loose(022);  // the usual umask, which gives 0644
  struct Case {
    const char* name;
    int earlier_mode;  // of a file (and journals) left by an earlier version; 0: no file yet
  };
  const Case cases[] = {
      {"a new file", 0},
      {"a file an earlier version made 0644", 0644},
      {"a file readable by everybody", 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    close_store();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
    if (c.earlier_mode != 0) {
      open_store();
      store_->set_state(QStringLiteral("k"), QStringLiteral("v"));
      // Keep the journals: a second connection holds the file open.
      RawDb keeper(path_);
      close_store();
      for (const char* suffix : {"", "-wal", "-shm"}) {
        ::chmod(QFile::encodeName(path_ + QLatin1String(suffix)).constData(), static_cast<mode_t>(c.earlier_mode));
      }
      ASSERT_EQ(mode_of(path_), c.earlier_mode);
      open_store();
    } else {
      open_store();
    }
    store_->set_state(QStringLiteral("k"), QStringLiteral("w"));  // a write: the WAL exists
    for (const char* suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      EXPECT_EQ(mode_of(path_ + QLatin1String(suffix)), 0600);
    }
  }
  // Every connection that may create the file makes it so, not only the store's.
  const QString other = dir_.filePath(QStringLiteral("other.sqlite"));
  {
    sqlite::Database db(other);
    db.pragma("journal_mode", "WAL");
    db.exec("CREATE TABLE t (x)");
    EXPECT_EQ(mode_of(other), 0600);
    EXPECT_EQ(mode_of(other + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(mode_of(other + QStringLiteral("-shm")), 0600);
  }
  // A read-only open never makes a file.
  const QString absent = dir_.filePath(QStringLiteral("absent.sqlite"));
  EXPECT_THROW({ sqlite::Database db(absent, sqlite::Database::flags_read_only()); }, sqlite::SqliteError);
  EXPECT_FALSE(QFile::exists(absent));
}

TEST_F(DatabasePrivacyTest, ALegacyPlainPasswordIsSealedAtItsFirstReadAndLeavesNoByteBehind) {
  ScopedFakeSealer sealer;
  write_legacy_store();
  ASSERT_FALSE(HasFatalFailure());

  open_store();
  const std::vector<Json> listed = store_->list_remote_accounts_cache();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["password"], PLAIN_PASSWORD.toStdString());
  EXPECT_EQ(listed[0]["trading_password"], PLAIN_PASSWORD.toStdString());
  EXPECT_TRUE(listed[0]["can_connect"].get<bool>());

  const QString at_rest = store_->get_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE);
  EXPECT_FALSE(at_rest.contains(QString::fromLatin1(PLAIN_PASSWORD)));
  EXPECT_EQ(at_rest.count(QLatin1String(SecretSealer::SEALED_MARKER)), 2);
  EXPECT_TRUE(at_rest.contains(QLatin1String("\"display_name\": \"Old\", ")));  // the stored form is kept
  // Gone while the store is still open: no old page in the file, no old frame in the WAL.
  EXPECT_EQ(plain_copies(path_), QString());

  // Later reads unseal it and write nothing.
  const int seals = sealer.sealer().seal_calls;
  EXPECT_EQ(store_->list_remote_accounts_cache()[0]["password"], PLAIN_PASSWORD.toStdString());
  EXPECT_EQ(sealer.sealer().seal_calls, seals);
  close_store();
  EXPECT_EQ(plain_copies(path_), QString());

  open_store();
  EXPECT_EQ((*store_->get_remote_account_cache(4))["trading_password"], PLAIN_PASSWORD.toStdString());
}

TEST_F(DatabasePrivacyTest, ALegacyPlainTokenIsSealedAtItsFirstReadAndLeavesNoByteBehind) {
  ScopedFakeSealer sealer;
  open_store();
  store_->set_state(QStringLiteral("ui.some_setting"), QStringLiteral("1"));
  store_->set_state(QString::fromLatin1(STATE_KEY_DESKTOP_TOKEN), QString::fromLatin1(PLAIN_PASSWORD));
  store_->set_state(QStringLiteral("ui.other_setting"), QStringLiteral("2"));
  close_store();
  ASSERT_EQ(plain_copies(path_), QFileInfo(path_).fileName());

  open_store();
  EXPECT_EQ(get_desktop_token(*store_), QString::fromLatin1(PLAIN_PASSWORD));
  const QString at_rest = store_->get_state(QString::fromLatin1(STATE_KEY_DESKTOP_TOKEN));
  EXPECT_TRUE(SecretSealer::is_sealed(at_rest));
  // Gone while the store is still open: no old page in the file, no old frame in the WAL.
  EXPECT_EQ(plain_copies(path_), QString());
  close_store();
  EXPECT_EQ(plain_copies(path_), QString());
  open_store();
  EXPECT_EQ(get_desktop_token(*store_), QString::fromLatin1(PLAIN_PASSWORD));
}

// Where the engine was built without secure_delete on by default, a value
// replaced in place leaves its old bytes in the page's free space; the guard
// zeroes them and then gives the connection its own setting back.
TEST_F(DatabasePrivacyTest, SecureDeleteZeroesWhatAReplacedValueLeaves) {
  struct Case {
    const char* name;
    bool guarded;
    bool plain_left;
  };
  const Case cases[] = {{"without the guard", false, true}, {"with the guard", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir_.filePath(QStringLiteral("%1.sqlite").arg(c.guarded ? "guarded" : "bare"));
    {
      sqlite::Database db(path);
      db.pragma("journal_mode", "WAL");
      db.exec("CREATE TABLE app_state (k TEXT PRIMARY KEY, v TEXT NOT NULL)");
      sqlite::Statement ins = db.prepare("INSERT INTO app_state (k, v) VALUES (?1, ?2)");
      ins.bind(1, "a").bind(2, "1").run();
      ins.reset();
      ins.bind(1, "cache").bind(2, legacy_cache()).run();
      ins.reset();
      ins.bind(1, "b").bind(2, "2").run();
    }
    sqlite::Database db(path);
    db.pragma("secure_delete", "OFF");  // as such an engine has it
    {
      std::optional<sqlite::SecureDelete> scrub;
      if (c.guarded) scrub.emplace(db);
      sqlite::Statement up = db.prepare("UPDATE app_state SET v = ?1 WHERE k = 'cache'");
      // Sealed text is longer than the plain one: the cell moves.
      up.bind(1, legacy_cache().replace(QString::fromLatin1(PLAIN_PASSWORD),
                                        QStringLiteral("sealed:v1:") + QString(60, QLatin1Char('x'))));
      up.run();
    }
    EXPECT_EQ(db.pragma("secure_delete"), QStringLiteral("0"));  // given back
    EXPECT_TRUE(db.checkpoint_truncate(1000));
    EXPECT_EQ(raw_bytes(path + QStringLiteral("-wal")).size(), 0);
    EXPECT_EQ(raw_bytes(path).contains(PLAIN_PASSWORD), c.plain_left);
  }
}

// A sealer without a key gives nothing to store: the cache stays as it was
// rather than lose the password, and the next read tries again.
class KeylessSealer : public SecretSealer {
 public:
  QString seal(const QString&) override { return QString(); }
  QString unseal(const QString& stored) override { return stored; }
};

TEST_F(DatabasePrivacyTest, APasswordThatCannotBeSealedIsNeitherLostNorRewritten) {
  write_legacy_store();
  ASSERT_FALSE(HasFatalFailure());
  SecretSealer::set_instance_for_tests(std::make_shared<KeylessSealer>());
  open_store();
  const std::vector<Json> listed = store_->list_remote_accounts_cache();
  SecretSealer::set_instance_for_tests(nullptr);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["password"], PLAIN_PASSWORD.toStdString());
  EXPECT_EQ(store_->get_state(CandleStore::STATE_KEY_REMOTE_ACCOUNTS_CACHE), legacy_cache());
}

}  // namespace
}  // namespace orvanta::test
