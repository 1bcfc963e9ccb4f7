#include "platform/wmi.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/com_object.h"
#include "platform/detail/process_table.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/detail/wmi_objects.h"
#include "platform/driver.h"

namespace {

using platform::driver::wmi_instance;
using platform::driver::wmi_value;

std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string lower_units(const wchar_t* text) {
  return lower_ascii(platform::detail::units_to_utf8(text ? std::wstring_view(text) : std::wstring_view()));
}

struct wmi_store {
  std::mutex mutex;
  std::map<std::string, std::vector<wmi_instance>> classes;  // by lower-case name
};

std::map<std::string, std::vector<wmi_instance>> default_classes() {
  return {
      {"win32_computersystem",
       {{{"Manufacturer", wmi_value{std::string("System manufacturer")}},
         {"Model", wmi_value{std::string("System Product Name")}},
         {"SystemType", wmi_value{std::string("x64-based PC")}},
         {"Name", wmi_value{std::string("QUORVEL-PC")}}}}},
      {"win32_operatingsystem",
       {{{"Version", wmi_value{std::string("10.0.19045")}}, {"BuildNumber", wmi_value{std::string("19045")}}}}},
  };
}

wmi_store& store() {
  static wmi_store s{{}, default_classes()};
  return s;
}

// The instances of a class now; nullopt for a class that does not exist.
std::optional<std::vector<wmi_instance>> instances_of(const std::string& lower_class) {
  if (lower_class == "win32_process") {
    std::vector<wmi_instance> out;
    for (const auto& p : platform::detail::all_processes()) {
      wmi_instance row;
      row["Name"] = wmi_value{platform::detail::units_to_utf8(p.image_name)};
      row["Caption"] = wmi_value{platform::detail::units_to_utf8(p.image_name)};
      row["ProcessId"] = wmi_value{static_cast<std::int32_t>(p.pid)};
      // A protected process's path is not given to a standard client.
      if (p.access == platform::driver::process_access::denied || p.path.empty())
        row["ExecutablePath"] = std::nullopt;
      else
        row["ExecutablePath"] = wmi_value{platform::detail::units_to_utf8(p.path)};
      out.push_back(std::move(row));
    }
    return out;
  }
  auto& s = store();
  std::lock_guard lock(s.mutex);
  auto it = s.classes.find(lower_class);
  if (it == s.classes.end()) return std::nullopt;
  return it->second;
}

const std::optional<wmi_value>* property_of(const wmi_instance& object, const std::string& lower_name) {
  for (const auto& [name, value] : object)
    if (lower_ascii(name) == lower_name) return &value;
  return nullptr;
}

// --- the WQL subset ---

struct condition {
  std::string property;  // lower case
  wmi_value value;
};

struct query {
  std::string class_name;  // lower case
  std::optional<condition> where;
};

class wql_reader {
 public:
  explicit wql_reader(std::string text) : text_(std::move(text)) {}

  std::optional<query> parse() {
    query q;
    if (!keyword("select") || !symbol('*') || !keyword("from")) return std::nullopt;
    auto name = identifier();
    if (!name) return std::nullopt;
    q.class_name = lower_ascii(*name);
    if (keyword("where")) {
      auto property = identifier();
      if (!property || !symbol('=')) return std::nullopt;
      auto value = literal();
      if (!value) return std::nullopt;
      q.where = condition{lower_ascii(*property), *value};
    }
    skip_blanks();
    if (pos_ != text_.size()) return std::nullopt;
    return q;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  static bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  bool keyword(std::string_view word) {
    skip_blanks();
    std::size_t end = pos_;
    while (end < text_.size() && word_char(text_[end])) ++end;
    if (lower_ascii(text_.substr(pos_, end - pos_)) != word) return false;
    pos_ = end;
    return true;
  }
  bool symbol(char c) {
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  std::optional<std::string> identifier() {
    skip_blanks();
    std::size_t end = pos_;
    while (end < text_.size() && word_char(text_[end])) ++end;
    if (end == pos_) return std::nullopt;
    std::string out = text_.substr(pos_, end - pos_);
    pos_ = end;
    return out;
  }
  std::optional<wmi_value> literal() {
    skip_blanks();
    if (pos_ >= text_.size()) return std::nullopt;
    const char quote = text_[pos_];
    if (quote == '\'' || quote == '"') {
      const std::size_t end = text_.find(quote, pos_ + 1);
      if (end == std::string::npos) return std::nullopt;
      std::string out = text_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return wmi_value{out};
    }
    std::size_t end = pos_;
    if (end < text_.size() && text_[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == digits || end - digits > 10) return std::nullopt;
    const long long number = std::stoll(text_.substr(pos_, end - pos_));
    pos_ = end;
    return wmi_value{static_cast<std::int32_t>(number)};
  }

  std::string text_;
  std::size_t pos_ = 0;
};

bool matches(const wmi_instance& object, const condition& where) {
  const auto* value = property_of(object, where.property);
  if (!value || !*value) return false;
  if (where.value.index() != (*value)->index()) {
    // A number compared with a text holding it, as WQL converts.
    if (auto* number = std::get_if<std::int32_t>(&where.value))
      if (auto* text = std::get_if<std::string>(&**value)) return *text == std::to_string(*number);
    return false;
  }
  if (auto* text = std::get_if<std::string>(&where.value))
    return lower_ascii(*text) == lower_ascii(std::get<std::string>(**value));
  return where.value == **value;
}

// --- the objects ---

class class_object final : public platform::detail::com_object<class_object, IWbemClassObject> {
 public:
  explicit class_object(wmi_instance values) : values_(std::move(values)) {}

  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IWbemClassObject) return static_cast<IWbemClassObject*>(this);
    return nullptr;
  }

  HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
    if (auto failure = platform::detail::take_failure("IWbemClassObject::Get")) return static_cast<HRESULT>(*failure);
    if (!name || flags != 0) return WBEM_E_INVALID_PARAMETER;
    const auto* found = property_of(values_, lower_units(name));
    if (!found) return WBEM_E_NOT_FOUND;
    if (flavor) *flavor = 0;
    if (value) VariantInit(value);
    if (!*found) {
      if (value) value->vt = VT_NULL;
      if (type) *type = CIM_STRING;
      return WBEM_S_NO_ERROR;
    }
    if (auto* text = std::get_if<std::string>(&**found)) {
      if (type) *type = CIM_STRING;
      if (value) {
        const std::wstring units = platform::detail::utf8_to_units(*text);
        value->bstrVal = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
        if (!value->bstrVal) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
      }
    } else {
      if (type) *type = CIM_UINT32;
      if (value) {
        value->vt = VT_I4;
        value->lVal = std::get<std::int32_t>(**found);
      }
    }
    return WBEM_S_NO_ERROR;
  }

 private:
  friend class platform::detail::com_object<class_object, IWbemClassObject>;
  ~class_object() = default;
  wmi_instance values_;
};

class object_enumerator final : public platform::detail::com_object<object_enumerator, IEnumWbemClassObject> {
 public:
  object_enumerator(std::vector<wmi_instance> objects, HRESULT deferred)
      : objects_(std::move(objects)), deferred_(deferred) {}

  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IEnumWbemClassObject) return static_cast<IEnumWbemClassObject*>(this);
    return nullptr;
  }

  HRESULT Next(LONG /*timeout*/, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    if (!objects || !returned) return WBEM_E_INVALID_PARAMETER;
    *returned = 0;
    if (auto failure = platform::detail::take_failure("IEnumWbemClassObject::Next"))
      return static_cast<HRESULT>(*failure);
    if (FAILED(deferred_)) return deferred_;
    std::lock_guard lock(mutex_);
    while (*returned < count && next_ < objects_.size()) {
      objects[*returned] = platform::detail::make_com_object<class_object>(objects_[next_++]);
      ++*returned;
    }
    return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }

 private:
  friend class platform::detail::com_object<object_enumerator, IEnumWbemClassObject>;
  ~object_enumerator() = default;
  std::mutex mutex_;
  std::vector<wmi_instance> objects_;
  std::size_t next_ = 0;
  HRESULT deferred_;
};

class services final : public platform::detail::com_object<services, IWbemServices> {
 public:
  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IWbemServices) return static_cast<IWbemServices*>(this);
    return nullptr;
  }

  HRESULT ExecQuery(const BSTR language, const BSTR text, LONG flags, IWbemContext* /*context*/,
                    IEnumWbemClassObject** result) override {
    if (!result) return WBEM_E_INVALID_PARAMETER;
    *result = nullptr;
    if (auto failure = platform::detail::take_failure("IWbemServices::ExecQuery"))
      return static_cast<HRESULT>(*failure);
    if (!language || !text) return WBEM_E_INVALID_PARAMETER;
    if (lower_units(language) != "wql") return WBEM_E_INVALID_QUERY_TYPE;
    auto q = wql_reader(platform::detail::units_to_utf8(text)).parse();
    if (!q) return WBEM_E_INVALID_QUERY;
    auto objects = instances_of(q->class_name);
    std::vector<wmi_instance> selected;
    HRESULT deferred = S_OK;
    if (!objects) {
      if (!(flags & WBEM_FLAG_RETURN_IMMEDIATELY)) return WBEM_E_INVALID_CLASS;
      deferred = WBEM_E_INVALID_CLASS;
    } else {
      for (auto& object : *objects)
        if (!q->where || matches(object, *q->where)) selected.push_back(std::move(object));
    }
    *result = platform::detail::make_com_object<object_enumerator>(std::move(selected), deferred);
    return WBEM_S_NO_ERROR;
  }

 private:
  friend class platform::detail::com_object<services, IWbemServices>;
  ~services() = default;
};

bool local_cimv2(const wchar_t* resource) {
  std::string name = lower_units(resource);
  for (auto& c : name)
    if (c == '/') c = '\\';
  for (std::string_view local : {"\\\\.\\", "\\\\localhost\\"})
    if (name.rfind(local, 0) == 0) name.erase(0, local.size());
  return name == "root\\cimv2";
}

class locator final : public platform::detail::com_object<locator, IWbemLocator> {
 public:
  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IWbemLocator) return static_cast<IWbemLocator*>(this);
    return nullptr;
  }

  HRESULT ConnectServer(const BSTR network_resource, const BSTR /*user*/, const BSTR /*password*/,
                        const BSTR /*locale*/, LONG /*security_flags*/, const BSTR /*authority*/,
                        IWbemContext* /*context*/, IWbemServices** result) override {
    if (!result) return WBEM_E_INVALID_PARAMETER;
    *result = nullptr;
    if (auto failure = platform::detail::take_failure("IWbemLocator::ConnectServer"))
      return static_cast<HRESULT>(*failure);
    if (!network_resource) return WBEM_E_INVALID_PARAMETER;
    if (!local_cimv2(network_resource)) return WBEM_E_INVALID_NAMESPACE;
    *result = platform::detail::make_com_object<services>();
    return WBEM_S_NO_ERROR;
  }

 private:
  friend class platform::detail::com_object<locator, IWbemLocator>;
  ~locator() = default;
};

}  // namespace

namespace platform::detail {

const CLSID& wbem_locator_class() { return CLSID_WbemLocator; }

IUnknown* create_wbem_locator() { return static_cast<IWbemLocator*>(make_com_object<locator>()); }

void reset_wmi() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.classes = default_classes();
}

}  // namespace platform::detail

namespace platform::driver {

void set_wmi_instances(const std::string& class_name, std::vector<wmi_instance> instances) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.classes[lower_ascii(class_name)] = std::move(instances);
}

void remove_wmi_class(const std::string& class_name) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.classes.erase(lower_ascii(class_name));
}

}  // namespace platform::driver
