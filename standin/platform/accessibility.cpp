#include "platform/accessibility.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/address_bar.h"
#include "platform/detail/apartment.h"
#include "platform/detail/com_object.h"
#include "platform/detail/desktop.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"

namespace {

using platform::driver::accessible;

struct node {
  std::string id;
  accessible::element_kind kind = accessible::element_kind::element;
  LONG role = 0;
  std::optional<std::wstring> role_text;
  DWORD state = 0;
  std::optional<std::wstring> name;
  std::optional<std::wstring> value;
  bool value_settable = false;
  bool address_bar = false;
  bool ia2 = false;
  bool editable_text = false;
  HWND window = nullptr;
  LONG unique_id = 0;
  std::vector<std::shared_ptr<node>> children;
  accessible::generated bulk;  // children made on demand after `children`
};

struct trees {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<node>> roots;
  std::vector<platform::driver::accessible_change> changes;
  LONG next_id = 1;
};

trees& state() {
  static trees t;
  return t;
}

std::shared_ptr<node> build_locked(trees& t, const accessible& spec, HWND window) {
  auto n = std::make_shared<node>();
  n->id = spec.id;
  n->kind = spec.kind;
  n->role = spec.role;
  n->role_text = spec.role_text;
  n->state = spec.state;
  n->name = spec.name;
  n->value = spec.value;
  n->value_settable = spec.value_settable;
  n->address_bar = spec.address_bar;
  n->ia2 = spec.ia2;
  n->editable_text = spec.editable_text;
  n->window = window;
  n->unique_id = -(t.next_id++);  // IAccessible2 ids are negative
  n->bulk = spec.bulk;
  for (const auto& child : spec.children) n->children.push_back(build_locked(t, child, window));
  return n;
}

// Kept children and generated ones, as many as a LONG counts.
LONG child_count_locked(const node& n) {
  const std::int64_t generated = n.bulk.levels > 0 && n.bulk.width > 0 ? n.bulk.width : 0;
  return static_cast<LONG>(std::min<std::int64_t>(static_cast<std::int64_t>(n.children.size()) + generated,
                                                  std::numeric_limits<LONG>::max()));
}

// Child `index` (from 0): a kept one, or a generated pane made afresh.
std::shared_ptr<node> child_at_locked(trees& t, const node& n, std::size_t index) {
  if (index < n.children.size()) return n.children[index];
  auto pane = std::make_shared<node>();
  pane->role = ROLE_SYSTEM_PANE;
  pane->window = n.window;
  pane->unique_id = -(t.next_id++);
  pane->bulk = {n.bulk.width, n.bulk.levels - 1};
  return pane;
}

// The value shown now: an address-bar element shows the bar.
std::optional<std::wstring> value_locked(const node& n) {
  if (n.address_bar)
    if (auto bar = platform::detail::address_bar_text(n.window)) return bar;
  return n.value;
}

void set_value_locked(trees& t, node& n, std::wstring text, const char* call) {
  if (n.address_bar) platform::detail::set_address_bar_text(n.window, text);
  n.value = text;
  t.changes.push_back({n.window, n.id, call, std::move(text)});
}

std::optional<HRESULT> injected(const char* call) {
  if (auto failure = platform::detail::take_failure(call)) return static_cast<HRESULT>(*failure);
  return std::nullopt;
}

BSTR bstr_of(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

template <typename Derived, typename... Interfaces>
class dispatch_object : public platform::detail::com_object<Derived, Interfaces...> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// A child object that is no accessible element.
class plain_object final : public dispatch_object<plain_object, IDispatch> {
 public:
  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
    return nullptr;
  }
};

class element_object final
    : public dispatch_object<element_object, IAccessible2, IServiceProvider, IAccessibleEditableText> {
 public:
  explicit element_object(std::shared_ptr<node> n) : node_(std::move(n)) {}

  void* find_interface(REFIID iid) {
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(static_cast<IAccessible*>(this));
    if (iid == IID_IDispatch) return static_cast<IDispatch*>(this);
    if (iid == IID_IAccessible) return static_cast<IAccessible*>(this);
    if (node_->ia2 && iid == IID_IServiceProvider) return static_cast<IServiceProvider*>(this);
    if (node_->ia2 && node_->editable_text && iid == IID_IAccessibleEditableText)
      return static_cast<IAccessibleEditableText*>(this);
    return nullptr;
  }

  const std::shared_ptr<node>& element() const { return node_; }

  HRESULT get_accChildCount(LONG* count) override {
    if (count) *count = 0;
    if (auto failure = injected("IAccessible::get_accChildCount")) return *failure;
    if (!count) return E_POINTER;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    *count = child_count_locked(*node_);
    return S_OK;
  }

  HRESULT get_accChild(VARIANT child, IDispatch** object) override {
    if (object) *object = nullptr;
    if (auto failure = injected("IAccessible::get_accChild")) return *failure;
    if (!object) return E_POINTER;
    std::shared_ptr<node> found;
    {
      auto& t = state();
      std::lock_guard lock(t.mutex);
      if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > child_count_locked(*node_)) return E_INVALIDARG;
      found = child_at_locked(t, *node_, static_cast<std::size_t>(child.lVal) - 1);
    }
    *object = object_for(found);
    return *object ? S_OK : S_FALSE;
  }

  HRESULT get_accName(VARIANT child, BSTR* name) override {
    return text_question("IAccessible::get_accName", child, name, S_FALSE, [](const node& n) { return n.name; });
  }

  HRESULT get_accValue(VARIANT child, BSTR* value) override {
    return text_question("IAccessible::get_accValue", child, value, DISP_E_MEMBERNOTFOUND,
                         [](const node& n) { return value_locked(n); });
  }

  HRESULT get_accRole(VARIANT child, VARIANT* role) override {
    if (role) VariantInit(role);
    if (auto failure = injected("IAccessible::get_accRole")) return *failure;
    if (!role) return E_POINTER;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    const node* n = resolve_locked(child);
    if (!n) return E_INVALIDARG;
    if (n->role_text) {
      role->vt = VT_BSTR;
      role->bstrVal = bstr_of(*n->role_text);
      if (!role->bstrVal) {
        role->vt = VT_EMPTY;
        return E_OUTOFMEMORY;
      }
    } else {
      role->vt = VT_I4;
      role->lVal = n->role;
    }
    return S_OK;
  }

  HRESULT get_accState(VARIANT child, VARIANT* bits) override {
    if (bits) VariantInit(bits);
    if (auto failure = injected("IAccessible::get_accState")) return *failure;
    if (!bits) return E_POINTER;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    const node* n = resolve_locked(child);
    if (!n) return E_INVALIDARG;
    bits->vt = VT_I4;
    bits->lVal = static_cast<LONG>(n->state);
    return S_OK;
  }

  HRESULT put_accValue(VARIANT child, BSTR value) override {
    if (auto failure = injected("IAccessible::put_accValue")) return *failure;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    node* n = resolve_locked(child);
    if (!n) return E_INVALIDARG;
    if (!n->value_settable) return DISP_E_MEMBERNOTFOUND;
    set_value_locked(t, *n, value ? std::wstring(value, SysStringLen(value)) : std::wstring(),
                     "IAccessible::put_accValue");
    return S_OK;
  }

  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    if (object) *object = nullptr;
    if (auto failure = injected("IServiceProvider::QueryService")) return *failure;
    if (!object) return E_POINTER;
    if (!(service == IID_IAccessible)) return E_INVALIDARG;
    if (iid == IID_IAccessible2)
      *object = static_cast<IAccessible2*>(this);
    else
      *object = find_interface(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  HRESULT role(LONG* role) override {
    if (role) *role = 0;
    if (auto failure = injected("IAccessible2::role")) return *failure;
    if (!role) return E_POINTER;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    *role = node_->role;
    return S_OK;
  }

  HRESULT uniqueID(LONG* id) override {
    if (id) *id = 0;
    if (auto failure = injected("IAccessible2::uniqueID")) return *failure;
    if (!id) return E_POINTER;
    *id = node_->unique_id;
    return S_OK;
  }

  HRESULT windowHandle(HWND* window) override {
    if (window) *window = nullptr;
    if (auto failure = injected("IAccessible2::windowHandle")) return *failure;
    if (!window) return E_POINTER;
    *window = node_->window;
    return S_OK;
  }

  HRESULT replaceText(LONG start, LONG end, BSTR* text) override {
    if (auto failure = injected("IAccessibleEditableText::replaceText")) return *failure;
    if (!text) return E_INVALIDARG;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    std::wstring current = value_locked(*node_).value_or(std::wstring());
    const LONG length = static_cast<LONG>(current.size());
    if (end == IA2_TEXT_OFFSET_LENGTH) end = length;
    if (start < 0 || start > length || end < start || end > length) return E_INVALIDARG;
    const std::wstring replacement = *text ? std::wstring(*text, SysStringLen(*text)) : std::wstring();
    current.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), replacement);
    set_value_locked(t, *node_, std::move(current), "IAccessibleEditableText::replaceText");
    return S_OK;
  }

  // A new object for a child node; null for a simple child.
  static IDispatch* object_for(const std::shared_ptr<node>& n) {
    switch (n->kind) {
      case accessible::element_kind::element:
        return static_cast<IAccessible*>(platform::detail::make_com_object<element_object>(n));
      case accessible::element_kind::other_object:
        return platform::detail::make_com_object<plain_object>();
      case accessible::element_kind::simple_child:
        break;
    }
    return nullptr;
  }

 private:
  // The element itself or its simple child; null for any other child id.
  node* resolve_locked(const VARIANT& child) {
    if (child.vt != VT_I4) return nullptr;
    if (child.lVal == CHILDID_SELF) return node_.get();
    if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > node_->children.size()) return nullptr;
    node* n = node_->children[static_cast<std::size_t>(child.lVal) - 1].get();
    return n->kind == accessible::element_kind::simple_child ? n : nullptr;
  }

  template <typename Read>
  HRESULT text_question(const char* call, const VARIANT& child, BSTR* out, HRESULT missing, Read read) {
    if (out) *out = nullptr;
    if (auto failure = injected(call)) return *failure;
    if (!out) return E_POINTER;
    auto& t = state();
    std::lock_guard lock(t.mutex);
    const node* n = resolve_locked(child);
    if (!n) return E_INVALIDARG;
    const std::optional<std::wstring> text = read(*n);
    if (!text) return missing;
    *out = bstr_of(*text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  std::shared_ptr<node> node_;
};

std::shared_ptr<node> find_locked(const std::shared_ptr<node>& from, const std::string& id) {
  if (!from) return nullptr;
  if (from->id == id) return from;
  for (const auto& child : from->children)
    if (auto found = find_locked(child, id)) return found;
  return nullptr;
}

UINT copy_text(const wchar_t* source, LPWSTR text, UINT size) {
  const UINT length = static_cast<UINT>(std::wcslen(source));
  if (!text) return length;
  if (size == 0) return 0;
  const UINT n = std::min(length, size - 1);
  std::wmemcpy(text, source, n);
  text[n] = L'\0';
  return n;
}

}  // namespace

HRESULT AccessibleObjectFromWindow(HWND window, DWORD object_id, REFIID iid, void** object) {
  if (object) *object = nullptr;
  if (auto failure = injected("AccessibleObjectFromWindow")) return *failure;
  if (!object) return E_INVALIDARG;
  if (!platform::detail::in_apartment()) return CO_E_NOTINITIALIZED;  // the object comes from another process
  const LONG id = static_cast<LONG>(object_id);
  if (!platform::detail::window_exists(window) || (id != OBJID_WINDOW && id != OBJID_CLIENT)) return E_INVALIDARG;
  if (!(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible)) return E_NOINTERFACE;
  std::shared_ptr<node> root;
  {
    auto& t = state();
    std::lock_guard lock(t.mutex);
    if (auto it = t.roots.find(window); it != t.roots.end()) {
      root = it->second;
    } else {
      root = std::make_shared<node>();
      root->role = ROLE_SYSTEM_WINDOW;
      root->state = STATE_SYSTEM_FOCUSABLE;
      root->window = window;
      root->unique_id = -(t.next_id++);
      if (std::wstring title = platform::driver::window_text(window); !title.empty()) root->name = title;
    }
  }
  auto* element = platform::detail::make_com_object<element_object>(root);
  const HRESULT hr = element->QueryInterface(iid, object);
  element->Release();
  return hr;
}

HRESULT AccessibleChildren(IAccessible* container, LONG start, LONG count, VARIANT* children, LONG* obtained) {
  if (obtained) *obtained = 0;
  if (auto failure = injected("AccessibleChildren")) return *failure;
  if (!container || !children || !obtained || start < 0 || count < 0) return E_INVALIDARG;
  for (LONG i = 0; i < count; ++i) VariantInit(&children[i]);
  auto* element = dynamic_cast<element_object*>(container);
  if (!element) return E_INVALIDARG;
  // Only the children asked for are made: a generated bulk may be far wider.
  std::vector<std::shared_ptr<node>> nodes;
  {
    auto& t = state();
    std::lock_guard lock(t.mutex);
    const node& parent = *element->element();
    const std::int64_t end = std::min<std::int64_t>(child_count_locked(parent), std::int64_t{start} + count);
    for (std::int64_t i = start; i < end; ++i) nodes.push_back(child_at_locked(t, parent, static_cast<std::size_t>(i)));
  }
  LONG filled = 0;
  for (const auto& n : nodes) {
    VARIANT& slot = children[filled];
    if (IDispatch* object = element_object::object_for(n)) {
      slot.vt = VT_DISPATCH;
      slot.pdispVal = object;
    } else {
      slot.vt = VT_I4;
      slot.lVal = start + filled + 1;
    }
    ++filled;
  }
  *obtained = filled;
  return filled == count ? S_OK : S_FALSE;
}

UINT GetRoleTextW(DWORD role, LPWSTR text, UINT size) {
  static const std::map<DWORD, const wchar_t*> texts = {
      {ROLE_SYSTEM_TITLEBAR, L"title bar"},
      {ROLE_SYSTEM_MENUBAR, L"menu bar"},
      {ROLE_SYSTEM_WINDOW, L"window"},
      {ROLE_SYSTEM_CLIENT, L"client"},
      {ROLE_SYSTEM_APPLICATION, L"application"},
      {ROLE_SYSTEM_DOCUMENT, L"document"},
      {ROLE_SYSTEM_PANE, L"pane"},
      {ROLE_SYSTEM_GROUPING, L"grouping"},
      {ROLE_SYSTEM_TOOLBAR, L"tool bar"},
      {ROLE_SYSTEM_LINK, L"link"},
      {ROLE_SYSTEM_STATICTEXT, L"text"},
      {ROLE_SYSTEM_TEXT, L"editable text"},
      {ROLE_SYSTEM_PUSHBUTTON, L"push button"},
      {ROLE_SYSTEM_COMBOBOX, L"combo box"},
  };
  if (text && size > 0) text[0] = L'\0';
  if (platform::detail::take_failure("GetRoleTextW")) return 0;
  auto it = texts.find(role);
  return it == texts.end() ? 0 : copy_text(it->second, text, size);
}

UINT GetStateTextW(DWORD state_bit, LPWSTR text, UINT size) {
  static const wchar_t* const texts[] = {
      L"unavailable",
      L"selected",
      L"focused",
      L"pressed",
      L"checked",
      L"mixed",
      L"read only",
      L"hot tracked",
      L"default",
      L"expanded",
      L"collapsed",
      L"busy",
      L"floating",
      L"marquee",
      L"animated",
      L"invisible",
      L"offscreen",
      L"sizeable",
      L"moveable",
      L"self voicing",
      L"focusable",
      L"selectable",
      L"linked",
      L"traversed",
      L"multiple selectable",
      L"extended selectable",
      L"alert low",
      L"alert medium",
      L"alert high",
      L"protected",
      L"has popup",
  };
  if (text && size > 0) text[0] = L'\0';
  if (platform::detail::take_failure("GetStateTextW")) return 0;
  if (state_bit == 0) return copy_text(L"normal", text, size);
  int highest = 31;
  while (!(state_bit & (DWORD{1} << highest))) --highest;
  if (highest >= static_cast<int>(std::size(texts))) return 0;
  return copy_text(texts[highest], text, size);
}

namespace platform::detail {

void reset_accessibility() {
  auto& t = state();
  std::lock_guard lock(t.mutex);
  t.roots.clear();
  t.changes.clear();
}

}  // namespace platform::detail

namespace platform::driver {

void set_accessible_tree(HWND window, const accessible& root) {
  auto& t = state();
  std::lock_guard lock(t.mutex);
  t.roots[window] = build_locked(t, root, window);
}

void give_address_bar(HWND window, const std::string& address) {
  accessible bar;
  bar.id = "address";
  bar.role = ROLE_SYSTEM_TEXT;
  bar.state = STATE_SYSTEM_FOCUSABLE;
  bar.address_bar = true;
  bar.value_settable = true;
  bar.ia2 = true;
  bar.editable_text = true;
  accessible toolbar;
  toolbar.role = ROLE_SYSTEM_TOOLBAR;
  toolbar.children = {bar};
  accessible root;
  root.role = ROLE_SYSTEM_WINDOW;
  root.children = {toolbar};
  set_accessible_tree(window, root);
  set_address_bar(window, address);
}

std::optional<std::wstring> accessible_value(HWND window, const std::string& id) {
  auto& t = state();
  std::lock_guard lock(t.mutex);
  auto it = t.roots.find(window);
  if (it == t.roots.end()) return std::nullopt;
  auto found = find_locked(it->second, id);
  if (!found) return std::nullopt;
  return value_locked(*found);
}

std::vector<accessible_change> accessible_changes() {
  auto& t = state();
  std::lock_guard lock(t.mutex);
  return t.changes;
}

}  // namespace platform::driver
