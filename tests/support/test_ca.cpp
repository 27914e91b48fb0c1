/*
 * Builds a small certificate chain in memory with OpenSSL: a self-signed P-256 root, and loopback
 * server certificates signed with its key. Both kinds take the same path: new_key, new_cert for
 * the common fields, the issuer name, the extensions, and the signature last, because it covers
 * everything set before it. Results leave as PEM text, which ScopedTrustedCa hands to the HTTP
 * client's process-wide trust setting.
 */
#include "support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "core/http_stream.h"

namespace orvanta::test {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation failed");
  return key;
}

// The context lets values refer to the two certificates: "hash" is worked out from the key of
// `cert`, while "keyid:always" copies the key identifier of `issuer`, which must already carry
// one.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "bad extension");
  // Stores a copy, so `ext` still belongs to this function and is freed below.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

CertPtr new_cert(EVP_PKEY* key, const QString& common_name) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "no certificate");
  // Versions count from zero: 2 is X.509 v3, the version that may carry extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clears the top bit, so a first byte of 0xff becomes 0x7f and the serial stays within 16 bytes
  // as a positive DER integer.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting an hour back keeps the certificate valid for a clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = common_name.toUtf8();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                             -1, 0);
  return cert;
}

QByteArray cert_to_pem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // Copies the bytes, since `data` points into memory that goes with `bio`.
  return QByteArray(data, n);
}

QByteArray key_to_pem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, n);
}

}  // namespace

struct TestCa::Impl {
  KeyPtr key;
  CertPtr cert;
};

TestCa::TestCa(const QString& common_name) : impl_(std::make_unique<Impl>()) {
  impl_->key = new_key();
  impl_->cert = new_cert(impl_->key.get(), common_name);
  X509* c = impl_->cert.get();
  X509_set_issuer_name(c, X509_get_subject_name(c));
  add_ext(c, c, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Leaves take their authority key identifier from this one.
  add_ext(c, c, NID_subject_key_identifier, "hash");
  check(X509_sign(c, impl_->key.get(), EVP_sha256()) > 0, "CA signing failed");
}

TestCa::~TestCa() = default;

QByteArray TestCa::ca_pem() const { return cert_to_pem(impl_->cert.get()); }

IssuedCertificate TestCa::issue_loopback() const {
  KeyPtr key = new_key();
  CertPtr cert = new_cert(key.get(), QStringLiteral("127.0.0.1"));
  X509* c = cert.get();
  X509_set_issuer_name(c, X509_get_subject_name(impl_->cert.get()));
  add_ext(c, impl_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(c, impl_->cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_ext(c, impl_->cert.get(), NID_ext_key_usage, "serverAuth");
  add_ext(c, impl_->cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_ext(c, impl_->cert.get(), NID_subject_key_identifier, "hash");
  add_ext(c, impl_->cert.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(c, impl_->key.get(), EVP_sha256()) > 0, "leaf signing failed");
  return {cert_to_pem(c), key_to_pem(key.get())};
}

ScopedTrustedCa::ScopedTrustedCa(const TestCa& ca) { http_testing::set_trusted_ca_pem(ca.ca_pem()); }

// Sets empty bytes, not the earlier value, so the end of an inner guard also drops the CA of an
// outer one.
ScopedTrustedCa::~ScopedTrustedCa() { http_testing::set_trusted_ca_pem(QByteArray()); }

}  // namespace orvanta::test
