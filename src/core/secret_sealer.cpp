#include "core/secret_sealer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <mutex>

#include <sodium.h>
#include <qt6keychain/keychain.h>

#include "core/app_config.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvanta {
namespace {

constexpr const char* KEYCHAIN_SERVICE = "Orvanta";
constexpr const char* KEYCHAIN_KEY = "secret-sealer-key-v1";
constexpr const char* KEY_FILE_NAME = "sealer.key";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

QByteArray random_key() {
  QByteArray key(SodiumSecretSealer::KEY_BYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  return key;
}

void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
  bytes.clear();
}

QByteArray decode_key_text(const QByteArray& text) {
  auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != SodiumSecretSealer::KEY_BYTES) return {};
  return decoded.decoded;
}

// The key file: one line of base64. Its mode is brought back to 0600 when
// someone loosened it.
QByteArray read_key_file(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
  QByteArray text = file.read(256);
  file.close();
  QByteArray key = decode_key_text(text);
  wipe(text);
  if (!key.isEmpty()) {
    const auto loose = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                       QFileDevice::ExeOwner;
    if (QFile::permissions(path) & loose)
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  return key;
}

// Written to a temporary file created 0600 and renamed over the target, so a
// half-written key never replaces a good one.
bool write_key_file(const QString& path, const QByteArray& key) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return false;
  const QString tmp = path + QStringLiteral(".tmp");
  QByteArray text = key.toBase64() + '\n';
  bool ok = false;
#ifndef Q_OS_WIN
  const QByteArray tmp_native = QFile::encodeName(tmp);
  ::unlink(tmp_native.constData());
  const int fd = ::open(tmp_native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
  }
#else
  QFile file(tmp);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = file.write(text) == text.size();
    file.close();
  }
#endif
  wipe(text);
  if (ok) {
    QFile::remove(path);
    ok = QFile::rename(tmp, path);
  }
  if (!ok) QFile::remove(tmp);
  return ok;
}

struct KeychainOutcome {
  bool answered = false;  // the secret store replied (found or not found)
  QByteArray key;         // the key kept there (after storing one when missing)
};

// Runs on a thread of its own with its own event loop, so the caller's thread
// processes no events meanwhile; every wait inside is bounded by timeout_ms.
KeychainOutcome keychain_lookup_on_this_thread(const QByteArray& key_to_store, int timeout_ms) {
  KeychainOutcome out;
  QDeadlineTimer deadline(timeout_ms);
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);

  bool read_done = false;
  QKeychain::Error read_error = QKeychain::OtherError;
  QByteArray found;
  {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(KEYCHAIN_SERVICE));
    job.setAutoDelete(false);
    job.setKey(QString::fromLatin1(KEYCHAIN_KEY));
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
      read_done = true;
      read_error = job.error();
      if (read_error == QKeychain::NoError) found = job.binaryData();
      loop.quit();
    });
    job.start();
    guard.start(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    loop.exec();
    guard.stop();
  }
  if (!read_done) return out;
  if (read_error == QKeychain::NoError) {
    QByteArray key = found.size() == SodiumSecretSealer::KEY_BYTES ? found : decode_key_text(found);
    wipe(found);
    if (!key.isEmpty()) {
      out.answered = true;
      out.key = key;
      return out;
    }
    // An unusable entry is replaced below, like a missing one.
  } else if (read_error != QKeychain::EntryNotFound) {
    return out;
  }
  out.answered = true;
  if (deadline.hasExpired() || key_to_store.isEmpty()) return out;

  bool write_done = false;
  bool write_ok = false;
  {
    QKeychain::WritePasswordJob job(QString::fromLatin1(KEYCHAIN_SERVICE));
    job.setAutoDelete(false);
    job.setKey(QString::fromLatin1(KEYCHAIN_KEY));
    job.setBinaryData(key_to_store);
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
      write_done = true;
      write_ok = job.error() == QKeychain::NoError;
      loop.quit();
    });
    job.start();
    guard.start(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    loop.exec();
    guard.stop();
  }
  if (write_done && write_ok) out.key = key_to_store;
  return out;
}

KeychainOutcome keychain_lookup(const QByteArray& key_to_store, int timeout_ms) {
  // Qt event loops need the application object; before it exists only the
  // key file serves.
  if (QCoreApplication::instance() == nullptr || timeout_ms <= 0) return {};
  struct Shared {
    std::mutex mutex;
    KeychainOutcome outcome;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  QThread* thread = QThread::create([shared, key_to_store, timeout_ms] {
    KeychainOutcome outcome = keychain_lookup_on_this_thread(key_to_store, timeout_ms);
    std::lock_guard lock(shared->mutex);
    shared->outcome = outcome;
    shared->done = true;
  });
  thread->setObjectName(QStringLiteral("orvanta-keychain"));
  thread->start();
  if (!thread->wait(QDeadlineTimer(timeout_ms + 1000))) {
    // A secret service that hangs past its own time-out: the thread is left
    // to finish on its own (a running QThread must not be destroyed) and its
    // answer is ignored.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return {};
  }
  delete thread;
  std::lock_guard lock(shared->mutex);
  return shared->done ? shared->outcome : KeychainOutcome{};
}

}  // namespace

SodiumSecretSealer::SodiumSecretSealer(std::vector<QByteArray> keys) {
  if (!sodium_ready()) return;
  for (auto& key : keys) {
    if (key.size() != KEY_BYTES) continue;
    bool repeat = false;
    for (const auto& have : keys_) repeat = repeat || have == key;
    if (!repeat) keys_.push_back(key);
  }
}

SodiumSecretSealer::~SodiumSecretSealer() {
  for (auto& key : keys_) wipe(key);
}

QString SodiumSecretSealer::seal(const QString& plain) {
  if (plain.isEmpty() || keys_.empty()) return QString();
  QByteArray message = plain.toUtf8();
  QByteArray box(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(),
                 '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  const int rc = crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()), nonce,
                                       reinterpret_cast<const unsigned char*>(keys_.front().constData()));
  wipe(message);
  if (rc != 0) return QString();
  return QString::fromLatin1(SEALED_MARKER) + QString::fromLatin1(box.toBase64());
}

QString SodiumSecretSealer::unseal(const QString& stored) {
  if (!is_sealed(stored)) return stored;
  const QByteArray encoded = stored.mid(static_cast<qsizetype>(qstrlen(SEALED_MARKER))).toLatin1();
  auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return QString();
  const QByteArray& box = decoded.decoded;
  const auto overhead = static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
  if (box.size() < overhead) return QString();
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
  const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
  const auto cipher_len = static_cast<unsigned long long>(box.size()) - crypto_secretbox_NONCEBYTES;
  QByteArray message(box.size() - overhead, '\0');
  for (const auto& key : keys_) {
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), cipher, cipher_len, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) == 0) {
      QString plain = QString::fromUtf8(message);
      wipe(message);
      return plain;
    }
  }
  return QString();
}

FixedKeySecretSealer::FixedKeySecretSealer() : FixedKeySecretSealer(default_test_key()) {}

FixedKeySecretSealer::FixedKeySecretSealer(const QByteArray& key) : SodiumSecretSealer({key}) {}

QByteArray FixedKeySecretSealer::default_test_key() {
  QByteArray key(KEY_BYTES, '\0');
  for (int i = 0; i < KEY_BYTES; ++i) key[i] = static_cast<char>(0x40 + i);
  return key;
}

std::shared_ptr<SodiumSecretSealer> make_platform_secret_sealer(const PlatformKeyOptions& options) {
  if (!sodium_ready()) return std::make_shared<SodiumSecretSealer>(std::vector<QByteArray>{});
  const QString key_file =
      options.key_file.isEmpty() ? QDir(config::data_dir()).filePath(QString::fromLatin1(KEY_FILE_NAME)) : options.key_file;

  QByteArray file_key = read_key_file(key_file);
  std::vector<QByteArray> keys;
  // A key found only in the file moves into the secret store when that
  // answers; the file stays so values sealed under it keep opening.
  const QByteArray offer = file_key.isEmpty() ? random_key() : file_key;
  if (options.use_keychain) {
    KeychainOutcome keychain = keychain_lookup(offer, options.keychain_timeout_ms);
    if (!keychain.key.isEmpty()) keys.push_back(keychain.key);
  }
  if (!file_key.isEmpty()) keys.push_back(file_key);
  if (keys.empty()) {
    // When the file cannot be written either, the key lives for this process
    // only: secrets stay sealed and are asked for again at the next start.
    write_key_file(key_file, offer);
    keys.push_back(offer);
  }
  return std::make_shared<SodiumSecretSealer>(std::move(keys));
}

namespace {

struct SealerSlot {
  std::mutex mutex;
  std::shared_ptr<SecretSealer> injected;
  std::shared_ptr<SecretSealer> platform;
  // Replaced sealers stay alive: a reference handed out by instance() must
  // not dangle while another thread still uses it.
  std::vector<std::shared_ptr<SecretSealer>> retired;
};

SealerSlot& slot() {
  static SealerSlot s;
  return s;
}

}  // namespace

SecretSealer& SecretSealer::instance() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.injected) return *s.injected;
  if (!s.platform) s.platform = make_platform_secret_sealer();
  return *s.platform;
}

void SecretSealer::set_instance_for_tests(std::shared_ptr<SecretSealer> sealer) {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.injected) s.retired.push_back(s.injected);
  s.injected = std::move(sealer);
}

}  // namespace orvanta
