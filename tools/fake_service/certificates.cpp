#include "fake_service/certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <stdexcept>

namespace qv_fake {
namespace {

[[noreturn]] void fail(const std::string& what) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("fake service certificates: " + what + ": " + text);
}

pkey_ptr new_key() {
  pkey_ptr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("key generation");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) fail(std::string("extension ") + value);
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (added != 1) fail(std::string("adding extension ") + value);
}

void set_random_serial(X509* cert) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
  if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) == nullptr) {
    fail("serial number");
  }
}

// Issued by `issuer` (itself when null) for `common_name`; `alt_names` is a
// subjectAltName value for a server certificate, empty for an authority.
identity make_identity(const identity* issuer, const char* common_name, const char* alt_names) {
  identity made{new_key(), x509_ptr(X509_new())};
  X509* cert = made.certificate.get();
  if (cert == nullptr || X509_set_version(cert, X509_VERSION_3) != 1) fail("certificate");
  set_random_serial(cert);
  // An hour of slack for clocks that differ a little.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  if (X509_set_pubkey(cert, made.key.get()) != 1) fail("public key");
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvel fake service"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  X509* issuer_cert = issuer ? issuer->certificate.get() : cert;
  EVP_PKEY* issuer_key = issuer ? issuer->key.get() : made.key.get();
  if (X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert)) != 1) fail("issuer name");

  add_extension(cert, issuer_cert, NID_subject_key_identifier, "hash");
  add_extension(cert, issuer_cert, NID_authority_key_identifier, "keyid:always");
  if (alt_names[0] == '\0') {
    add_extension(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, issuer_cert, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, issuer_cert, NID_ext_key_usage, "serverAuth");
    add_extension(cert, issuer_cert, NID_subject_alt_name, alt_names);
  }
  if (X509_sign(cert, issuer_key, EVP_sha256()) == 0) fail("signing");
  return made;
}

void write_pem(const std::string& path, X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(path.c_str(), "w"), &BIO_free);
  if (!out || PEM_write_bio_X509(out.get(), cert) != 1) fail("writing " + path);
}

}  // namespace

certificates::certificates(const std::string& folder)
    : authority_(make_identity(nullptr, "Quorvel fake service test CA", "")),
      trusted_(make_identity(&authority_, "localhost", "DNS:localhost,IP:127.0.0.1")),
      stranger_authority_(make_identity(nullptr, "Quorvel fake service stranger CA", "")),
      untrusted_(make_identity(&stranger_authority_, "localhost", "DNS:localhost,IP:127.0.0.1")),
      wrong_host_(make_identity(&authority_, "wrong-host.invalid", "DNS:wrong-host.invalid")) {
  std::filesystem::create_directories(folder);
  ca_file_ = (std::filesystem::path(folder) / "ca.pem").string();
  server_file_ = (std::filesystem::path(folder) / "localhost.pem").string();
  write_pem(ca_file_, authority_.certificate.get());
  write_pem(server_file_, trusted_.certificate.get());
}

}  // namespace qv_fake
