// Asking a browser for its address over DDE.
#include "tracking/windows/windows_extended_info_grabber_url_dde.h"

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/utf.h"
#include "platform/windows.h"
#include "tracking/windows/whole_characters.h"

namespace qv {
namespace {

constexpr DWORD request_timeout_ms = 5000;
constexpr DWORD max_reply_bytes = 255;

void log_url(const std::string& message) { debug_log::write(message, LOG_URL_CAPTURING); }

HDDEDATA ignore_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// The conversation's DDE objects, freed in reverse order of making on every
// path, the instance last.
class dde_instance {
 public:
  dde_instance() = default;
  dde_instance(const dde_instance&) = delete;
  dde_instance& operator=(const dde_instance&) = delete;
  ~dde_instance() {
    if (id_) DdeUninitialize(id_);
  }
  UINT initialise() { return DdeInitializeW(&id_, ignore_callback, APPCLASS_STANDARD | APPCMD_CLIENTONLY, 0); }
  DWORD id() const { return id_; }

 private:
  DWORD id_ = 0;
};

class dde_string {
 public:
  dde_string(DWORD instance, const std::wstring& text)
      : instance_(instance), handle_(DdeCreateStringHandleW(instance, text.c_str(), CP_WINUNICODE)) {}
  dde_string(const dde_string&) = delete;
  dde_string& operator=(const dde_string&) = delete;
  ~dde_string() {
    if (handle_) DdeFreeStringHandle(instance_, handle_);
  }
  HSZ get() const { return handle_; }

 private:
  DWORD instance_;
  HSZ handle_;
};

struct dde_conversation {
  HCONV handle;
  explicit dde_conversation(HCONV h) : handle(h) {}
  dde_conversation(const dde_conversation&) = delete;
  dde_conversation& operator=(const dde_conversation&) = delete;
  ~dde_conversation() {
    if (handle) DdeDisconnect(handle);
  }
};

struct dde_data {
  HDDEDATA handle;
  explicit dde_data(HDDEDATA h) : handle(h) {}
  dde_data(const dde_data&) = delete;
  dde_data& operator=(const dde_data&) = delete;
  ~dde_data() {
    if (handle) DdeFreeDataHandle(handle);
  }
};

// The service name in UTF-16; empty for a name that is no UTF-8, which then
// names no service (a null service handle would connect to any server).
std::wstring wide_or_empty(const std::string& text) {
  try {
    return util::utf8_to_wide(text);
  } catch (const std::range_error&) {
    return {};
  }
}

// Plain-text DDE data is in the ANSI code page.
std::string ansi_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::vector<wchar_t> wide(static_cast<std::size_t>(needed));
  const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), needed);
  if (written <= 0) return {};
  return util::wide_to_utf8(std::wstring_view(wide.data(), static_cast<std::size_t>(written)));
}

// "<address>",<more fields>: the address between the opening quote and the
// quote before the first comma. A comma too early to leave room for both
// quotes gives nothing; without a comma, all after the opening quote.
std::string_view address_of_reply(std::string_view reply) {
  if (reply.empty()) return {};
  const std::size_t comma = reply.find(',');
  if (comma == std::string_view::npos) return reply.substr(1);
  if (comma < 2) return {};
  return reply.substr(1, comma - 2);
}

}  // namespace

windows_extended_info_grabber_url_dde::windows_extended_info_grabber_url_dde(std::string application,
                                                                             std::string browser_key,
                                                                             std::string path_id)
    : extended_info_grabber(std::move(application), std::move(browser_key), std::move(path_id)) {
  debug_log::write("[windows_extended_info_grabber_url_dde]ctor", LOG_CDTOR);
}

windows_extended_info_grabber_url_dde::~windows_extended_info_grabber_url_dde() {
  debug_log::write("[windows_extended_info_grabber_url_dde]dtor", LOG_CDTOR);
}

std::string windows_extended_info_grabber_url_dde::grab() {
  found_url.clear();
  const std::string reply = request_url();
  found_url = ansi_to_utf8(address_of_reply(reply));
  return found_url;
}

std::string windows_extended_info_grabber_url_dde::request_url() {
  dde_instance instance;
  if (const UINT error = instance.initialise(); error != DMLERR_NO_ERROR) {
    log_url("[url_dde]DDE Initialization Failed: " + std::to_string(error));
    return {};
  }
  const std::wstring service_name = wide_or_empty(application_);
  const dde_string service(instance.id(), service_name);
  const dde_string topic(instance.id(), L"WWW_GetWindowInfo");
  const dde_string item(instance.id(), L"sURL");

  const dde_conversation conversation{
      service.get() && topic.get() ? DdeConnect(instance.id(), service.get(), topic.get(), nullptr) : nullptr};
  if (!conversation.handle) {
    log_url("[url_dde]DDE Connection Failed");
    return {};
  }

  DWORD result = 0;
  const dde_data data{item.get() ? DdeClientTransaction(nullptr, 0, conversation.handle, item.get(), CF_TEXT,
                                                        XTYP_REQUEST, request_timeout_ms, &result)
                                 : nullptr};
  if (!data.handle) {
    log_url("[url_dde]DDE Request Failed");
    return {};
  }
  std::vector<unsigned char> buffer(max_reply_bytes, 0);
  const DWORD copied = DdeGetData(data.handle, buffer.data(), max_reply_bytes, 0);
  std::string reply(reinterpret_cast<const char*>(buffer.data()), copied);
  if (const std::size_t zero = reply.find('\0'); zero != std::string::npos)
    reply.resize(zero);
  else if (copied == max_reply_bytes)
    reply.resize(whole_characters(reply, CP_ACP).size());  // cut at the buffer's end
  return reply;
}

}  // namespace qv
