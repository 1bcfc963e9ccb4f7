#include "curl_call.h"

#include <chrono>
#include <memory>
#include <thread>

namespace qv_fake_test {
namespace {

// Before any thread makes a handle.
const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

size_t collect_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  static_cast<std::vector<std::string>*>(out)->push_back(line);
  return size * count;
}

void add_part(curl_mime* form, const std::string& name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, name.c_str());
  curl_mime_data(part, value.data(), value.size());
}

}  // namespace

outcome perform(const call& c, CURL* kept) {
  outcome result;
  if (!curl_ready) {
    result.code = CURLE_FAILED_INIT;
    return result;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(kept ? nullptr : curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(nullptr, &curl_mime_free);
  if (kept) curl_easy_reset(kept);
  CURL* h = kept ? kept : easy.get();
  curl_easy_setopt(h, CURLOPT_URL, c.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!c.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, c.ca_file.c_str());
  if (!c.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, c.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, c.timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, c.connect_timeout_ms);
  // A HEAD awaits no body; the library must know it is one.
  if (c.method == "HEAD")
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, c.method.c_str());
  for (const auto& line : c.headers) headers.reset(curl_slist_append(headers.release(), line.c_str()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (c.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, c.body->c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(c.body->size()));
  } else if (!c.fields.empty() || c.file) {
    form.reset(curl_mime_init(h));
    for (const auto& [name, value] : c.fields) add_part(form.get(), name, value);
    if (c.file) {
      curl_mimepart* part = curl_mime_addpart(form.get());
      curl_mime_name(part, c.file->field.c_str());
      curl_mime_filename(part, c.file->file_name.c_str());
      if (!c.file->content_type.empty()) curl_mime_type(part, c.file->content_type.c_str());
      curl_mime_data(part, c.file->bytes.data(), c.file->bytes.size());
    }
    for (const auto& [name, value] : c.fields_after_file) add_part(form.get(), name, value);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &result.header_lines);
  result.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  // The kept handle must not point at this call's lists and buffers.
  if (kept) curl_easy_reset(kept);
  return result;
}

std::vector<std::pair<std::string, std::string>> standard_fields(const std::string& account_key) {
  return {{"account_key", account_key},
          {"computer_name", "DESKTOP-1"},
          {"os_username", "ada"},
          {"client_version", qv::version},
          {"os_id", "1"},
          {"data_version", "2"}};
}

bool eventually(const std::function<bool()>& condition) {
  // A bound only for a fake that never gets there, never a timing.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace qv_fake_test
