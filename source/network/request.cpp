// network::request: building, performing and reading one HTTP request over libcurl.
#include "network/request.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/text_catalogue.h"
#include "core/text_util.h"
#include "network/exception.h"
#include "network/proxy_settings.h"
#include "network/transfer_settings.h"
#include "platform/trust_store.h"

namespace network {
namespace {

constexpr const char* redacted = "[redacted]";

bool is_secret_field(const std::string& name) { return name == "account_key" || name == "enterprise_team_key"; }

// How a form value shows in the log: credentials redacted, and the uploaded
// debug log by its length only (logging it would grow the log it came from).
std::string value_for_log(const std::string& name, const std::string& value) {
  if (is_secret_field(name)) return redacted;
  if (name == "debug_log") return "[" + std::to_string(value.size()) + " bytes]";
  return value;
}

// Reply headers whose values are credentials of their own.
bool is_secret_header(const std::string& name) {
  const std::string lower = util::lower_ascii(name);
  return lower == "set-cookie" || lower == "cookie" || lower == "authorization" || lower == "proxy-authorization";
}

struct transfer_context {
  std::string body;
  std::map<std::string, std::string> headers;
  qv::filesystem::ofstream* file = nullptr;
  std::size_t file_bytes = 0;
  // The body read into memory, or written to the file, stays within this; a
  // reply that would pass it ends the transfer.
  std::size_t body_limit = 0;
  bool over_limit = false;
  std::string host;
  bool posting = false;
  CURL* handle = nullptr;
  std::vector<std::string> secrets;  // texts the library's own lines must not show
};

size_t header_callback(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<transfer_context*>(user);
  std::string line(data, size * count);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (auto colon = line.find(": "); colon != std::string::npos)
    context->headers.emplace(line.substr(0, colon), line.substr(colon + 2));
  return count;
}

size_t write_string_callback(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<transfer_context*>(user);
  const size_t bytes = size * count;
  if (bytes > context->body_limit - context->body.size()) {
    // A short count makes libcurl end the transfer with a write error.
    context->over_limit = true;
    return 0;
  }
  context->body.append(data, bytes);
  return bytes;
}

size_t write_file_callback(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<transfer_context*>(user);
  if (!context->file || !context->file->is_open()) return 0;
  const size_t bytes = size * count;
  if (bytes > context->body_limit - context->file_bytes) {
    context->over_limit = true;
    return 0;
  }
  context->file->write(data, static_cast<std::streamsize>(bytes));
  context->file_bytes += bytes;
  // A failed write aborts the transfer: a cut-off file is never taken for a whole one.
  return *context->file ? bytes : 0;
}

int debug_callback(CURL*, curl_infotype type, char* text, size_t size, void* user) {
  if (type != CURLINFO_TEXT || size == 0) return 0;
  std::string line(text, size - 1);
  const auto* secrets = static_cast<const std::vector<std::string>*>(user);
  // The library names the user it authenticates as; that stays out of the log.
  if (line.find("auth using") != std::string::npos) return 0;
  for (const auto& secret : *secrets)
    if (!secret.empty() && line.find(secret) != std::string::npos) return 0;
  debug_log::write(line, LOG_NETWORK);
  return 0;
}

std::string host_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  char* host = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    return {};
  std::string text(host);
  curl_free(host);
  return util::lower_ascii(std::move(text));
}

// Runs before every request of a transfer, redirects included: a form or body
// (which carries the account key) never goes to another host.
int prerequest_callback(void* user, char*, char*, int, int) {
  auto* context = static_cast<transfer_context*>(user);
  if (!context->posting) return CURL_PREREQFUNC_OK;
  char* effective = nullptr;
  curl_easy_getinfo(context->handle, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective && host_of(effective) != context->host) {
    debug_log::write("[network::request] refused to send the request to another host", LOG_ERRORS | LOG_NETWORK);
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

bool connectivity_probe_succeeds() {
  const curl_global global;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), &curl_easy_cleanup);
  if (!probe) return false;
  auto& settings = transfer_settings::instance();
  const std::string url = settings.connectivity_probe_url.get();
  curl_easy_setopt(probe.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(probe.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(probe.get(), CURLOPT_TIMEOUT_MS, settings.probe_timeout_ms.get());
  curl_easy_setopt(probe.get(), CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms.get());
  curl_easy_setopt(
      probe.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  return curl_easy_perform(probe.get()) == CURLE_OK;
}

// Only OpenSSL reads the curve list (Schannel chooses its own).
bool tls_backend_is_openssl() {
  static const bool openssl = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && std::string_view(info->ssl_version).starts_with("OpenSSL");
  }();
  return openssl;
}

// A handle of the pool made for these settings, with the connections it kept;
// one of its own when there is no pool.
std::unique_ptr<CURL, pooled_handle_return> lend_handle(const connection_settings& connection) {
  std::shared_ptr<connection_pool> pool = connection_pool::for_settings(connection);
  CURL* handle = pool ? pool->take() : curl_easy_init();
  return {handle, pooled_handle_return{std::move(pool)}};
}

}  // namespace

request::request(std::string path, std::string host, std::string account_key)
    : request(std::move(path), std::move(host), std::move(account_key), connection_settings::current()) {}

request::request(std::string path, std::string host, std::string account_key, const connection_settings& connection)
    : handle_(lend_handle(connection)),
      url_("https://" + host + path),
      host_(host),
      proxy_password_(connection.proxy.password) {
  if (!handle_) {
    debug_log::write("[network::request] unable to initialize network library for " + path, LOG_ERRORS | LOG_NETWORK);
    return;
  }
  config& settings = config::instance();
  CURL* h = handle_.get();
  // Verification stays on whatever the workaround setting says; the
  // workaround only relaxes the revocation check that intercepting proxies break.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (connection.no_revoke) curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NO_REVOKE});
  // The system's roots as a hashed directory: OpenSSL then reads only the
  // roots a chain needs, not the whole bundle for every request. No CA file,
  // so libcurl's built-in bundle is not read either.
  if (!connection.ca_directory.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, connection.ca_directory.c_str());
  }
  curl_easy_setopt(h, CURLOPT_SSL_ENABLE_ALPN, 0L);
  // X25519, then P-256, ahead of the costlier curves a system's OpenSSL may
  // put first (a key exchange over P-384 costs about twenty times as much);
  // the others stay on offer for a server that takes only them.
  if (tls_backend_is_openssl()) curl_easy_setopt(h, CURLOPT_SSL_EC_CURVES, "X25519:P-256:P-384:P-521");
  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  const std::string agent = std::string("Quorvel Client v") + client_version;
  debug_log::write("[network]User Agent = " + agent, LOG_NETWORK);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, transfer_settings::instance().max_redirects.get());

  if (use_proxy(h, connection.proxy)) proxy_user_ = connection.proxy.user;
  if (settings.debug_log_level.get() & LOG_NETWORK) {
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, debug_callback);
  }

  form_.reset(curl_mime_init(h));
  add_param("account_key", account_key);
  add_param("computer_name", settings.computer_name.get());
  add_param("os_username", settings.os_username.get());
  add_param("client_version", client_version);
  add_param("os_id", os_id);
  add_param("data_version", data_version);
}

request::~request() { release(); }

void request::release() {
  form_.reset();
  headers_.reset();
  handle_.reset();
}

int request::add_param(const std::string& name, const std::string& value) {
  debug_log::write("[network::request] add_param " + name + "=" + value_for_log(name, value), LOG_NETWORK);
  if (!form_) return CURLE_FAILED_INIT;
  curl_mimepart* part = curl_mime_addpart(form_.get());
  if (!part) return CURLE_OUT_OF_MEMORY;
  curl_mime_name(part, name.c_str());
  // Like a copied form field, the value ends at its first zero byte.
  const int code = curl_mime_data(part, value.c_str(), CURL_ZERO_TERMINATED);
  form_log_.emplace_back(name, value.substr(0, value.find('\0')));
  return code;
}

void request::add_header(const std::string& name, const std::string& value) {
  // A line break in a value would end the header and start another one of
  // the sender's choosing; no control character has a place in either part.
  const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
  if (std::any_of(name.begin(), name.end(), control) || std::any_of(value.begin(), value.end(), control)) {
    debug_log::write("[network::request] add_header refused: a control character in header " +
                         std::string(name.begin(), std::find_if(name.begin(), name.end(), control)),
                     LOG_ERRORS | LOG_NETWORK);
    throw QVCore::Network::Exception(get_text_for_key("status_error_unhandled_error"));
  }
  const std::string line = name + ": " + value;
  debug_log::write("[network::request] add_header " + (name == "Authorization" ? name + ": " + redacted : line),
                   LOG_NETWORK);
  curl_slist* appended = curl_slist_append(headers_.get(), line.c_str());
  if (appended) {
    (void)headers_.release();
    headers_.reset(appended);
  }
}

int request::add_file(const std::string& file_name, const std::vector<char>& bytes, bool gzipped) {
  debug_log::write("[request::add_file] file_name: " + file_name + " is_gzipped: " + (gzipped ? "true" : "false"),
                   LOG_NETWORK);
  add_param("gz", gzipped ? "1" : "0");
  debug_log::write("[qv::network::request::add_file] file_name " + file_name, LOG_ERRORS);
  int code = CURLE_FAILED_INIT;
  if (form_) {
    curl_mimepart* part = curl_mime_addpart(form_.get());
    code = part ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    if (part) {
      curl_mime_name(part, "file");
      curl_mime_filename(part, file_name.c_str());
      // As a form's buffer part says it; the library would otherwise guess
      // from the name's extension, or leave the type out.
      curl_mime_type(part, "application/octet-stream");
      code = curl_mime_data(part, bytes.data(), bytes.size());
    }
  }
  form_log_.emplace_back("file", "");
  debug_log::write("[qv::network::request::add_file] formCode " + std::to_string(code) + " file_name: " + file_name,
                   LOG_ERRORS);
  return code;
}

std::string request::params_for_log() const {
  std::string text;
  for (const auto& [name, value] : form_log_) {
    if (!text.empty()) text += '&';
    text += name + "=" + (name == "file" ? std::string(redacted) : value_for_log(name, value));
  }
  return text;
}

curl_result request::perform_curl_request(int method, const std::string& output_path) {
  curl_result result;
  transfer_context context;
  std::unique_ptr<qv::filesystem::ofstream> file;
  char error_buffer[CURL_ERROR_SIZE];
  error_buffer[0] = '\0';
  try {
    CURL* h = handle_.get();
    auto& limits = transfer_settings::instance();
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    context.handle = h;
    context.host = host_of(url_);
    context.secrets = {proxy_user_, proxy_password_};
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &context.secrets);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, prerequest_callback);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &context);

    if (method == http_get) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    } else {
      context.posting = true;
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "POST");
      debug_log::write("[network:request:get_response] http_post params: " + params_for_log(), LOG_NETWORK);
      debug_log::write("[network:request:get_response] _body.length " + std::to_string(body.size()), LOG_NETWORK);
      debug_log::write("[network:request:get_response] _body " + (credentials_ ? std::string(redacted) : body),
                       LOG_NETWORK);
      if (!body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      } else {
        curl_easy_setopt(h, CURLOPT_MIMEPOST, form_.get());
        debug_log::write("[network:request:get_response] http_post params: " + params_for_log(), LOG_NETWORK);
      }
    }

    if (!output_path.empty()) {
      file = std::make_unique<qv::filesystem::ofstream>(output_path, std::ios_base::binary | std::ios_base::trunc);
      if (!*file) {
        debug_log::write("[network::request:get_response] unable to open file: " + output_path,
                         LOG_ERRORS | LOG_NETWORK);
        throw std::runtime_error("Unable to open file: \"" + output_path + "\"");
      }
      context.file = file.get();
      // Counted as written, after decoding: a small compressed reply cannot
      // grow past the bound. Binaries are asked for and kept as sent.
      context.body_limit = download_.max_bytes;
      curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(download_.max_bytes));
      curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, download_.compressed ? "" : nullptr);
      curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, download_.compressed ? 1L : 0L);
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_file_callback);
    } else {
      context.body_limit = limits.max_reply_bytes.get();
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_string_callback);
    }
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());

    result.curl_code = h ? curl_easy_perform(h) : CURLE_BAD_FUNCTION_ARGUMENT;
    if (result.curl_code != CURLE_OK) {
      debug_log::write(
          "[network::request::perform_curl_request]HTTP Response (!CURLE_OK): " + std::to_string(result.curl_code) +
              " : " + curl_easy_strerror(static_cast<CURLcode>(result.curl_code)),
          LOG_ERRORS | LOG_NETWORK);
      debug_log::write(std::string("[network::request::perform_curl_request] curl_error_buffer: ") + error_buffer,
                       LOG_NETWORK);
    } else {
      debug_log::write("[network::request]curl result: 0", LOG_NETWORK);
    }
    if (context.over_limit) {
      debug_log::write("[network::request] reply larger than " + std::to_string(context.body_limit) +
                           " bytes, transfer ended: " + url_.substr(0, url_.find('?')),
                       LOG_ERRORS | LOG_NETWORK);
      std::string().swap(context.body);
      result.reply_too_large = true;
    }

    std::string header_text;
    for (const auto& [name, value] : context.headers)
      header_text += name + ": " + (is_secret_header(name) ? std::string(redacted) : value) + "\n";
    debug_log::write("[network::request] header: " + header_text, LOG_NETWORK);
    debug_log::write("[network::request] body: " + (credentials_         ? std::string(redacted)
                                                    : context.over_limit ? std::string("[not kept: too large]")
                                                                         : context.body),
                     LOG_NETWORK);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    release();
    if (file) {
      file->close();
      if (file->fail()) throw std::runtime_error("Unable to write file: \"" + output_path + "\"");
    }
    result.http_code = static_cast<int>(status);
    result.body = std::move(context.body);
    result.headers = std::move(context.headers);
    return result;
  } catch (const std::exception& e) {
    release();
    debug_log::write(std::string("qv::network::perform_curl_request() Caught std::exception: ") + e.what(),
                     LOG_ERRORS | LOG_NETWORK);
  } catch (...) {
    release();
    debug_log::write("qv::network::perform_curl_request() Caught unknown exception!", LOG_ERRORS | LOG_NETWORK);
  }
  throw QVCore::Network::Exception(get_text_for_key("status_error_unhandled_error"));
}

response request::perform(int method) {
  if (!handle_) {
    debug_log::write("qv::network::request::perform() CURLcode = " + std::to_string(CURLE_BAD_FUNCTION_ARGUMENT),
                     LOG_ERRORS | LOG_NETWORK);
    throw QVCore::Network::CurlError(curl_code_to_status_text(CURLE_BAD_FUNCTION_ARGUMENT));
  }
  curl_result result = perform_curl_request(method, "");
  if (result.curl_code != CURLE_OK) {
    debug_log::write("qv::network::request::perform() CURLcode = " + std::to_string(result.curl_code),
                     LOG_ERRORS | LOG_NETWORK);
    // The client itself ended the transfer: the service's reply is at fault,
    // not the network.
    if (!result.reply_too_large) config::instance().service_host_unreachable(host_);
    throw QVCore::Network::CurlError(result.reply_too_large ? get_text_for_key("status_error_invalid_response")
                                                            : curl_code_to_status_text(result.curl_code));
  }
  note_answer(result.http_code);
  return {std::move(result.body), result.http_code, std::move(result.headers)};
}

void request::note_answer(int http_code) const {
  // A host the service moved to is kept once it answered a request.
  if (http_code >= 200 && http_code < 300) config::instance().service_host_answered(host_);
}

response request::perform_download_request(const std::string& output_path, const download_options& options) {
  if (!handle_) {
    debug_log::write(
        "qv::network::request::perform_download_request() CURLcode = " + std::to_string(CURLE_BAD_FUNCTION_ARGUMENT),
        LOG_ERRORS | LOG_NETWORK);
    throw QVCore::Network::CurlError(curl_code_to_status_text(CURLE_BAD_FUNCTION_ARGUMENT));
  }
  download_ = options;
  curl_result result;
  try {
    result = perform_curl_request(http_get, output_path);
  } catch (...) {
    discard_download(output_path);
    throw;
  }
  if (result.curl_code != CURLE_OK) {
    debug_log::write("qv::network::request::perform_download_request() CURLcode = " + std::to_string(result.curl_code),
                     LOG_ERRORS | LOG_NETWORK);
    // A part of a file is never left to be taken for the whole.
    discard_download(output_path);
    // Past the bound, whether announced (the file-size code) or counted while
    // writing: the service's reply is at fault, not the network.
    const bool too_large = result.reply_too_large || result.curl_code == CURLE_FILESIZE_EXCEEDED;
    if (!too_large) config::instance().service_host_unreachable(host_);
    throw QVCore::Network::CurlError(too_large ? get_text_for_key("status_error_invalid_response")
                                               : curl_code_to_status_text(result.curl_code));
  }
  note_answer(result.http_code);
  return {"", result.http_code, std::move(result.headers)};
}

std::string request::curl_code_to_status_text(int code) {
  switch (code) {
    case CURLE_OK:
      return "CURLE_OK";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return get_text_for_key("status_error_proxy_settings");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return get_text_for_key(connectivity_probe_succeeds() ? "status_error_unable_to_resolve"
                                                            : "status_error_internet_unavailable");
    case CURLE_COULDNT_CONNECT:
      return get_text_for_key("status_error_internet_unavailable");
    case CURLE_OPERATION_TIMEDOUT:
      return get_text_for_key("status_error_connection_timeout");
    case CURLE_SSL_CONNECT_ERROR:
      return get_text_for_key("status_error_firewall_blocking");
    default:
      return get_text_for_key("status_error_unhandled_error") + " (" + std::to_string(code) +
             "): " + curl_easy_strerror(static_cast<CURLcode>(code));
  }
}

}  // namespace network
