// The accessibility address grabber over the stand-in's accessibility trees:
// how deep the walk goes, which element counts as the address, how a blocked
// address is replaced, and that every COM object and the apartment are
// released whatever happens.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/service_urls.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/detail/browser_desktop.h"
#include "tracking/windows/windows_extended_info_grabber_url.h"

namespace {

namespace driver = platform::driver;
using element = driver::accessible;

struct walk_settings {
  int tree_depth = 5;
  bool use_system_collapsed = false;
  bool inject_input = false;
  bool allow_unfocused_url_text = false;
};

element pane(std::vector<element> children, std::string id = {}) {
  element e;
  e.id = std::move(id);
  e.role = ROLE_SYSTEM_PANE;
  e.children = std::move(children);
  return e;
}

element text(std::optional<std::wstring> value, DWORD state = STATE_SYSTEM_FOCUSABLE,
             std::optional<std::wstring> name = std::nullopt) {
  element e;
  e.role = ROLE_SYSTEM_TEXT;
  e.state = state;
  e.value = std::move(value);
  e.name = std::move(name);
  return e;
}

// A text element at `level` below the window, each level a pane.
element at_level(int level, element leaf) {
  element node = std::move(leaf);
  for (int i = 1; i < level; ++i) node = pane({node});
  return node;
}

class AccessibilityGrabber : public qv_test::browser_desktop_test {
 protected:
  void SetUp() override {
    browser_desktop_test::SetUp();
    browser = driver::add_window({.pid = 700, .title = "Page - Browser", .class_name = "BrowserWindow"});
    driver::set_foreground_window(browser);
  }

  std::unique_ptr<qv::windows_extended_info_grabber_url> make(const walk_settings& s) {
    return std::make_unique<qv::windows_extended_info_grabber_url>("chrome", "chrome", "accessibility", s.tree_depth,
                                                                   s.use_system_collapsed, s.inject_input,
                                                                   s.allow_unfocused_url_text);
  }

  // One grab over the tree; afterwards no COM object is left and the
  // thread is outside COM again.
  std::string grab(const element& tree, const walk_settings& s = {}) {
    driver::set_accessible_tree(browser, tree);
    std::string url;
    {
      auto grabber = make(s);
      url = grabber->grab();
      EXPECT_EQ(driver::live_com_objects(), 0);
    }
    EXPECT_EQ(driver::com_initializations(), 0);
    return url;
  }

  // Whether any text was typed (not only Ctrl+L and Enter).
  static bool typed_text() {
    for (const auto& batch : driver::sent_input())
      if (batch.events.size() > 1) return true;
    return false;
  }

  HWND browser = nullptr;
};

TEST_F(AccessibilityGrabber, TheWalkGoesAsDeepAsTheTreeDepthAllowsInOneDescent) {
  struct row {
    int tree_depth;
    int level;
    bool found;
  };
  const row rows[] = {
      {0, 1, true}, {0, 2, true}, {0, 3, false}, {1, 3, true}, {1, 4, false}, {5, 7, true}, {5, 8, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("tree_depth " + std::to_string(r.tree_depth) + ", level " + std::to_string(r.level));
    const std::string url =
        grab(pane({at_level(r.level, text(L"http://deep.example/"))}), {.tree_depth = r.tree_depth});
    EXPECT_EQ(url, r.found ? "http://deep.example/" : "");
  }
}

TEST_F(AccessibilityGrabber, AfterASubtreeTheNextSiblingStartsAgainFromDepthZero) {
  // tree_depth 1: the window's children are level 1. The first element with
  // children on level 3 is not entered; depth then goes back to 0 (not one
  // up), so its next sibling is entered, and so is the pane on level 4
  // below that, whose child on level 5 is the address.
  const element tree = pane({pane({pane({
      pane({text(L"http://not-entered.example/")}),
      pane({pane({text(L"http://entered.example/")})}),
  })})});
  EXPECT_EQ(grab(tree, {.tree_depth = 1}), "http://entered.example/");
}

// Another application's window may hand over any tree. However deep or wide
// it is, a grab ends, releases every object it was given and reads no
// address from beyond the walk's bounds.
TEST_F(AccessibilityGrabber, AHostileTreeEndsTheWalkAndLeaksNothing) {
  config::instance().debug_log_level.set(LOG_ERRORS);  // a line per question would be most of the time
  const element beyond = text(L"http://beyond.example/");
  struct row {
    const char* shape;
    element tree;
    std::string expected;
  };
  const auto hostile = [](std::vector<element> children, element::generated bulk) {
    element e = pane(std::move(children));
    e.bulk = bulk;
    return e;
  };
  const row rows[] = {
      // Fetched in part, then the walk ends: the later sibling is not read.
      {"a hundred thousand children", pane({hostile({}, {100'000, 1}), beyond}), ""},
      // The count alone must not decide how much is fetched.
      {"more children than memory could hold", pane({hostile({text(L"http://first.example/")}, {2'000'000'000, 1})}),
       "http://first.example/"},
      // Every element has two children: depth goes back to 0 after each
      // subtree, so only bounds of the walk's own end the descent.
      {"a million levels deep", pane({hostile({}, {2, 1'000'000})}), ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shape);
    for (int tree_depth : {0, 5, 64}) {
      SCOPED_TRACE("tree_depth " + std::to_string(tree_depth));
      // A walk that went wrong here may not end in the next row: stop.
      ASSERT_EQ(grab(r.tree, {.tree_depth = tree_depth}), r.expected);
    }
  }
}

TEST_F(AccessibilityGrabber, NothingMoreThan64LevelsBelowTheWindowIsRead) {
  // Each level holds an empty pane before the next level, so depth is back
  // at 0 whenever the walk comes to the next level: the table's depth rule
  // alone would let it go down any number of levels.
  const auto down_to = [](int level) {
    element node = text(L"http://deep.example/");
    for (int i = 1; i <= level; ++i) node = pane({pane({}), node});
    return node;  // the window's element
  };
  EXPECT_EQ(grab(down_to(64), {.tree_depth = 0}), "http://deep.example/");
  EXPECT_EQ(grab(down_to(65), {.tree_depth = 0}), "");
  EXPECT_TRUE(
      logged("[windows_extended_info_grabber_url]walk bounded: nothing more than 64 levels below the window is read"));
}

TEST_F(AccessibilityGrabber, TheFirstCandidateDepthFirstWins) {
  // An element before its children, an earlier subtree before a later sibling.
  element parent = text(L"http://parent.example/");
  parent.children = {text(L"http://child.example/")};
  EXPECT_EQ(grab(pane({parent, text(L"http://sibling.example/")})), "http://parent.example/");
  EXPECT_EQ(grab(pane({pane({text(L"http://inner.example/")}), text(L"http://later.example/")})),
            "http://inner.example/");
}

TEST_F(AccessibilityGrabber, WhichTextElementGivesTheAddress) {
  struct row {
    const char* name;
    element e;
    walk_settings settings;
    std::string expected;
  };
  const walk_settings collapsed{.use_system_collapsed = true};
  const walk_settings unfocused{.allow_unfocused_url_text = true};
  element combo = text(L"http://combo.example/");
  combo.role = ROLE_SYSTEM_COMBOBOX;
  element role_as_text = text(L"http://role.example/");
  role_as_text.role_text = L"editable text";
  const row rows[] = {
      {"four characters", text(L"a.bc"), {}, "a.bc"},
      {"three characters", text(L"a.b"), {}, ""},
      {"no value", text(std::nullopt), {}, ""},
      {"the value placeholder itself", text(L"NO VALUE"), {}, ""},
      {"not focusable", text(L"http://a.example/", 0), {}, ""},
      {"not a text role", combo, {}, ""},
      {"a role answered as text", role_as_text, {}, ""},
      {"a value that is no UTF-16", text(std::wstring(L"http://a.example/") + wchar_t(0xD800)), {}, ""},
      {"collapsed wanted, not collapsed", text(L"http://a.example/"), collapsed, ""},
      {"collapsed wanted and collapsed", text(L"http://a.example/", STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_COLLAPSED),
       collapsed, "http://a.example/"},
      {"unfocused: a bare host and path", text(std::nullopt, 0, L"example.com/x"), unfocused, "example.com/x"},
      {"unfocused: about:", text(std::nullopt, 0, L"about:blank"), unfocused, "about:blank"},
      {"unfocused: file:", text(std::nullopt, 0, L"file:notes"), unfocused, "file:notes"},
      {"unfocused: a scheme", text(std::nullopt, 0, L"http://localhost"), unfocused, "http://localhost"},
      {"unfocused: no dot, no scheme", text(std::nullopt, 0, L"localhost"), unfocused, ""},
      {"unfocused: a prompt", text(std::nullopt, 0, L"Search or enter address"), unfocused, ""},
      {"unfocused: a tab", text(std::nullopt, 0, L"a.example\tx"), unfocused, ""},
      {"unfocused: too short", text(std::nullopt, 0, L"a.b"), unfocused, ""},
      {"unfocused: linked", text(std::nullopt, STATE_SYSTEM_LINKED, L"example.com/x"), unfocused, ""},
      {"unfocused: off-screen", text(std::nullopt, STATE_SYSTEM_OFFSCREEN, L"example.com/x"), unfocused, ""},
      {"unfocused: an unfocusable value is not taken", text(L"http://value.example/", 0, L"name.example"), unfocused,
       "name.example"},
      {"unfocused: a short focusable value falls back to the name",
       text(L"abc", STATE_SYSTEM_FOCUSABLE, L"name.example"), unfocused, "name.example"},
      {"unfocused: a focusable value first", text(L"http://value.example/", STATE_SYSTEM_FOCUSABLE, L"name.example"),
       unfocused, "http://value.example/"},
      {"a name without allow_unfocused_url_text", text(std::nullopt, 0, L"example.com/x"), {}, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(grab(pane({r.e}), r.settings), r.expected);
  }
}

TEST_F(AccessibilityGrabber, ChildrenWithoutAnAccessibleObjectArePassedOver) {
  element simple = text(L"http://simple.example/");
  simple.kind = element::element_kind::simple_child;
  element other = text(L"http://other.example/");
  other.kind = element::element_kind::other_object;
  EXPECT_EQ(grab(pane({simple, other, text(L"http://real.example/")})), "http://real.example/");
}

TEST_F(AccessibilityGrabber, EveryQuestionIsLogged) {
  element no_value = text(std::nullopt);
  EXPECT_EQ(grab(pane({no_value, text(L"http://a.example/")})), "http://a.example/");
  const std::string p = "[windows_extended_info_grabber_url]";
  EXPECT_TRUE(logged(p + "CoInitializeEx result: 0"));
  EXPECT_TRUE(logged(LOG_CDTOR, p + "ctor"));
  EXPECT_TRUE(logged(LOG_CDTOR, p + "dtor"));
  EXPECT_TRUE(logged(p + "AccessibleObjectFromWindow result: 0"));
  EXPECT_TRUE(logged(p + "get_accChildCount result: 2"));
  EXPECT_TRUE(logged(p + "AccessibleChildren: 2    depth: 0"));
  EXPECT_TRUE(logged(p + "get_accRole hresult: 0   role_id: 42   value: editable text"));
  EXPECT_TRUE(logged(p + "get_accState hresult: 0   state_id: 1048576   value: focusable"));
  EXPECT_TRUE(logged(LOG_USER_4, p + "get_accValue hresult: -2147352573   value: NO VALUE"));
  EXPECT_TRUE(logged(p + "get_accValue hresult: 0   value: http://a.example/"));
  EXPECT_TRUE(logged(p + "Value: http://a.example/"));
}

class AccessibilityBlocking : public AccessibilityGrabber {
 protected:
  const std::string page = "https://blocked.example/page";

  // The address bar as an element of the tree.
  element bar(bool settable, bool ia2, bool editable) {
    element e = text(std::nullopt);
    e.id = "bar";
    e.address_bar = true;
    e.value_settable = settable;
    e.ia2 = ia2;
    e.editable_text = editable;
    return e;
  }
};

TEST_F(AccessibilityBlocking, ABlockedAddressIsReplacedByTheFocusPage) {
  struct row {
    const char* name;
    bool inject_input;
    bool settable, ia2, editable;
    const char* failing_call;
    const char* change;  // the element call that set the text, "" for none
    bool typed;          // the whole address typed, else only Ctrl+L and Enter
    const char* log_line;
  };
  const row rows[] = {
      {"typed", true, true, true, true, nullptr, "", true, nullptr},
      {"through IAccessible2", false, true, true, true, nullptr, "IAccessibleEditableText::replaceText", false,
       nullptr},
      {"through put_accValue", false, true, false, false, nullptr, "IAccessible::put_accValue", false, nullptr},
      {"IAccessible2 without editable text", false, true, true, false, nullptr, "IAccessible::put_accValue", false,
       nullptr},
      {"no service", false, true, true, true, "IServiceProvider::QueryService", "IAccessible::put_accValue", false,
       nullptr},
      {"replaceText fails", false, true, true, true, "IAccessibleEditableText::replaceText", "", true,
       "IAccessible2::replaceText failed with hresult: -2147467259"},
      {"put_accValue fails", false, true, false, false, "IAccessible::put_accValue", "", true,
       "put_accValue failed with hresult: -2147467259"},
      {"the value cannot be set", false, false, false, false, nullptr, "", true,
       "put_accValue failed with hresult: -2147352573"},
  };
  const std::string redirect = blocked_url_page(page);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    driver::reset_desktop();
    driver::reset_calls();
    driver::set_sleep_hook([](DWORD) {});
    browser = driver::add_window({.pid = 700, .title = "Page - Browser"});
    driver::set_foreground_window(browser);
    driver::set_address_bar(browser, page);
    block({"blocked.example"});
    if (r.failing_call) driver::fail(r.failing_call, E_FAIL);
    const std::size_t mark = log_mark();

    EXPECT_EQ(grab(pane({pane({bar(r.settable, r.ia2, r.editable)})}), {.inject_input = r.inject_input}), page);

    EXPECT_TRUE(logged("[windows_extended_info_grabber_url]attempting to block url: " + page, mark));
    const auto changes = driver::accessible_changes();
    if (std::string(r.change).empty()) {
      EXPECT_TRUE(changes.empty());
    } else {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].call, r.change);
      EXPECT_EQ(changes[0].value, std::wstring(redirect.begin(), redirect.end()));
    }
    EXPECT_EQ(typed_text(), r.typed);
    EXPECT_EQ(driver::navigations(browser), std::vector<std::wstring>{std::wstring(redirect.begin(), redirect.end())});
    if (r.log_line) {
      EXPECT_TRUE(logged(LOG_ERRORS | LOG_URL_CAPTURING,
                         std::string("[windows_extended_info_grabber_url]") + r.log_line, mark));
    }
  }
}

TEST_F(AccessibilityBlocking, AnAddressThatIsNotBlockedIsLeftAlone) {
  driver::set_address_bar(browser, page);
  block({"other.example"});
  EXPECT_EQ(grab(pane({bar(true, true, true)})), page);
  EXPECT_TRUE(driver::accessible_changes().empty());
  EXPECT_TRUE(driver::sent_input().empty());
  EXPECT_TRUE(driver::navigations(browser).empty());
}

TEST_F(AccessibilityGrabber, AModalDialogStartsTheWalkAtItsOwner) {
  driver::set_accessible_tree(browser, pane({text(L"http://owner.example/")}));
  HWND dialog = driver::add_window({.pid = 700, .title = "Print", .owner = browser});
  driver::set_foreground_window(dialog);

  // Owned but not modal: the owner stays enabled, the dialog is walked.
  EXPECT_EQ(make({})->grab(), "");
  driver::set_window_enabled(browser, false);
  EXPECT_EQ(make({})->grab(), "http://owner.example/");
  EXPECT_EQ(driver::live_com_objects(), 0);
}

TEST_F(AccessibilityGrabber, FailingCallsEndTheirPartOfTheWalkAndLeakNothing) {
  struct row {
    const char* call;
    HRESULT code;
    int after;
    std::string expected;
  };
  // The second text element is the fall-back when the first cannot be read.
  const element tree = pane({pane({text(L"http://first.example/")}), text(L"http://second.example/")});
  const row rows[] = {
      {"AccessibleObjectFromWindow", E_FAIL, 0, ""},
      {"IAccessible::get_accChildCount", E_FAIL, 0, ""},
      {"AccessibleChildren", E_FAIL, 0, ""},
      {"AccessibleChildren", E_FAIL, 1, "http://second.example/"},
      {"IAccessible::get_accChildCount", E_FAIL, 1, "http://second.example/"},  // the first pane's count
      {"IAccessible::get_accRole", E_FAIL, 1, "http://second.example/"},
      {"IAccessible::get_accState", E_FAIL, 0, "http://second.example/"},
      {"IAccessible::get_accValue", E_FAIL, 0, "http://second.example/"},
      {"CoInitializeEx", E_FAIL, 0, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.call) + " after " + std::to_string(r.after));
    driver::reset_calls();
    driver::fail(r.call, r.code, 1, r.after);
    EXPECT_EQ(grab(tree), r.expected);
  }
  driver::reset_calls();
  EXPECT_TRUE(logged("[windows_extended_info_grabber_url]AccessibleObjectFromWindow result: -2147467259"));
  EXPECT_TRUE(logged("[windows_extended_info_grabber_url]CoInitializeEx result: -2147467259"));
  EXPECT_TRUE(logged("[windows_extended_info_grabber_url]AccessibleObjectFromWindow result: -2147221008"));

  driver::set_foreground_window(nullptr);
  EXPECT_EQ(grab(tree), "");
}

TEST_F(AccessibilityGrabber, ComIsLeftOnlyWhenEnteredAndOnlyOnItsThread) {
  {
    auto first = make({});
    auto second = make({});  // S_FALSE: counted, so left again too
    EXPECT_EQ(driver::com_initializations(), 2);
  }
  EXPECT_EQ(driver::com_initializations(), 0);
  EXPECT_TRUE(logged("[windows_extended_info_grabber_url]CoInitializeEx result: 1"));

  // A thread already in the multithreaded apartment: the grabber's
  // initialisation fails and must not undo the thread's own.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  make({}).reset();
  EXPECT_EQ(driver::com_initializations(), 1);
  CoUninitialize();
  EXPECT_EQ(driver::com_initializations(), 0);

  // Destroyed on another thread: that thread's own apartment is untouched.
  auto grabber = make({});
  int other_thread_after = -1;
  std::thread other([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    grabber.reset();
    other_thread_after = driver::com_initializations();
    CoUninitialize();
  });
  other.join();
  EXPECT_EQ(other_thread_after, 1);
  EXPECT_EQ(driver::com_initializations(), 1);  // the maker's, which only it can leave
  CoUninitialize();
}

}  // namespace
