// Active Accessibility and IAccessible2 editable text over the driver's
// trees: what each element answers, how children come back, what fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/windows/com_ptr.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using platform::driver::accessible;
using kind = accessible::element_kind;

VARIANT self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

VARIANT child_id(LONG id) {
  VARIANT v = self();
  v.lVal = id;
  return v;
}

// A BSTR answer as text; "<null>" for none.
std::wstring take(BSTR text) {
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"<null>";
  SysFreeString(text);
  return out;
}

class Accessibility : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    window = platform::driver::add_window({.pid = 10, .title = "Example - Browser"});
    platform::driver::set_foreground_window(window);
    accessible address{.id = "address",
                       .role = ROLE_SYSTEM_TEXT,
                       .state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED,
                       .name = L"Address and search bar",
                       .value = L"https://example.com/",
                       .value_settable = true,
                       .ia2 = true,
                       .editable_text = true};
    accessible button{
        .id = "reload", .role = ROLE_SYSTEM_PUSHBUTTON, .state = STATE_SYSTEM_FOCUSABLE, .name = L"Reload"};
    accessible toolbar{.id = "toolbar", .role = ROLE_SYSTEM_TOOLBAR, .children = {address, button}};
    accessible simple{.id = "tab",
                      .kind = kind::simple_child,
                      .role = ROLE_SYSTEM_PUSHBUTTON,
                      .state = STATE_SYSTEM_OFFSCREEN,
                      .name = L"Tab one"};
    accessible other{.id = "plugin", .kind = kind::other_object};
    accessible pane{
        .id = "pane", .role = ROLE_SYSTEM_PANE, .role_text = L"browser pane", .children = {toolbar, simple, other}};
    platform::driver::set_accessible_tree(
        window, accessible{.id = "root", .role = ROLE_SYSTEM_WINDOW, .name = L"Example - Browser", .children = {pane}});
  }
  void TearDown() override {
    EXPECT_EQ(platform::driver::live_com_objects(), 0);
    CoUninitialize();
  }

  com_ptr<IAccessible> root() {
    com_ptr<IAccessible> out;
    EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_WINDOW, IID_IAccessible, out.put_void()), S_OK);
    return out;
  }
  // The index-th child object of an element.
  com_ptr<IAccessible> child(IAccessible* parent, LONG index) {
    com_ptr<IDispatch> dispatch;
    EXPECT_EQ(parent->get_accChild(child_id(index + 1), dispatch.put()), S_OK);
    com_ptr<IAccessible> out;
    if (dispatch) {
      EXPECT_EQ(dispatch->QueryInterface(IID_IAccessible, out.put_void()), S_OK);
    }
    return out;
  }
  com_ptr<IAccessible> address() {
    auto r = root();
    auto pane = child(r.get(), 0);
    auto toolbar = child(pane.get(), 0);
    return child(toolbar.get(), 0);
  }

  HWND window = nullptr;
};

TEST_F(Accessibility, ElementsAnswerTheirRoleStateNameAndValue) {
  auto a = address();
  ASSERT_TRUE(a);
  VARIANT role, state;
  ASSERT_EQ(a->get_accRole(self(), &role), S_OK);
  EXPECT_EQ(role.vt, VT_I4);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);
  ASSERT_EQ(a->get_accState(self(), &state), S_OK);
  EXPECT_EQ(state.vt, VT_I4);
  EXPECT_EQ(static_cast<DWORD>(state.lVal), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
  BSTR text = nullptr;
  EXPECT_EQ(a->get_accValue(self(), &text), S_OK);
  EXPECT_EQ(take(text), L"https://example.com/");
  EXPECT_EQ(a->get_accName(self(), &text), S_OK);
  EXPECT_EQ(take(text), L"Address and search bar");
  LONG count = -1;
  EXPECT_EQ(a->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);

  // No value, a role given as text, a name missing.
  auto r = root();
  auto pane = child(r.get(), 0);
  text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(pane->get_accValue(self(), &text), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(pane->get_accName(self(), &text), S_FALSE);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(pane->get_accRole(self(), &role), S_OK);
  ASSERT_EQ(role.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(role.bstrVal), L"browser pane");
  VariantClear(&role);

  // A simple child answers through its parent, by its child id.
  EXPECT_EQ(pane->get_accName(child_id(2), &text), S_OK);
  EXPECT_EQ(take(text), L"Tab one");
  ASSERT_EQ(pane->get_accState(child_id(2), &state), S_OK);
  EXPECT_EQ(static_cast<DWORD>(state.lVal), STATE_SYSTEM_OFFSCREEN);
  for (LONG bad : {1, 4, -1}) EXPECT_EQ(pane->get_accName(child_id(bad), &text), E_INVALIDARG) << bad;
  VARIANT not_a_number;
  VariantInit(&not_a_number);
  EXPECT_EQ(pane->get_accRole(not_a_number, &role), E_INVALIDARG);
  EXPECT_EQ(pane->get_accName(self(), nullptr), E_POINTER);
}

TEST_F(Accessibility, ChildrenComeBackAsObjectsOrChildIds) {
  auto r = root();
  auto pane = child(r.get(), 0);
  LONG count = 0;
  ASSERT_EQ(pane->get_accChildCount(&count), S_OK);
  ASSERT_EQ(count, 3);
  VARIANT slots[5];
  LONG obtained = -1;
  EXPECT_EQ(AccessibleChildren(pane.get(), 0, 5, slots, &obtained), S_FALSE);  // fewer than asked
  EXPECT_EQ(obtained, 3);
  ASSERT_EQ(slots[0].vt, VT_DISPATCH);
  EXPECT_EQ(slots[1].vt, VT_I4);
  EXPECT_EQ(slots[1].lVal, 2);
  ASSERT_EQ(slots[2].vt, VT_DISPATCH);
  EXPECT_EQ(slots[3].vt, VT_EMPTY);
  EXPECT_EQ(slots[4].vt, VT_EMPTY);

  com_ptr<IAccessible> toolbar, plugin;
  EXPECT_EQ(slots[0].pdispVal->QueryInterface(IID_IAccessible, toolbar.put_void()), S_OK);
  EXPECT_EQ(slots[2].pdispVal->QueryInterface(IID_IAccessible, plugin.put_void()), E_NOINTERFACE);
  EXPECT_FALSE(plugin);
  for (auto& slot : slots) VariantClear(&slot);

  EXPECT_EQ(AccessibleChildren(pane.get(), 1, 2, slots, &obtained), S_OK);
  EXPECT_EQ(obtained, 2);
  EXPECT_EQ(slots[0].vt, VT_I4);
  for (int i = 0; i < 2; ++i) VariantClear(&slots[i]);

  com_ptr<IDispatch> none;
  EXPECT_EQ(pane->get_accChild(child_id(2), none.put()), S_FALSE);  // a simple child has no object
  EXPECT_FALSE(none);
  EXPECT_EQ(AccessibleChildren(nullptr, 0, 1, slots, &obtained), E_INVALIDARG);
  EXPECT_EQ(AccessibleChildren(pane.get(), -1, 1, slots, &obtained), E_INVALIDARG);
  EXPECT_EQ(AccessibleChildren(pane.get(), 0, 1, slots, nullptr), E_INVALIDARG);
}

TEST_F(Accessibility, AGeneratedBulkIsMadeOnlyAsItIsAskedFor) {
  accessible kept{.id = "kept", .role = ROLE_SYSTEM_TEXT};
  accessible tree{.id = "root", .role = ROLE_SYSTEM_WINDOW, .children = {kept}, .bulk = {2'000'000'000, 2}};
  platform::driver::set_accessible_tree(window, tree);
  auto r = root();
  LONG count = 0;
  ASSERT_EQ(r->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 2'000'000'001);

  // The kept child first, then panes, as many as asked: nothing else exists.
  VARIANT slots[3];
  LONG obtained = 0;
  ASSERT_EQ(AccessibleChildren(r.get(), 0, 3, slots, &obtained), S_OK);
  EXPECT_EQ(obtained, 3);
  EXPECT_EQ(platform::driver::live_com_objects(), 4);
  com_ptr<IAccessible> pane;
  ASSERT_EQ(slots[1].pdispVal->QueryInterface(IID_IAccessible, pane.put_void()), S_OK);
  for (auto& slot : slots) VariantClear(&slot);
  VARIANT role;
  ASSERT_EQ(pane->get_accRole(self(), &role), S_OK);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_PANE);
  ASSERT_EQ(pane->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 2'000'000'000);  // one level further down
  auto last = child(pane.get(), count - 1);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);  // the bulk's last level

  // Counts stop at the largest a LONG holds.
  tree.bulk = {0x7FFFFFFF, 1};
  platform::driver::set_accessible_tree(window, tree);
  ASSERT_EQ(root()->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0x7FFFFFFF);
}

TEST_F(Accessibility, TheWindowsObjectNeedsAnApartmentAWindowAndAKnownInterface) {
  com_ptr<IAccessible> object;
  EXPECT_EQ(AccessibleObjectFromWindow(reinterpret_cast<HWND>(0x77), OBJID_WINDOW, IID_IAccessible, object.put_void()),
            E_INVALIDARG);
  EXPECT_EQ(AccessibleObjectFromWindow(window, 5, IID_IAccessible, object.put_void()), E_INVALIDARG);
  EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_WINDOW, IID_IServiceProvider, object.put_void()), E_NOINTERFACE);
  EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_WINDOW, IID_IAccessible, nullptr), E_INVALIDARG);
  platform::driver::fail("AccessibleObjectFromWindow", E_ACCESSDENIED, 1);
  EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_WINDOW, IID_IAccessible, object.put_void()), E_ACCESSDENIED);
  EXPECT_FALSE(object);

  CoUninitialize();
  EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_WINDOW, IID_IAccessible, object.put_void()), CO_E_NOTINITIALIZED);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // A window without a tree of its own: a bare element named by its title.
  HWND plain = platform::driver::add_window({.pid = 11, .title = "Notes"});
  ASSERT_EQ(AccessibleObjectFromWindow(plain, OBJID_CLIENT, IID_IAccessible, object.put_void()), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(object->get_accName(self(), &name), S_OK);
  EXPECT_EQ(take(name), L"Notes");
  LONG count = -1;
  EXPECT_EQ(object->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(Accessibility, EveryElementCallCanBeMadeToFail) {
  auto a = address();
  struct row {
    const char* call;
    std::function<HRESULT()> make;
  };
  BSTR text = nullptr;
  VARIANT answer;
  LONG count = 0;
  com_ptr<IDispatch> dispatch;
  com_ptr<IAccessibleEditableText> editable;
  auto r = root();
  VARIANT slots[1];
  LONG obtained = 0;
  BSTR replacement = SysAllocString(L"x");
  const std::vector<row> rows = {
      {"IAccessible::get_accChildCount", [&] { return r->get_accChildCount(&count); }},
      {"IAccessible::get_accChild", [&] { return r->get_accChild(child_id(1), dispatch.put()); }},
      {"IAccessible::get_accName", [&] { return a->get_accName(self(), &text); }},
      {"IAccessible::get_accValue", [&] { return a->get_accValue(self(), &text); }},
      {"IAccessible::get_accRole", [&] { return a->get_accRole(self(), &answer); }},
      {"IAccessible::get_accState", [&] { return a->get_accState(self(), &answer); }},
      {"IAccessible::put_accValue", [&] { return a->put_accValue(self(), replacement); }},
      {"AccessibleChildren", [&] { return AccessibleChildren(r.get(), 0, 1, slots, &obtained); }},
      {"IServiceProvider::QueryService",
       [&] {
         com_ptr<IServiceProvider> provider;
         a->QueryInterface(IID_IServiceProvider, provider.put_void());
         return provider->QueryService(IID_IAccessible, IID_IAccessibleEditableText, editable.put_void());
       }},
      {"IAccessibleEditableText::replaceText",
       [&] {
         com_ptr<IAccessibleEditableText> text_interface;
         a->QueryInterface(IID_IAccessibleEditableText, text_interface.put_void());
         return text_interface->replaceText(0, IA2_TEXT_OFFSET_LENGTH, &replacement);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    platform::driver::fail(row.call, E_FAIL, 1);
    EXPECT_EQ(row.make(), E_FAIL);
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(dispatch);
    EXPECT_FALSE(editable);
    EXPECT_NE(row.make(), E_FAIL);  // only the next call failed
    SysFreeString(std::exchange(text, nullptr));
    dispatch.reset();
    editable.reset();
    if (row.call == std::string("AccessibleChildren")) VariantClear(&slots[0]);
    VariantClear(&answer);
  }
  SysFreeString(replacement);
  EXPECT_EQ(platform::driver::accessible_value(window, "address"), L"x");
}

TEST_F(Accessibility, AValueIsSetOnlyWhereTheElementAllowsIt) {
  auto a = address();
  BSTR text = SysAllocString(L"https://focus.example/");
  EXPECT_EQ(a->put_accValue(self(), text), S_OK);
  EXPECT_EQ(platform::driver::accessible_value(window, "address"), L"https://focus.example/");
  auto r = root();
  EXPECT_EQ(r->put_accValue(self(), text), DISP_E_MEMBERNOTFOUND);
  SysFreeString(text);
  const auto changes = platform::driver::accessible_changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].window, window);
  EXPECT_EQ(changes[0].id, "address");
  EXPECT_EQ(changes[0].call, "IAccessible::put_accValue");
  EXPECT_EQ(changes[0].value, L"https://focus.example/");
}

TEST_F(Accessibility, EditableTextComesThroughTheServiceProvider) {
  auto a = address();
  com_ptr<IServiceProvider> provider;
  ASSERT_EQ(a->QueryInterface(IID_IServiceProvider, provider.put_void()), S_OK);
  com_ptr<IAccessibleEditableText> editable;
  ASSERT_EQ(provider->QueryService(IID_IAccessible, IID_IAccessibleEditableText, editable.put_void()), S_OK);
  com_ptr<IAccessible2> ia2;
  ASSERT_EQ(provider->QueryService(IID_IAccessible, IID_IAccessible2, ia2.put_void()), S_OK);
  HWND owner = nullptr;
  EXPECT_EQ(ia2->windowHandle(&owner), S_OK);
  EXPECT_EQ(owner, window);
  LONG role = 0;
  EXPECT_EQ(ia2->role(&role), S_OK);
  EXPECT_EQ(role, ROLE_SYSTEM_TEXT);
  com_ptr<IUnknown> unused;
  EXPECT_EQ(provider->QueryService(IID_IAccessible2, IID_IAccessible2, unused.put_void()), E_INVALIDARG);

  BSTR text = SysAllocString(L"https://focus.example/");
  EXPECT_EQ(editable->replaceText(0, IA2_TEXT_OFFSET_LENGTH, &text), S_OK);
  EXPECT_EQ(platform::driver::accessible_value(window, "address"), L"https://focus.example/");
  SysFreeString(text);
  text = SysAllocString(L"www");
  EXPECT_EQ(editable->replaceText(8, 13, &text), S_OK);  // "focus" -> "www"
  EXPECT_EQ(platform::driver::accessible_value(window, "address"), L"https://www.example/");
  for (auto [start, end] : {std::pair{-1, 2}, std::pair{3, 2}, std::pair{0, 99}, std::pair{99, -1}})
    EXPECT_EQ(editable->replaceText(start, end, &text), E_INVALIDARG) << start << " " << end;
  EXPECT_EQ(editable->replaceText(0, 1, nullptr), E_INVALIDARG);
  SysFreeString(text);
  EXPECT_EQ(platform::driver::accessible_changes().back().call, "IAccessibleEditableText::replaceText");

  // Elements without IAccessible2, or without editable text.
  auto r = root();
  EXPECT_EQ(r->QueryInterface(IID_IServiceProvider, provider.put_void()), E_NOINTERFACE);
  accessible plain_ia2{.id = "ia2", .role = ROLE_SYSTEM_TEXT, .value = L"v", .ia2 = true};
  platform::driver::set_accessible_tree(window, plain_ia2);
  r = root();
  ASSERT_EQ(r->QueryInterface(IID_IServiceProvider, provider.put_void()), S_OK);
  EXPECT_EQ(provider->QueryService(IID_IAccessible, IID_IAccessibleEditableText, editable.put_void()), E_NOINTERFACE);
  EXPECT_FALSE(editable);
}

TEST_F(Accessibility, AnAddressBarElementShowsTheBarAndChangesIt) {
  platform::driver::set_address_bar(window, "https://example.com/");
  platform::driver::set_accessible_tree(window, accessible{.children = {{.id = "bar",
                                                                         .role = ROLE_SYSTEM_TEXT,
                                                                         .value_settable = true,
                                                                         .address_bar = true,
                                                                         .ia2 = true,
                                                                         .editable_text = true}}});
  auto r = root();
  auto bar = child(r.get(), 0);
  // Ctrl+L, "a", Enter, typed into the window in front.
  auto key = [](WORD vk, DWORD flags = 0) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    return in;
  };
  const INPUT select[] = {
      key(VK_CONTROL),          key('L'), key('L', KEYEVENTF_KEYUP), key(VK_CONTROL, KEYEVENTF_KEYUP), key('A'),
      key('A', KEYEVENTF_KEYUP)};
  ASSERT_EQ(SendInput(6, select, sizeof(INPUT)), 6u);
  BSTR text = nullptr;
  EXPECT_EQ(bar->get_accValue(self(), &text), S_OK);
  EXPECT_EQ(take(text), L"a");

  com_ptr<IAccessibleEditableText> editable;
  ASSERT_EQ(bar->QueryInterface(IID_IAccessibleEditableText, editable.put_void()), S_OK);
  text = SysAllocString(L"https://focus.example/");
  EXPECT_EQ(editable->replaceText(0, IA2_TEXT_OFFSET_LENGTH, &text), S_OK);
  SysFreeString(text);
  EXPECT_EQ(platform::driver::address_bar_text(window), L"https://focus.example/");
  const INPUT enter[] = {key(VK_RETURN), key(VK_RETURN, KEYEVENTF_KEYUP)};
  ASSERT_EQ(SendInput(2, enter, sizeof(INPUT)), 2u);
  EXPECT_EQ(platform::driver::navigations(window), std::vector<std::wstring>{L"https://focus.example/"});
}

TEST(AccessibilityTexts, RolesAndStatesHaveTheSystemsTexts) {
  wchar_t buffer[64];
  EXPECT_EQ(GetRoleTextW(ROLE_SYSTEM_TEXT, buffer, 64), 13u);
  EXPECT_EQ(std::wstring(buffer), L"editable text");
  EXPECT_EQ(GetRoleTextW(ROLE_SYSTEM_TEXT, nullptr, 0), 13u);
  EXPECT_EQ(GetRoleTextW(ROLE_SYSTEM_TEXT, buffer, 5), 4u);
  EXPECT_EQ(std::wstring(buffer), L"edit");
  EXPECT_EQ(GetRoleTextW(0x7777, buffer, 64), 0u);
  EXPECT_EQ(std::wstring(buffer), L"");
  struct row {
    DWORD bits;
    const wchar_t* text;
  };
  for (const row& r :
       {row{0, L"normal"}, row{STATE_SYSTEM_FOCUSED, L"focused"}, row{STATE_SYSTEM_COLLAPSED, L"collapsed"},
        row{STATE_SYSTEM_OFFSCREEN, L"offscreen"}, row{STATE_SYSTEM_FOCUSABLE, L"focusable"},
        row{STATE_SYSTEM_LINKED, L"linked"}, row{STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED, L"focusable"}}) {
    EXPECT_GT(GetStateTextW(r.bits, buffer, 64), 0u);
    EXPECT_EQ(std::wstring(buffer), r.text) << r.bits;
  }
  EXPECT_EQ(GetStateTextW(0x80000000u, buffer, 64), 0u);
}

}  // namespace
