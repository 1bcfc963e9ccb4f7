#include "fake_service/reply.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qv_fake {

reply reply::json(int status, std::string body) {
  reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

reply reply::text(int status, std::string body, std::string content_type) {
  reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

reply reply::error_array(int code, const std::string& code_text, const std::string& message,
                         const std::string& message_member, int status) {
  nlohmann::json document = {{"c", {code, code_text}}};
  if (!message.empty()) document[message_member] = message;
  return json(status, document.dump());
}

reply reply::malformed_json(int status) { return json(status, R"({"account_key":"abc","data_key":)"); }

reply reply::oversized_json(std::size_t bytes, int status) {
  // {"padding":"xxx...x"} is 14 bytes around the padding.
  constexpr std::size_t frame = 14;
  const std::size_t padding = bytes > frame ? bytes - frame : 2;
  return json(status, R"({"padding":")" + std::string(padding, 'x') + R"("})");
}

reply reply::silent() {
  reply r;
  r.what = kind::silent;
  return r;
}

reply reply::reset() {
  reply r;
  r.what = kind::reset;
  return r;
}

reply reply::dropped() {
  reply r;
  r.what = kind::dropped;
  return r;
}

reply reply::cut_off(int status, std::string body, std::size_t sent) {
  reply r = json(status, std::move(body));
  r.what = kind::cut_off;
  r.sent = std::min(sent, r.body.size());
  return r;
}

reply reply::generated(int status, std::size_t bytes, std::string content_type, bool chunked) {
  reply r = text(status, "", std::move(content_type));
  r.what = kind::generated;
  r.sent = bytes;
  r.chunked = chunked;
  return r;
}

reply reply::after(std::chrono::milliseconds ms) const {
  reply r = *this;
  r.delay = ms;
  return r;
}

reply reply::when(std::function<bool()> condition) const {
  reply r = *this;
  r.released = std::move(condition);
  return r;
}

reply reply::with_header(std::string name, std::string value) const {
  reply r = *this;
  r.headers.emplace_back(std::move(name), std::move(value));
  return r;
}

}  // namespace qv_fake
