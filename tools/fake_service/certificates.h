// The fake's certificates, made fresh on every start: a test certificate
// authority, a certificate it signs for localhost and 127.0.0.1, and two that
// a client must refuse (one from an authority it does not trust, one for
// another host). Only the authority and the localhost certificate are written
// out; no private key leaves memory.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace qv_fake {

struct evp_pkey_free {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct x509_free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, evp_pkey_free>;
using x509_ptr = std::unique_ptr<X509, x509_free>;

struct identity {
  pkey_ptr key;
  x509_ptr certificate;
};

class certificates {
 public:
  // Makes every key and certificate and writes "ca.pem" and "localhost.pem"
  // into `folder` (created when missing). Throws std::runtime_error.
  explicit certificates(const std::string& folder);

  const std::string& ca_file() const { return ca_file_; }
  const std::string& server_certificate_file() const { return server_file_; }

  const identity& trusted() const { return trusted_; }
  const identity& untrusted() const { return untrusted_; }
  const identity& wrong_host() const { return wrong_host_; }

 private:
  identity authority_;
  identity trusted_;
  identity stranger_authority_;
  identity untrusted_;
  identity wrong_host_;
  std::string ca_file_;
  std::string server_file_;
};

}  // namespace qv_fake
