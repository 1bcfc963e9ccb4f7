#include "platform/dde.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"

namespace {

using platform::driver::dde_server;

std::wstring lower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

struct instance_record {
  UINT last_error = DMLERR_NO_ERROR;
};

struct owned {
  DWORD instance;
};
struct string_record : owned {
  std::wstring text;
};
struct conversation_record : owned {
  std::wstring service;
  std::wstring topic;
};
struct data_record : owned {
  std::string bytes;
};

struct dde_state {
  std::mutex mutex;
  std::vector<dde_server> servers;
  std::vector<platform::driver::dde_request> requests;
  std::map<DWORD, instance_record> instances;
  std::map<std::uintptr_t, string_record> strings;
  std::map<std::uintptr_t, conversation_record> conversations;
  std::map<std::uintptr_t, data_record> data;
  DWORD next_instance = 0x1001;
  std::uintptr_t next_handle = 0xD000;
  std::size_t left_to_uninitialize = 0;
};

dde_state& state() {
  static dde_state s;
  return s;
}

template <typename Handle>
std::uintptr_t key_of(Handle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

template <typename Handle>
Handle new_handle(dde_state& s) {
  s.next_handle += 0x10;
  return reinterpret_cast<Handle>(s.next_handle);
}

// Records a failure on the instance, when it exists.
void fail_on(dde_state& s, DWORD instance, UINT code) {
  if (auto it = s.instances.find(instance); it != s.instances.end()) it->second.last_error = code;
}

std::optional<UINT> injected(const char* call) {
  if (auto failure = platform::detail::take_failure(call)) return static_cast<UINT>(*failure);
  return std::nullopt;
}

const dde_server* server_for(const dde_state& s, const std::wstring& service, const std::wstring& topic) {
  for (const auto& server : s.servers) {
    const bool service_matches = service.empty() || lower(platform::detail::utf8_to_units(server.service)) == service;
    const bool topic_matches = topic.empty() || lower(platform::detail::utf8_to_units(server.topic)) == topic;
    if (service_matches && topic_matches) return &server;
  }
  return nullptr;
}

// The text of a string handle of the instance; nullopt for a foreign one.
std::optional<std::wstring> text_of(const dde_state& s, DWORD instance, HSZ handle) {
  if (!handle) return std::wstring();
  auto it = s.strings.find(key_of(handle));
  if (it == s.strings.end() || it->second.instance != instance) return std::nullopt;
  return it->second.text;
}

template <typename Map>
std::size_t erase_owned_by(Map& records, DWORD instance) {
  std::size_t n = 0;
  for (auto it = records.begin(); it != records.end();) {
    if (it->second.instance == instance) {
      it = records.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}

void remove_server_locked(dde_state& s, const std::string& service, const std::string& topic) {
  const auto same = [&](const dde_server& other) {
    return lower(platform::detail::utf8_to_units(other.service)) == lower(platform::detail::utf8_to_units(service)) &&
           lower(platform::detail::utf8_to_units(other.topic)) == lower(platform::detail::utf8_to_units(topic));
  };
  s.servers.erase(std::remove_if(s.servers.begin(), s.servers.end(), same), s.servers.end());
}

}  // namespace

UINT DdeInitializeW(LPDWORD instance, PFNCALLBACK callback, DWORD /*commands*/, DWORD reserved) {
  if (auto failure = injected("DdeInitializeW")) return *failure;
  if (!instance || !callback || reserved != 0) return DMLERR_INVALIDPARAMETER;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (*instance != 0) return s.instances.count(*instance) ? DMLERR_NO_ERROR : DMLERR_DLL_USAGE;
  *instance = s.next_instance++;
  s.instances[*instance] = instance_record{};
  return DMLERR_NO_ERROR;
}

HSZ DdeCreateStringHandleW(DWORD instance, LPCWSTR text, int code_page) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.instances.count(instance)) return nullptr;
  if (auto failure = injected("DdeCreateStringHandleW")) {
    fail_on(s, instance, *failure);
    return nullptr;
  }
  if (!text || (code_page != 0 && code_page != CP_WINUNICODE) || std::wcslen(text) > 255) {
    fail_on(s, instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  HSZ handle = new_handle<HSZ>(s);
  s.strings[key_of(handle)] = string_record{{instance}, lower(text)};
  return handle;
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ text) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.instances.count(instance)) return FALSE;
  if (auto failure = injected("DdeFreeStringHandle")) {
    fail_on(s, instance, *failure);
    return FALSE;
  }
  auto it = s.strings.find(key_of(text));
  if (it == s.strings.end() || it->second.instance != instance) {
    fail_on(s, instance, DMLERR_INVALIDPARAMETER);
    return FALSE;
  }
  s.strings.erase(it);
  return TRUE;
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT /*context*/) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.instances.count(instance)) return nullptr;
  if (auto failure = injected("DdeConnect")) {
    fail_on(s, instance, *failure);
    return nullptr;
  }
  const auto service_text = text_of(s, instance, service);
  const auto topic_text = text_of(s, instance, topic);
  if (!service_text || !topic_text) {
    fail_on(s, instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  const dde_server* server = server_for(s, *service_text, *topic_text);
  if (!server || !server->accepts_connections) {
    fail_on(s, instance, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  HCONV handle = new_handle<HCONV>(s);
  s.conversations[key_of(handle)] = conversation_record{{instance},
                                                        lower(platform::detail::utf8_to_units(server->service)),
                                                        lower(platform::detail::utf8_to_units(server->topic))};
  return handle;
}

BOOL DdeDisconnect(HCONV conversation) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.conversations.find(key_of(conversation));
  if (it == s.conversations.end()) return FALSE;
  if (auto failure = injected("DdeDisconnect")) {
    fail_on(s, it->second.instance, *failure);
    return FALSE;
  }
  s.conversations.erase(it);
  return TRUE;
}

HDDEDATA DdeClientTransaction(LPBYTE data, DWORD size, HCONV conversation, HSZ item, UINT format, UINT type,
                              DWORD timeout, LPDWORD result) {
  if (result) *result = 0;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto conv = s.conversations.find(key_of(conversation));
  if (conv == s.conversations.end()) return nullptr;
  const DWORD instance = conv->second.instance;
  if (auto failure = injected("DdeClientTransaction")) {
    fail_on(s, instance, *failure);
    return nullptr;
  }
  const auto item_text = text_of(s, instance, item);
  if (!item_text || (type == XTYP_REQUEST && (!item || data || size != 0)) || timeout == TIMEOUT_ASYNC) {
    fail_on(s, instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  s.requests.push_back({conv->second.service, conv->second.topic, *item_text, format, type, timeout});
  if (type != XTYP_REQUEST) {
    fail_on(s, instance, DMLERR_NOTPROCESSED);
    return nullptr;
  }
  const dde_server* server = server_for(s, conv->second.service, conv->second.topic);
  if (!server) {
    fail_on(s, instance, DMLERR_SERVER_DIED);
    return nullptr;
  }
  if (server->reply_ms > timeout) {
    fail_on(s, instance, DMLERR_DATAACKTIMEOUT);
    return nullptr;
  }
  const std::map<std::string, std::string>::const_iterator found = [&] {
    for (auto it = server->items.begin(); it != server->items.end(); ++it)
      if (lower(platform::detail::utf8_to_units(it->first)) == *item_text) return it;
    return server->items.end();
  }();
  if (found == server->items.end() || format != server->format) {
    fail_on(s, instance, DMLERR_NOTPROCESSED);
    return nullptr;
  }
  HDDEDATA handle = new_handle<HDDEDATA>(s);
  s.data[key_of(handle)] = data_record{{instance}, found->second};
  return handle;
}

DWORD DdeGetData(HDDEDATA data, LPBYTE buffer, DWORD max, DWORD offset) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.data.find(key_of(data));
  if (it == s.data.end()) return 0;
  if (auto failure = injected("DdeGetData")) {
    fail_on(s, it->second.instance, *failure);
    return 0;
  }
  const std::string& bytes = it->second.bytes;
  if (!buffer) return static_cast<DWORD>(bytes.size());
  if (offset > bytes.size()) {
    fail_on(s, it->second.instance, DMLERR_INVALIDPARAMETER);
    return 0;
  }
  const std::size_t n = std::min<std::size_t>(max, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, n);
  return static_cast<DWORD>(n);
}

BOOL DdeFreeDataHandle(HDDEDATA data) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.data.find(key_of(data));
  if (it == s.data.end()) return FALSE;
  if (auto failure = injected("DdeFreeDataHandle")) {
    fail_on(s, it->second.instance, *failure);
    return FALSE;
  }
  s.data.erase(it);
  return TRUE;
}

BOOL DdeUninitialize(DWORD instance) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.instances.count(instance)) return FALSE;
  if (auto failure = injected("DdeUninitialize")) {
    fail_on(s, instance, *failure);
    return FALSE;
  }
  s.left_to_uninitialize += erase_owned_by(s.strings, instance) + erase_owned_by(s.conversations, instance) +
                            erase_owned_by(s.data, instance);
  s.instances.erase(instance);
  return TRUE;
}

UINT DdeGetLastError(DWORD instance) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.instances.find(instance);
  if (it == s.instances.end()) return DMLERR_INVALIDPARAMETER;
  return std::exchange(it->second.last_error, DMLERR_NO_ERROR);
}

namespace platform::detail {

void reset_dde() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.servers.clear();
  s.requests.clear();
  s.instances.clear();
  s.strings.clear();
  s.conversations.clear();
  s.data.clear();
  s.left_to_uninitialize = 0;
}

}  // namespace platform::detail

namespace platform::driver {

void add_dde_server(const dde_server& server) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  remove_server_locked(s, server.service, server.topic);
  s.servers.push_back(server);
}

void remove_dde_server(const std::string& service, const std::string& topic) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  remove_server_locked(s, service, topic);
}

std::vector<dde_request> dde_requests() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.requests;
}

std::size_t open_dde_objects() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.instances.size() + s.strings.size() + s.conversations.size() + s.data.size();
}

std::size_t dde_objects_left_to_uninitialize() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.left_to_uninitialize;
}

}  // namespace platform::driver
