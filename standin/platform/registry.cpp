#include "platform/registry.h"
#include "platform/detail/hex.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/detail/handles.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"

namespace {

// A stored value: strings as UTF-8 (multi-strings joined by zero bytes),
// everything else as its bytes.
struct stored_value {
  std::string hive;
  std::string key;
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct stored_key {
  std::string hive;
  std::string key;
};

struct registry_file {
  std::vector<stored_key> keys;
  std::vector<stored_value> values;
};

std::mutex& file_mutex() {
  static std::mutex m;
  return m;
}

std::string file_path() { return platform::detail::sandbox_root() + "/registry.txt"; }

std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Fields are tab-separated; a backslash escapes tab, line ends, zero bytes
// and itself, so any name or text survives.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      default:
        out += text[i];
    }
  }
  return out;
}

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

registry_file load_locked() {
  registry_file r;
  std::ifstream in(file_path(), std::ios::binary);
  if (!in) {
    // A machine always has its time-zone key.
    r.values.push_back(
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation", "TimeZoneKeyName", REG_SZ, "UTC"});
    return r;
  }
  for (std::string line; std::getline(in, line);) {
    auto f = fields_of(line);
    if (f[0] == "key" && f.size() == 3) r.keys.push_back({f[1], unescape(f[2])});
    if (f[0] == "value" && f.size() == 6) {
      stored_value v{f[1], unescape(f[2]), unescape(f[3]), static_cast<DWORD>(std::stoul(f[4])), {}};
      v.data = is_string_type(v.type) ? unescape(f[5]) : from_hex(f[5]);
      r.values.push_back(std::move(v));
    }
  }
  return r;
}

void save_locked(const registry_file& r) {
  const std::string path = file_path();
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const auto& k : r.keys) out << "key\t" << k.hive << '\t' << escape(k.key) << '\n';
    for (const auto& v : r.values)
      out << "value\t" << v.hive << '\t' << escape(v.key) << '\t' << escape(v.name) << '\t' << v.type << '\t'
          << (is_string_type(v.type) ? escape(v.data) : platform::detail::to_hex(v.data)) << '\n';
  }
  std::rename(temporary.c_str(), path.c_str());
}

std::string hive_name(HKEY hive) {
  if (hive == HKEY_LOCAL_MACHINE) return "HKLM";
  if (hive == HKEY_CURRENT_USER) return "HKCU";
  if (hive == HKEY_CLASSES_ROOT) return "HKCR";
  if (hive == HKEY_USERS) return "HKU";
  return {};
}

std::string trim_separators(std::string path) {
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\\" + b;
}

// The stored path of a key in the view asked for.
std::string in_view(const std::string& hive, std::string path, REGSAM desired) {
  if (hive == "HKLM" && (desired & KEY_WOW64_32KEY)) {
    const std::string l = lower(path);
    if (l == "software" || l.rfind("software\\", 0) == 0) {
      if (l.rfind("software\\wow6432node", 0) != 0) path.insert(8, "\\WOW6432Node");
      if (path.back() == '\\') path.pop_back();
    }
  }
  return path;
}

bool key_exists(const registry_file& r, const std::string& hive, const std::string& key) {
  if (key.empty()) return true;
  const std::string l = lower(key);
  auto covers = [&](const std::string& h, const std::string& stored) {
    if (h != hive) return false;
    const std::string s = lower(stored);
    return s == l || s.rfind(l + "\\", 0) == 0;
  };
  for (const auto& k : r.keys)
    if (covers(k.hive, k.key)) return true;
  for (const auto& v : r.values)
    if (covers(v.hive, v.key)) return true;
  return false;
}

class registry_key final : public platform::detail::kernel_object {
 public:
  registry_key(std::string hive, std::string path) : hive(std::move(hive)), path(std::move(path)) {}
  const std::string hive;
  const std::string path;
};

// The hive and path an open key or predefined hive stands for.
bool resolve(HKEY key, std::string* hive, std::string* path) {
  *hive = hive_name(key);
  if (!hive->empty()) {
    path->clear();
    return true;
  }
  auto open = platform::detail::object_of<registry_key>(reinterpret_cast<HANDLE>(key));
  if (!open) return false;
  *hive = open->hive;
  *path = open->path;
  return true;
}

LSTATUS open_key(std::string_view call, HKEY key, const std::string& sub_key, REGSAM desired, PHKEY result) {
  if (auto failure = platform::detail::take_failure(call)) return static_cast<LSTATUS>(*failure);
  if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::string hive, base;
  if (!resolve(key, &hive, &base)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  const std::string path = in_view(hive, join(base, trim_separators(sub_key)), desired);
  {
    std::lock_guard lock(file_mutex());
    if (!key_exists(load_locked(), hive, path)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  }
  *result = reinterpret_cast<HKEY>(platform::detail::add_handle(std::make_shared<registry_key>(hive, path)));
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

// The value's data as the W or A call hands it out.
std::string data_for(const stored_value& v, bool wide) {
  if (!is_string_type(v.type)) return v.data;
  std::string text = v.data;
  text.push_back('\0');
  if (v.type == REG_MULTI_SZ) text.push_back('\0');
  if (!wide) return text;
  const std::wstring units = platform::detail::utf8_to_units(text);
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
}

LSTATUS query_value(std::string_view call, HKEY key, const std::string& name, LPDWORD type, LPBYTE data, LPDWORD size,
                    bool wide) {
  if (auto failure = platform::detail::take_failure(call)) return static_cast<LSTATUS>(*failure);
  std::string hive, path;
  if (!resolve(key, &hive, &path)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if (data && !size) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::optional<stored_value> found;
  {
    std::lock_guard lock(file_mutex());
    const registry_file r = load_locked();
    if (!key_exists(r, hive, path)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);  // deleted meanwhile
    for (const auto& v : r.values)
      if (v.hive == hive && lower(v.key) == lower(path) && lower(v.name) == lower(name)) found = v;
  }
  if (!found) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  const std::string bytes = data_for(*found, wide);
  if (type) *type = found->type;
  if (!size) return static_cast<LSTATUS>(ERROR_SUCCESS);
  const DWORD room = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (!data) return static_cast<LSTATUS>(ERROR_SUCCESS);
  if (room < bytes.size()) return static_cast<LSTATUS>(ERROR_MORE_DATA);
  std::memcpy(data, bytes.data(), bytes.size());
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

std::string narrow(LPCWSTR text) { return text ? platform::detail::units_to_utf8(text) : std::string(); }

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*options*/, REGSAM desired, PHKEY result) {
  return open_key("RegOpenKeyExW", key, narrow(sub_key), desired, result);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD /*options*/, REGSAM desired, PHKEY result) {
  return open_key("RegOpenKeyExA", key, sub_key ? sub_key : "", desired, result);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data, LPDWORD size) {
  return query_value("RegQueryValueExW", key, narrow(value_name), type, data, size, true);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data, LPDWORD size) {
  return query_value("RegQueryValueExA", key, value_name ? value_name : "", type, data, size, false);
}

LSTATUS RegCloseKey(HKEY key) {
  if (auto failure = platform::detail::take_failure("RegCloseKey")) return static_cast<LSTATUS>(*failure);
  if (!hive_name(key).empty()) return static_cast<LSTATUS>(ERROR_SUCCESS);
  const HANDLE handle = reinterpret_cast<HANDLE>(key);
  if (!platform::detail::object_of<registry_key>(handle)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  platform::detail::remove_handle(handle);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

namespace platform::driver {

namespace {

void store_value(HKEY hive, const std::string& key, const std::string& name, DWORD type, std::string data,
                 registry_view view) {
  const std::string h = hive_name(hive);
  const std::string path = in_view(h, trim_separators(key), view == registry_view::wow64_32 ? KEY_WOW64_32KEY : 0);
  std::lock_guard lock(file_mutex());
  registry_file r = load_locked();
  std::erase_if(r.values, [&](const stored_value& v) {
    return v.hive == h && lower(v.key) == lower(path) && lower(v.name) == lower(name);
  });
  r.values.push_back({h, path, name, type, std::move(data)});
  save_locked(r);
}

}  // namespace

void set_registry_string(HKEY hive, const std::string& key, const std::string& name, const std::string& text,
                         registry_view view) {
  store_value(hive, key, name, REG_SZ, text, view);
}

void set_registry_dword(HKEY hive, const std::string& key, const std::string& name, DWORD number, registry_view view) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &number, 4);
  store_value(hive, key, name, REG_DWORD, bytes, view);
}

void set_registry_value(HKEY hive, const std::string& key, const std::string& name, DWORD type, const std::string& data,
                        registry_view view) {
  store_value(hive, key, name, type, data, view);
}

void create_registry_key(HKEY hive, const std::string& key, registry_view view) {
  const std::string h = hive_name(hive);
  const std::string path = in_view(h, trim_separators(key), view == registry_view::wow64_32 ? KEY_WOW64_32KEY : 0);
  std::lock_guard lock(file_mutex());
  registry_file r = load_locked();
  r.keys.push_back({h, path});
  save_locked(r);
}

void delete_registry_key(HKEY hive, const std::string& key, registry_view view) {
  const std::string h = hive_name(hive);
  const std::string l = lower(in_view(h, trim_separators(key), view == registry_view::wow64_32 ? KEY_WOW64_32KEY : 0));
  auto under = [&](const std::string& hv, const std::string& path) {
    const std::string p = lower(path);
    return hv == h && (p == l || p.rfind(l + "\\", 0) == 0);
  };
  std::lock_guard lock(file_mutex());
  registry_file r = load_locked();
  std::erase_if(r.keys, [&](const stored_key& k) { return under(k.hive, k.key); });
  std::erase_if(r.values, [&](const stored_value& v) { return under(v.hive, v.key); });
  save_locked(r);
}

}  // namespace platform::driver
