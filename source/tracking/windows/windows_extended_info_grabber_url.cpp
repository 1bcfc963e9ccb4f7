// Reading and replacing the address through the browser's accessibility tree.
#include "tracking/windows/windows_extended_info_grabber_url.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "core/debug_log.h"
#include "core/utf.h"
#include "core/windows/com_ptr.h"
#include "core/windows/unique_bstr.h"
#include "core/windows/windows_system.h"
#include "tracking/focus_manager.h"

namespace qv {
namespace {

constexpr const char* prefix = "[windows_extended_info_grabber_url]";

void log_url(const std::string& message, log_level level = LOG_URL_CAPTURING) {
  debug_log::write(prefix + message, level);
}

VARIANT self() {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = CHILDID_SELF;
  return child;
}

// A BSTR out parameter, freed on every path.
struct bstr_result {
  BSTR text = nullptr;
  bstr_result() = default;
  bstr_result(const bstr_result&) = delete;
  bstr_result& operator=(const bstr_result&) = delete;
  ~bstr_result() { SysFreeString(text); }
};

// A VARIANT out parameter, cleared (its object released) on every path.
struct variant_result {
  VARIANT value;
  variant_result() { VariantInit(&value); }
  variant_result(const variant_result&) = delete;
  variant_result& operator=(const variant_result&) = delete;
  ~variant_result() { VariantClear(&value); }
};

// The slots AccessibleChildren fills; every object in them is released
// however the walk of the children ends.
class child_slots {
 public:
  explicit child_slots(LONG count) : slots_(static_cast<std::size_t>(count)) {
    for (VARIANT& slot : slots_) VariantInit(&slot);
  }
  child_slots(const child_slots&) = delete;
  child_slots& operator=(const child_slots&) = delete;
  ~child_slots() {
    for (VARIANT& slot : slots_) VariantClear(&slot);
  }
  VARIANT* data() { return slots_.data(); }
  std::vector<VARIANT>::iterator begin() { return slots_.begin(); }
  std::vector<VARIANT>::iterator end() { return slots_.end(); }

 private:
  std::vector<VARIANT> slots_;
};

bool has_lone_surrogate(std::wstring_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const wchar_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return true;
  }
  return false;
}

constexpr std::string_view conversion_error = "error";

// A text from the browser in UTF-8; "error" when it holds no valid UTF-16.
std::string text_of(BSTR text) {
  const std::wstring_view units(text, SysStringLen(text));
  if (has_lone_surrogate(units)) return std::string(conversion_error);
  return util::wide_to_utf8(units);
}

std::size_t characters(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string role_text(DWORD role) {
  const UINT length = GetRoleTextW(role, nullptr, 0);
  if (length == 0) return {};
  std::vector<wchar_t> buffer(length + 1, L'\0');
  const UINT copied = GetRoleTextW(role, buffer.data(), static_cast<UINT>(buffer.size()));
  return util::wide_to_utf8(std::wstring_view(buffer.data(), copied));
}

std::string state_text(DWORD bits) {
  const UINT length = GetStateTextW(bits, nullptr, 0);
  if (length == 0) return {};
  std::vector<wchar_t> buffer(length + 1, L'\0');
  const UINT copied = GetStateTextW(bits, buffer.data(), static_cast<UINT>(buffer.size()));
  return util::wide_to_utf8(std::wstring_view(buffer.data(), copied));
}

constexpr std::string_view no_value = "NO VALUE";

// A value that can stand for the page address: a real text of more than
// three characters.
bool usable_text(const std::string& text) {
  return characters(text) > 3 && text != no_value && text != conversion_error;
}

// A name that looks like an address and not like a prompt or a label.
bool address_like_name(const std::string& name) {
  if (!usable_text(name)) return false;
  if (name.find(' ') != std::string::npos || name.find('\t') != std::string::npos) return false;
  return name.find("://") != std::string::npos || name.starts_with("about:") || name.starts_with("file:") ||
         name.find('.') != std::string::npos;
}

}  // namespace

windows_extended_info_grabber_url::windows_extended_info_grabber_url(std::string application, std::string browser_key,
                                                                     std::string path_id, int tree_depth,
                                                                     bool use_system_collapsed, bool inject_input,
                                                                     bool allow_unfocused_url_text)
    : extended_info_grabber(std::move(application), std::move(browser_key), std::move(path_id)),
      use_system_collapsed(use_system_collapsed),
      inject_input(inject_input),
      allow_unfocused_url_text(allow_unfocused_url_text),
      max_depth(tree_depth + 1) {
  debug_log::write("[windows_extended_info_grabber_url]ctor", LOG_CDTOR);
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  com_initialised_ = SUCCEEDED(hr);
  com_thread_ = std::this_thread::get_id();
  log_url("CoInitializeEx result: " + std::to_string(hr));
}

windows_extended_info_grabber_url::~windows_extended_info_grabber_url() {
  debug_log::write("[windows_extended_info_grabber_url]dtor", LOG_CDTOR);
  if (com_initialised_ && com_thread_ == std::this_thread::get_id()) CoUninitialize();
}

std::string windows_extended_info_grabber_url::grab() {
  found_url.clear();
  depth = 0;
  level_ = 1;
  elements_left_ = max_elements;
  walk_ended_ = false;
  level_cap_logged_ = false;
  try {
    set_active_url();
  } catch (const std::exception& e) {
    debug_log::write(
        std::string("[windows_extended_info_grabber_url:get_extended_info] Caught std::exception in set_active_url: ") +
            e.what(),
        LOG_ERRORS);
    found_url.clear();
  } catch (...) {
    debug_log::write("[windows_extended_info_grabber_url:get_extended_info] Caught unknown exception in set_active_url",
                     LOG_ERRORS);
    found_url.clear();
  }
  return found_url;
}

void windows_extended_info_grabber_url::set_active_url() {
  try {
    HWND window = GetForegroundWindow();
    // A modal dialog disables the browser window that owns it; the address
    // is in the owner's tree.
    if (window) {
      HWND owner = GetWindow(window, GW_OWNER);
      if (owner && !IsWindowEnabled(owner)) window = owner;
    }
    com_ptr<IAccessible> acc_main;
    const HRESULT hr =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_WINDOW), IID_IAccessible, acc_main.put_void());
    log_url("AccessibleObjectFromWindow result: " + std::to_string(hr));
    if (FAILED(hr)) return;
    if (!acc_main) {
      log_url("acc_main invalid");
      return;
    }
    walk_children(acc_main.get());
  } catch (const std::exception& e) {
    debug_log::write(
        std::string("[windows_extended_info_grabber_url:set_active_url] Caught std::exception getting acc_main") +
            e.what(),
        LOG_URL_CAPTURING);
  } catch (...) {
    debug_log::write("[windows_extended_info_grabber_url:set_active_url] Caught unknown exception getting acc_main",
                     LOG_URL_CAPTURING);
  }
}

void windows_extended_info_grabber_url::walk_children(IAccessible* node) {
  if (!node) {
    log_url(" invalid input value for acc_node", LOG_ERRORS);
    return;
  }
  LONG count = 0;
  const HRESULT count_hr = node->get_accChildCount(&count);
  log_url("get_accChildCount result: " + std::to_string(count));
  if (FAILED(count_hr) || count <= 0) return;

  // The count is the other application's word: never more is fetched than
  // the grab has left.
  const LONG wanted = std::min(count, elements_left_);
  if (wanted == 0) {
    end_walk();
    return;
  }
  elements_left_ -= wanted;
  child_slots children(wanted);
  LONG obtained = 0;
  const HRESULT children_hr = AccessibleChildren(node, 0, wanted, children.data(), &obtained);
  log_url("AccessibleChildren: " + std::to_string(obtained) + "    depth: " + std::to_string(depth));
  if (FAILED(children_hr) || !found_url.empty()) return;

  for (VARIANT& slot : children) {
    if (!found_url.empty() || walk_ended_) break;
    if (slot.vt != VT_DISPATCH || !slot.pdispVal) continue;
    com_ptr<IAccessible> child;
    if (FAILED(slot.pdispVal->QueryInterface(IID_IAccessible, child.put_void())) || !child) continue;

    examine_text_element(child.get());

    LONG grandchildren = 0;
    if (SUCCEEDED(child->get_accChildCount(&grandchildren)) && found_url.empty()) {
      if (grandchildren > 0 && depth < max_depth) {
        if (level_ < max_levels) {
          ++depth;
          ++level_;
          walk_children(child.get());
          --level_;
        } else if (!level_cap_logged_) {
          level_cap_logged_ = true;
          log_url("walk bounded: nothing more than " + std::to_string(max_levels) + " levels below the window is read");
        }
      }
      // Back to 0, not one up: the limit bounds an unbroken descent only.
      depth = 0;
    }
  }
  if (wanted < count) end_walk();
}

void windows_extended_info_grabber_url::end_walk() {
  if (walk_ended_) return;
  walk_ended_ = true;
  log_url("walk ended: more than " + std::to_string(max_elements) + " elements, the rest of the tree is not read");
}

void windows_extended_info_grabber_url::examine_text_element(IAccessible* element) {
  const role_answer role = get_acc_role(element);
  if (role.id != static_cast<DWORD>(ROLE_SYSTEM_TEXT)) return;

  const state_answer state = get_acc_state(element);
  DWORD required = STATE_SYSTEM_FOCUSABLE;
  if (use_system_collapsed) required |= STATE_SYSTEM_COLLAPSED;
  const bool qualifies = (state.bits & required) == required;

  std::string candidate;
  if (qualifies || allow_unfocused_url_text) {
    const std::string value = get_acc_value(element);
    log_url("Value: " + value);
    if (qualifies && usable_text(value)) candidate = value;
  }
  if (candidate.empty() && allow_unfocused_url_text) {
    const std::string name = get_acc_name(element);
    if (address_like_name(name) && (state.bits & (STATE_SYSTEM_LINKED | STATE_SYSTEM_OFFSCREEN)) == 0) candidate = name;
  }
  if (candidate.empty()) return;

  found_url = candidate;
  std::string redirect_url;
  if (FocusManager::instance().shouldBlockURL(found_url, redirect_url)) {
    log_url("attempting to block url: " + found_url);
    replace_blocked_url(element, redirect_url);
  }
}

void windows_extended_info_grabber_url::replace_blocked_url(IAccessible* element, const std::string& redirect_url) {
  // All typing goes through inject_input, which stops when another window
  // comes to the front.
  if (inject_input) {
    windows_system::inject_input(redirect_url);
    return;
  }
  if (set_acc_value(element, redirect_url))
    windows_system::inject_input("");  // Ctrl+L and Enter open what the bar now holds
  else
    windows_system::inject_input(redirect_url);
}

windows_extended_info_grabber_url::role_answer windows_extended_info_grabber_url::get_acc_role(IAccessible* element) {
  role_answer answer;
  answer.text = "NO ROLE";
  variant_result role;
  const HRESULT hr = element->get_accRole(self(), &role.value);
  if (SUCCEEDED(hr) && role.value.vt == VT_I4) {
    answer.id = static_cast<DWORD>(role.value.lVal);
    answer.text = role_text(answer.id);
  }
  log_url("get_accRole hresult: " + std::to_string(hr) + "   role_id: " + std::to_string(answer.id) +
          "   value: " + answer.text);
  return answer;
}

windows_extended_info_grabber_url::state_answer windows_extended_info_grabber_url::get_acc_state(IAccessible* element) {
  state_answer answer;
  answer.text = "NO STATE";
  variant_result state;
  const HRESULT hr = element->get_accState(self(), &state.value);
  if (SUCCEEDED(hr) && state.value.vt == VT_I4) {
    answer.bits = static_cast<DWORD>(state.value.lVal);
    answer.text = state_text(answer.bits);
  }
  log_url("get_accState hresult: " + std::to_string(hr) + "   state_id: " + std::to_string(answer.bits) +
          "   value: " + answer.text);
  return answer;
}

std::string windows_extended_info_grabber_url::get_acc_value(IAccessible* element) {
  bstr_result value;
  const HRESULT hr = element->get_accValue(self(), &value.text);
  const std::string text = SUCCEEDED(hr) && value.text ? text_of(value.text) : std::string(no_value);
  log_url("get_accValue hresult: " + std::to_string(hr) + "   value: " + text,
          text == no_value ? LOG_USER_4 : LOG_URL_CAPTURING);
  return text;
}

std::string windows_extended_info_grabber_url::get_acc_name(IAccessible* element) {
  bstr_result name;
  const HRESULT hr = element->get_accName(self(), &name.text);
  const std::string text = SUCCEEDED(hr) && name.text ? text_of(name.text) : std::string("NO NAME");
  log_url("get_accName hresult: " + std::to_string(hr) + "   value: " + text);
  return text;
}

bool windows_extended_info_grabber_url::set_acc_value(IAccessible* element, const std::string& text) {
  unique_bstr replacement(util::utf8_to_wide(text));

  com_ptr<IServiceProvider> provider;
  com_ptr<IAccessibleEditableText> editable;
  if (SUCCEEDED(element->QueryInterface(IID_IServiceProvider, provider.put_void())) && provider &&
      SUCCEEDED(provider->QueryService(IID_IAccessible, IID_IAccessibleEditableText, editable.put_void())) &&
      editable) {
    BSTR replacement_text = replacement.get();
    const HRESULT hr = editable->replaceText(0, IA2_TEXT_OFFSET_LENGTH, &replacement_text);
    if (SUCCEEDED(hr)) return true;
    log_url("IAccessible2::replaceText failed with hresult: " + std::to_string(hr), LOG_ERRORS | LOG_URL_CAPTURING);
    return false;
  }

  const HRESULT hr = element->put_accValue(self(), replacement.get());
  if (SUCCEEDED(hr)) return true;
  log_url("put_accValue failed with hresult: " + std::to_string(hr), LOG_ERRORS | LOG_URL_CAPTURING);
  return false;
}

}  // namespace qv
