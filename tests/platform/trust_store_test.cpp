// The stand-in's system trust store: roots a test adds are found by OpenSSL's
// directory lookup beside the public roots, also when two share a subject.
#include "platform/trust_store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/driver.h"
#include "support/sandbox.h"

namespace {

using certificate_ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// A self-signed root named `name`; `serial` tells two of one name apart.
certificate_ptr make_root(const std::string& name, long serial) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  certificate_ptr root(X509_new(), &X509_free);
  X509_set_version(root.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(root.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(root.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(root.get()), 3600);
  X509_NAME* subject = X509_get_subject_name(root.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(root.get(), subject);
  X509_set_pubkey(root.get(), key.get());
  // Key identifiers, as every real root has: they tell roots of one name apart.
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, root.get(), root.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] :
       {std::pair{NID_subject_key_identifier, "hash"}, std::pair{NID_authority_key_identifier, "keyid:always"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(root.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(root.get(), key.get(), EVP_sha256());
  return root;
}

std::string pem_of(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(out.get(), certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Whether OpenSSL, looking roots up in `directory` only, accepts `root`.
bool trusted_through(const std::string& directory, X509* root) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  if (X509_STORE_load_locations(store.get(), nullptr, directory.c_str()) != 1) return false;
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
  X509_STORE_CTX_init(context.get(), store.get(), root, nullptr);
  return X509_verify_cert(context.get()) == 1;
}

TEST(TrustStore, AddedRootsAreFoundByTheirSubjectBesideThePublicOnes) {
  qv_test::sandbox box;
  EXPECT_FALSE(platform::system_ca_directory());
  EXPECT_FALSE(platform::system_ca_bundle());

  const certificate_ptr first = make_root("Quorvel Test Root", 1);
  const certificate_ptr same_name = make_root("Quorvel Test Root", 2);
  const certificate_ptr stranger = make_root("Nobody's Root", 3);
  platform::driver::trust_root_certificate(pem_of(first.get()));
  platform::driver::trust_root_certificate(pem_of(same_name.get()));

  const auto directory = platform::system_ca_directory();
  ASSERT_TRUE(directory);
  ASSERT_TRUE(platform::system_ca_bundle());
  EXPECT_TRUE(trusted_through(*directory, first.get()));
  EXPECT_TRUE(trusted_through(*directory, same_name.get()));
  EXPECT_FALSE(trusted_through(*directory, stranger.get()));

  // The machine's public roots are there as well (links to Debian's).
  std::size_t public_roots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(*directory))
    public_roots += entry.is_symlink() && std::filesystem::exists(entry.path()) ? 1 : 0;
  if (std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt")) {
    EXPECT_GT(public_roots, 50u);
  }
}

}  // namespace
