// One web message of the assistant page, read as the bridge reads it before
// it carries anything out: the text's limits, the event and its members,
// the size acknowledgement, and the text as a page request's body written
// out again for the service. Nothing leaves but the JSON library's
// exceptions of the event's own reading, and what is read keeps its word:
// no document past the depth bound, callbacks that are plain names, a body
// that is written out as it was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/json_depth.h"
#include "fuzz/fuzz_support.h"
#include "network/detail/json_read.h"
#include "ui/page_message.h"

namespace {

using nlohmann::json;

void check_message(const json& document) {
  if (qv::json_nests_deeper_than(document, qv::max_page_message_depth))
    qv_fuzz::fail("a message nested past the bound was read");
  if (document.is_object()) (void)qv::read_resize_ack(document);
  qv::page_message read;
  try {
    read = qv::read_page_message(document);
  } catch (const json::exception&) {
    return;  // logged by the bridge: not an object, no event, a member of the wrong type
  }
  if (const auto* proxy = std::get_if<qv::page::proxy_settings>(&read);
      proxy && !qv::is_plain_script_name(proxy->callback))
    qv_fuzz::fail("proxy settings with a callback that is not a plain name");
  if (const auto* request = std::get_if<qv::page::ajax_post>(&read);
      request && !qv::is_plain_script_name(request->callback))
    qv_fuzz::fail("a page request with a callback that is not a plain name");
  if (const auto* start = std::get_if<qv::page::start_session>(&read); start && start->options != document)
    qv_fuzz::fail("session options that are not the message");
  if (const auto* ignored = std::get_if<qv::page::ignored>(&read);
      ignored && !ignored->line.empty() && ignored->level == 0)
    qv_fuzz::fail("a refusal logged at no level");
}

void check_request_body(const std::string& text) {
  const std::optional<json> body = qv::read_page_request_body(text);
  if (!body) return;
  std::string written;
  try {
    written = QVCore::Network::API::detail::compact_json(*body, "[fuzz]", LOG_ERRORS);
  } catch (...) {
    qv_fuzz::fail("a request body that was read cannot be written out");
  }
  if (json::parse(written) != *body) qv_fuzz::fail("a request body written out is not the body read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  const std::string text = qv_fuzz::text_of(data, size);
  const qv::web_message_text read = qv::parse_web_message(text);
  if (read.problem != qv::web_message_text::fault::none) {
    if (!read.document.is_null()) qv_fuzz::fail("a refused message left a document");
  } else {
    check_message(read.document);
  }
  check_request_body(text);
  return 0;
}
