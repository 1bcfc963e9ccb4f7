// The edit-control address grabber over the stand-in's child windows: which
// control it reads for each browser, how far it searches, and how a blocked
// address is replaced in the control.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/service_urls.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/detail/browser_desktop.h"
#include "tracking/windows/windows_extended_info_grabber_url_ie.h"

namespace {

namespace driver = platform::driver;

class EditControlGrabber : public qv_test::browser_desktop_test {
 protected:
  void SetUp() override {
    browser_desktop_test::SetUp();
    browser = driver::add_window({.pid = 800, .title = "Page - Browser", .class_name = "IEFrame"});
    driver::set_foreground_window(browser);
  }

  HWND child(HWND parent, const std::string& class_name, const std::string& text = {}) {
    return driver::add_window({.pid = 800, .title = text, .class_name = class_name, .parent = parent});
  }

  static std::string grab(const std::string& application) {
    qv::windows_extended_info_grabber_url_ie grabber(application, application, "iexplore");
    return grabber.grab();
  }

  HWND browser = nullptr;
};

TEST_F(EditControlGrabber, EachBrowserHasItsAddressControl) {
  HWND bar = child(browser, "WorkerW");
  HWND band = child(bar, "ReBarWindow32");
  child(band, "Edit", "http://ie.example/");
  child(browser, "Chrome_OmniboxView", "http://chrome.example/");
  EXPECT_EQ(grab("iexplore"), "http://ie.example/");
  EXPECT_EQ(grab("chrome"), "http://chrome.example/");
  // Any other browser searches the whole tree and finds nothing.
  EXPECT_EQ(grab("firefox"), "");
  EXPECT_EQ(grab("Chrome"), "");
  EXPECT_TRUE(logged("  Class Name: ReBarWindow32"));
  EXPECT_TRUE(logged("[url_ie]SendMessage WM_GETNEXTLENGTH result: 18"));
  EXPECT_TRUE(logged("[url_ie]SendMessage WM_GETTEXT result: 18    WM_GETTEXT: http://ie.example/"));
  EXPECT_TRUE(logged(LOG_CDTOR, "[windows_extended_info_grabber_url_ie]ctor"));
  EXPECT_TRUE(logged(LOG_CDTOR, "[windows_extended_info_grabber_url_ie]dtor"));
}

TEST_F(EditControlGrabber, ControlsWithoutAUsableTextArePassedOver) {
  // Empty, and 600 characters (the length must be below 512): the search
  // goes on in the control's children and then its siblings.
  child(browser, "Chrome_OmniboxView", "");
  HWND long_one = child(browser, "Chrome_OmniboxView", "http://long.example/" + std::string(580, 'x'));
  child(long_one, "Chrome_OmniboxView", "http://inner.example/");
  EXPECT_EQ(grab("chrome"), "http://inner.example/");
  EXPECT_TRUE(logged("[url_ie]SendMessage WM_GETNEXTLENGTH result: 600"));

  driver::remove_window(long_one);
  child(browser, "Chrome_OmniboxView", "http://" + std::string(504, 'y'));  // 511 characters
  EXPECT_EQ(grab("chrome"), "http://" + std::string(504, 'y'));
}

TEST_F(EditControlGrabber, ATextThatGrewSinceItsLengthWasAskedEndsOnAWholeCharacter) {
  // Between the length and the text the control gets an emoji whose first
  // half would be the last unit of the buffer.
  HWND control = child(browser, "Edit", "http://a.example/x");  // 18 units
  bool grown = false;
  driver::set_window_call_hook([&](std::string_view call, HWND window) {
    if (call != "SendMessageW" || window != control || grown) return;
    grown = true;
    driver::set_window_title(control, "http://a.example/\xF0\x9F\x98\x80y");
  });
  EXPECT_EQ(grab("iexplore"), "http://a.example/");
  EXPECT_TRUE(grown);
  driver::set_window_call_hook(nullptr);
}

TEST_F(EditControlGrabber, AtMost500ChildrenOfAWindowAreSearched) {
  for (int i = 0; i < 499; ++i) child(browser, "Static");
  HWND last = child(browser, "Edit", "http://500th.example/");
  EXPECT_EQ(grab("iexplore"), "http://500th.example/");
  driver::set_window_title(last, "");
  child(browser, "Edit", "http://501st.example/");
  EXPECT_EQ(grab("iexplore"), "");
}

TEST_F(EditControlGrabber, AFailedClassNameIsNoClassName) {
  // The second child's class cannot be read: it must not pass for the
  // first child's "Edit", so its text is not the address.
  child(browser, "Edit", "");
  child(browser, "Static", "http://wrong.example/");
  child(browser, "Edit", "http://right.example/");
  driver::fail("GetClassNameW", ERROR_ACCESS_DENIED, 1, 1);
  EXPECT_EQ(grab("iexplore"), "http://right.example/");
  EXPECT_TRUE(logged("[url_ie]GetClassName error: 5"));
  EXPECT_TRUE(logged("  Class Name: "));
}

TEST_F(EditControlGrabber, TheFirstAddressEndsTheSearch) {
  HWND first = child(browser, "Pane");
  child(first, "Edit", "http://first.example/");
  child(browser, "Edit", "http://second.example/");
  EXPECT_EQ(grab("iexplore"), "http://first.example/");
}

TEST_F(EditControlGrabber, ABlockedAddressIsReplacedInTheControlAndOpened) {
  const std::string page = "http://blocked.example/a";
  HWND control = child(child(browser, "WorkerW"), "Edit", page);
  driver::make_address_control(control);
  block({"blocked.example"});

  EXPECT_EQ(grab("iexplore"), page);

  const std::string redirect = blocked_url_page(page);
  const std::wstring wide_redirect(redirect.begin(), redirect.end());
  EXPECT_EQ(driver::window_text(control), wide_redirect);
  EXPECT_EQ(driver::opened_addresses(control), std::vector<std::wstring>{wide_redirect});
  std::vector<UINT> to_control;
  for (const auto& m : driver::sent_messages()) {
    if (m.window != control) continue;
    to_control.push_back(m.message);
    if (m.message == WM_SETTEXT) {
      EXPECT_EQ(m.text, wide_redirect);
    }
    if (m.message == WM_KEYDOWN) {
      EXPECT_EQ(m.wparam, WPARAM{13});
      EXPECT_EQ(m.lparam, LPARAM{13});
    }
  }
  EXPECT_EQ(to_control, (std::vector<UINT>{WM_GETTEXTLENGTH, WM_GETTEXT, WM_SETTEXT, WM_KEYDOWN}));
}

TEST_F(EditControlGrabber, AnAddressThatIsNotBlockedIsOnlyRead) {
  HWND control = child(browser, "Edit", "http://fine.example/");
  driver::make_address_control(control);
  block({"blocked.example"});
  EXPECT_EQ(grab("iexplore"), "http://fine.example/");
  EXPECT_EQ(driver::window_text(control), L"http://fine.example/");
  EXPECT_TRUE(driver::opened_addresses(control).empty());
}

TEST_F(EditControlGrabber, NoWindowInFrontGivesNoAddress) {
  child(browser, "Edit", "http://a.example/");
  driver::set_foreground_window(nullptr);
  EXPECT_EQ(grab("iexplore"), "");
  EXPECT_TRUE(logged("[url_ie]browser_handle: 0"));
}

}  // namespace
