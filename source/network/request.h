// One HTTP request to the web service over libcurl's easy interface: built
// for a path on a host, given form fields, headers, a JSON body or a file
// part, performed once on the calling thread.
#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/version.h"
#include "network/connection_pool.h"
#include "network/curl_global.h"
#include "network/download.h"

namespace network {

inline constexpr const char* client_version = qv::version;
inline constexpr const char* os_id = "1";
inline constexpr const char* data_version = "2";

inline constexpr int http_get = 0;
inline constexpr int http_post = 1;

struct response {
  std::string body;
  int http_code = 0;
  std::map<std::string, std::string> headers;
};

struct curl_result {
  int curl_code = 0;
  std::string body;
  std::map<std::string, std::string> headers;
  int http_code = 0;
  // The reply passed its bound (transfer_settings::max_reply_bytes, or a
  // download's); the body is dropped.
  bool reply_too_large = false;
};

class request {
 public:
  request(std::string path, std::string host, std::string account_key);
  ~request();
  request(const request&) = delete;
  request& operator=(const request&) = delete;

  // A request that carries credentials (sign-in) logs neither its body nor
  // the reply.
  void mark_credentials() { credentials_ = true; }
  bool carries_credentials() const { return credentials_; }

  int add_param(const std::string& name, const std::string& value);
  // Throws QVCore::Network::Exception for a name or value holding a control
  // character (CR, LF, NUL, ...): such a header is never sent.
  void add_header(const std::string& name, const std::string& value);
  int add_file(const std::string& file_name, const std::vector<char>& bytes, bool gzipped);

  // The compact JSON text to send; when empty, a POST sends the form.
  std::string body;

  response perform(int method);
  // A GET whose body goes into the file, within the options' bound. A failed
  // transfer removes the file.
  response perform_download_request(const std::string& output_path, const download_options& options);

  const std::string& url() const { return url_; }

  static std::string curl_code_to_status_text(int code);

 private:
  // Options from one reading of the connection settings, the same the
  // handle's pool was chosen by.
  request(std::string path, std::string host, std::string account_key, const connection_settings& connection);
  curl_result perform_curl_request(int method, const std::string& output_path);
  std::string params_for_log() const;
  void release();

  struct mime_deleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
  };
  struct slist_deleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  };

  // Before the handle: libcurl is set up while the handle lives.
  curl_global global_;
  // Lent by the pool of the request's connection settings, and given back
  // (with its connection) when the request is done with it.
  std::unique_ptr<CURL, pooled_handle_return> handle_;
  std::unique_ptr<curl_mime, mime_deleter> form_;
  std::unique_ptr<curl_slist, slist_deleter> headers_;
  std::vector<std::pair<std::string, std::string>> form_log_;
  // Tells the settings that host_ answered (a 2xx reply).
  void note_answer(int http_code) const;

  std::string url_;
  std::string host_;
  std::string proxy_user_;
  std::string proxy_password_;
  bool credentials_ = false;
  bool posting_ = false;
  download_options download_;
};

}  // namespace network
