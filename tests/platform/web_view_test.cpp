// The embedded web view over the fake engine: creation in order on the
// owning thread, completions and events only when that thread pumps (and,
// held, in the order the test releases them), registered scripts at
// document creation, cancelled navigations, new-window requests, web
// messages with their source, the runtime's failures and older
// controllers, and calls from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/windows/com_ptr.h"
#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/webview2.h"
#include "platform/webview2_callback.h"
#include "platform/windows.h"
#include "support/eventually.h"
#include "support/sandbox.h"

namespace {

namespace driver = platform::driver;
using platform::callback;
using qv_test::eventually;

std::wstring take(LPWSTR text) {
  std::wstring out = text ? text : L"(null)";
  CoTaskMemFree(text);
  return out;
}

class WebView : public qv_test::sandboxed_test {
 protected:
  WebView() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    parent = qv_test::make_recording_window(L"Assistant");
  }

  // The environment, once this thread has pumped its completion.
  com_ptr<ICoreWebView2Environment> environment() {
    com_ptr<ICoreWebView2Environment> made;
    HRESULT result = E_PENDING;
    auto handler = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT hr, ICoreWebView2Environment* env) {
          result = hr;
          if (env) env->QueryInterface(IID_ICoreWebView2Environment, made.put_void());
          return S_OK;
        });
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"\\data", nullptr, handler.get()), S_OK);
    driver::pump_messages();
    EXPECT_EQ(result, S_OK);
    return made;
  }

  // The controller and its web view, ready.
  void open() {
    auto env = environment();
    ASSERT_TRUE(env);
    auto handler = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&](HRESULT hr, ICoreWebView2Controller* made) {
          EXPECT_EQ(hr, S_OK);
          if (made) made->QueryInterface(IID_ICoreWebView2Controller, controller.put_void());
          return S_OK;
        });
    ASSERT_EQ(env->CreateCoreWebView2Controller(parent, handler.get()), S_OK);
    driver::pump_messages();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
  }

  std::vector<std::wstring> scripts_run_in_current_top() {
    for (const auto& d : driver::web_view_documents())
      if (d.top && d.current) return d.scripts_at_creation;
    return {};
  }

  static constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
  HWND parent = nullptr;
  com_ptr<ICoreWebView2Controller> controller;
  com_ptr<ICoreWebView2> web_view;
};

TEST_F(WebView, CreationCompletesInOrderOnlyWhenTheOwningThreadPumps) {
  std::vector<std::string> order;
  com_ptr<ICoreWebView2Environment> env;
  auto on_environment = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT hr, ICoreWebView2Environment* made) {
        order.push_back("environment " + std::to_string(hr));
        made->QueryInterface(IID_ICoreWebView2Environment, env.put_void());
        return S_OK;
      });
  ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"\\Users\\data", nullptr, on_environment.get()), S_OK);
  EXPECT_TRUE(order.empty());  // nothing before the thread looks at its messages

  // Another thread pumping its own queue does not run this thread's completion.
  std::thread([] { driver::pump_messages(); }).join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(driver::undispatched_web_view_deliveries(), 1u);
  driver::pump_messages();
  ASSERT_EQ(order, std::vector<std::string>{"environment 0"});

  auto on_controller = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](HRESULT hr, ICoreWebView2Controller* made) {
        order.push_back("controller " + std::to_string(hr));
        made->QueryInterface(IID_ICoreWebView2Controller, controller.put_void());
        return S_OK;
      });
  ASSERT_EQ(env->CreateCoreWebView2Controller(parent, on_controller.get()), S_OK);
  EXPECT_EQ(order.size(), 1u);
  driver::pump_messages();
  ASSERT_EQ(order, (std::vector<std::string>{"environment 0", "controller 0"}));

  ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
  LPWSTR source = nullptr;
  ASSERT_EQ(web_view->get_Source(&source), S_OK);
  EXPECT_EQ(take(source), L"about:blank");
  const auto made = driver::web_view_environments();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].thread, GetCurrentThreadId());
  EXPECT_FALSE(made[0].browser_folder.has_value());
  EXPECT_EQ(made[0].user_data_folder, L"\\Users\\data");
  const auto record = driver::web_view();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->parent, parent);
  EXPECT_TRUE(record->visible);
  EXPECT_DOUBLE_EQ(record->rasterization_scale, 1.0);
}

TEST_F(WebView, HeldCompletionsRunInTheOrderTheTestReleasesThem) {
  open();
  driver::answer_web_view_script(L"first()", L"1");
  driver::answer_web_view_script(L"second()", L"2");
  std::vector<std::wstring> results;
  auto on_result = [&](HRESULT, LPCWSTR json) {
    results.emplace_back(json);
    return S_OK;
  };
  driver::hold_web_view_deliveries();
  auto first = callback<ICoreWebView2ExecuteScriptCompletedHandler>(on_result);
  auto second = callback<ICoreWebView2ExecuteScriptCompletedHandler>(on_result);
  ASSERT_EQ(web_view->ExecuteScript(L"first()", first.get()), S_OK);
  ASSERT_EQ(web_view->ExecuteScript(L"second()", second.get()), S_OK);
  EXPECT_EQ(driver::held_web_view_deliveries(),
            (std::vector<std::string>{"ExecuteScript first()", "ExecuteScript second()"}));

  driver::pump_messages();
  EXPECT_TRUE(results.empty());  // held: nothing reaches the queue
  ASSERT_TRUE(driver::release_web_view_delivery(1));
  EXPECT_TRUE(results.empty());  // released: it waits for the thread
  driver::pump_messages();
  EXPECT_EQ(results, std::vector<std::wstring>{L"2"});
  EXPECT_EQ(driver::release_web_view_deliveries(), 1u);
  driver::pump_messages();
  EXPECT_EQ(results, (std::vector<std::wstring>{L"2", L"1"}));
  EXPECT_FALSE(driver::release_web_view_delivery());
}

TEST_F(WebView, RegisteredScriptsRunAtEachDocumentsCreationInOrder) {
  open();
  std::vector<std::wstring> ids;
  auto on_registered = [&](HRESULT hr, LPCWSTR id) {
    EXPECT_EQ(hr, S_OK);
    ids.emplace_back(id);
    return S_OK;
  };
  auto add = [&](const wchar_t* script) {
    auto handler = callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(on_registered);
    EXPECT_EQ(web_view->AddScriptToExecuteOnDocumentCreated(script, handler.get()), S_OK);
  };
  add(L"a();");
  add(L"b();");
  driver::pump_messages();
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_EQ(web_view->Navigate(L"file:///qvx/qvx.html"), S_OK);
  driver::pump_messages();
  EXPECT_EQ(scripts_run_in_current_top(), (std::vector<std::wstring>{L"a();", L"b();"}));

  // A removed script runs no more; a registration counts from its completion.
  ASSERT_EQ(web_view->RemoveScriptToExecuteOnDocumentCreated(ids[0].c_str()), S_OK);
  driver::hold_web_view_deliveries();
  add(L"c();");
  ASSERT_EQ(web_view->Navigate(L"file:///qvx/qvx.html"), S_OK);
  ASSERT_EQ(driver::held_web_view_deliveries().size(), 2u);
  ASSERT_TRUE(driver::release_web_view_delivery(1));  // the navigation before the registration
  driver::pump_messages();
  EXPECT_EQ(scripts_run_in_current_top(), std::vector<std::wstring>{L"b();"});
  driver::hold_web_view_deliveries(false);
  driver::pump_messages();
  ASSERT_EQ(web_view->Reload(), S_OK);
  driver::pump_messages();
  EXPECT_EQ(scripts_run_in_current_top(), (std::vector<std::wstring>{L"b();", L"c();"}));

  // Frames run them too; the runtime's error page runs none.
  ASSERT_TRUE(driver::page_loads_frame(L"https://frame.example/"));
  driver::fail_web_view_navigation(L"https://down.example/", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  ASSERT_EQ(web_view->Navigate(L"https://down.example/"), S_OK);
  driver::pump_messages();
  const auto documents = driver::web_view_documents();
  ASSERT_GE(documents.size(), 2u);
  const auto& frame = documents[documents.size() - 2];
  EXPECT_FALSE(frame.top);
  EXPECT_EQ(frame.scripts_at_creation, (std::vector<std::wstring>{L"b();", L"c();"}));
  EXPECT_TRUE(documents.back().error_page);
  EXPECT_TRUE(documents.back().scripts_at_creation.empty());
  const auto record = driver::web_view();
  EXPECT_EQ(record->navigations.back().failure, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  EXPECT_TRUE(record->scripts[0].removed);
}

TEST_F(WebView, ANavigationStartingHandlerCancelsAndTheCancelCompletes) {
  open();
  struct seen {
    std::wstring uri;
    bool user_initiated;
  };
  std::vector<seen> starting;
  std::vector<std::pair<bool, COREWEBVIEW2_WEB_ERROR_STATUS>> completed;
  auto on_starting = callback<ICoreWebView2NavigationStartingEventHandler>(
      [&](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
        EXPECT_EQ(sender, web_view.get());
        LPWSTR uri = nullptr;
        BOOL user = FALSE;
        args->get_Uri(&uri);
        args->get_IsUserInitiated(&user);
        starting.push_back({take(uri), user != FALSE});
        if (starting.back().uri.rfind(L"file:", 0) != 0) args->put_Cancel(TRUE);
        return S_OK;
      });
  auto on_completed = callback<ICoreWebView2NavigationCompletedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status{};
        args->get_IsSuccess(&success);
        args->get_WebErrorStatus(&status);
        completed.emplace_back(success != FALSE, status);
        return S_OK;
      });
  EventRegistrationToken starting_token{}, completed_token{};
  ASSERT_EQ(web_view->add_NavigationStarting(on_starting.get(), &starting_token), S_OK);
  ASSERT_EQ(web_view->add_NavigationCompleted(on_completed.get(), &completed_token), S_OK);

  ASSERT_EQ(web_view->Navigate(L"file:///qvx/qvx.html"), S_OK);
  driver::pump_messages();
  ASSERT_TRUE(driver::page_navigates(L"https://elsewhere.example/", true));
  driver::pump_messages();

  ASSERT_EQ(starting.size(), 2u);
  EXPECT_TRUE(starting[0].user_initiated);  // the program's own navigation
  EXPECT_EQ(starting[1].uri, L"https://elsewhere.example/");
  EXPECT_TRUE(starting[1].user_initiated);
  EXPECT_EQ(completed, (std::vector<std::pair<bool, COREWEBVIEW2_WEB_ERROR_STATUS>>{
                           {true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
                           {false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED}}));
  LPWSTR source = nullptr;
  web_view->get_Source(&source);
  EXPECT_EQ(take(source), L"file:///qvx/qvx.html");  // the page stays
  EXPECT_TRUE(driver::web_view()->navigations.back().cancelled);

  // Removed handlers hear nothing; a frame's navigation is not the top document's.
  ASSERT_EQ(web_view->remove_NavigationStarting(starting_token), S_OK);
  ASSERT_TRUE(driver::page_loads_frame(L"https://ads.example/"));
  ASSERT_TRUE(driver::page_navigates(L"https://elsewhere.example/"));
  driver::pump_messages();
  EXPECT_EQ(starting.size(), 2u);
  EXPECT_EQ(completed.size(), 3u);
  EXPECT_EQ(driver::web_view()->source, L"https://elsewhere.example/");
}

TEST_F(WebView, ANewWindowRequestIsHandledOrOpens) {
  open();
  std::vector<std::pair<std::wstring, bool>> requests;
  bool handle = true;
  auto on_window = callback<ICoreWebView2NewWindowRequestedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        LPWSTR uri = nullptr;
        BOOL user = FALSE;
        args->get_Uri(&uri);
        args->get_IsUserInitiated(&user);
        requests.emplace_back(take(uri), user != FALSE);
        if (handle) args->put_Handled(TRUE);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_NewWindowRequested(on_window.get(), &token), S_OK);
  ASSERT_TRUE(driver::page_opens_window(L"https://help.example/", true));
  driver::pump_messages();
  handle = false;
  ASSERT_TRUE(driver::page_opens_window(L"https://popup.example/", false));
  driver::pump_messages();

  EXPECT_EQ(requests, (std::vector<std::pair<std::wstring, bool>>{{L"https://help.example/", true},
                                                                  {L"https://popup.example/", false}}));
  const auto record = driver::web_view();
  ASSERT_EQ(record->window_requests.size(), 2u);
  EXPECT_TRUE(record->window_requests[0].handled);
  EXPECT_FALSE(record->window_requests[1].handled);
}

TEST_F(WebView, WebMessagesCarryTheirSourceAndOnlyTheTopDocumentsArrive) {
  open();
  ASSERT_EQ(web_view->Navigate(L"file:///qvx/qvx.html"), S_OK);
  driver::pump_messages();
  struct message {
    std::wstring source, json, text;
    HRESULT as_string;
  };
  std::vector<message> received;
  auto on_message = callback<ICoreWebView2WebMessageReceivedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr, json = nullptr, text = nullptr;
        args->get_Source(&source);
        args->get_WebMessageAsJson(&json);
        const HRESULT as_string = args->TryGetWebMessageAsString(&text);
        received.push_back({take(source), take(json), take(text), as_string});
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_WebMessageReceived(on_message.get(), &token), S_OK);
  ASSERT_TRUE(driver::page_posts_web_message(LR"({"event":"assistant_ready"})"));
  ASSERT_TRUE(driver::page_posts_web_message(LR"("plain text")"));
  ASSERT_TRUE(driver::page_loads_frame(L"https://frame.example/"));
  driver::pump_messages();
  const auto frame = driver::web_view_documents().back();
  ASSERT_FALSE(frame.top);
  ASSERT_TRUE(driver::page_posts_web_message(LR"({"event":"from_frame"})", frame.id));
  driver::pump_messages();

  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].source, L"file:///qvx/qvx.html");
  EXPECT_EQ(received[0].json, LR"({"event":"assistant_ready"})");
  EXPECT_EQ(received[0].as_string, E_INVALIDARG);
  EXPECT_EQ(received[1].text, L"plain text");
  EXPECT_EQ(received[1].as_string, S_OK);
  const auto record = driver::web_view();
  ASSERT_EQ(record->messages_received.size(), 3u);
  EXPECT_EQ(record->messages_received[2].source, L"https://frame.example/");
  EXPECT_FALSE(record->messages_received[2].delivered);
}

TEST_F(WebView, ScriptsAnswerAsScriptedInTheTopDocument) {
  open();
  driver::answer_web_view_script(L"QVX.client.ping()", LR"("pong")");
  driver::fail_web_view_script(L"broken()", E_FAIL);
  std::vector<std::pair<HRESULT, std::wstring>> answers;
  auto on_result = [&](HRESULT hr, LPCWSTR json) {
    answers.emplace_back(hr, json ? json : L"(null)");
    return S_OK;
  };
  for (const wchar_t* script : {L"QVX.client.ping()", L"broken()", L"anything()"}) {
    auto handler = callback<ICoreWebView2ExecuteScriptCompletedHandler>(on_result);
    ASSERT_EQ(web_view->ExecuteScript(script, handler.get()), S_OK);
  }
  ASSERT_EQ(web_view->ExecuteScript(L"location.reload();", nullptr), S_OK);
  driver::pump_messages();
  EXPECT_EQ(answers, (std::vector<std::pair<HRESULT, std::wstring>>{
                         {S_OK, LR"("pong")"}, {E_FAIL, L"(null)"}, {S_OK, L"null"}}));
  EXPECT_EQ(driver::web_view_documents().front().scripts_executed.size(), 4u);
}

TEST_F(WebView, TheRuntimeAndEachCreationStepFailAsTheDriverSays) {
  LPWSTR version = nullptr;
  ASSERT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), S_OK);
  EXPECT_EQ(take(version), L"131.0.2903.112");
  auto ignored = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [](HRESULT, ICoreWebView2Environment*) { return S_OK; });

  driver::remove_web_view_runtime();
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(version, nullptr);
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, ignored.get()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  driver::install_web_view_runtime();

  driver::fail("CreateCoreWebView2EnvironmentWithOptions", E_ACCESSDENIED, 1);
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, ignored.get()), E_ACCESSDENIED);

  // The completion's failure, with no environment.
  HRESULT result = S_OK;
  bool got_environment = true;
  auto recording = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT hr, ICoreWebView2Environment* env) {
        result = hr;
        got_environment = env != nullptr;
        return S_OK;
      });
  driver::fail_web_view_step(driver::web_view_step::environment, E_FAIL, 1);
  ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, recording.get()), S_OK);
  driver::pump_messages();
  EXPECT_EQ(result, E_FAIL);
  EXPECT_FALSE(got_environment);

  // The controller step, then an older runtime's controller without the newer interfaces.
  auto env = environment();
  ASSERT_TRUE(env);
  bool got_controller = true;
  auto on_failed = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](HRESULT hr, ICoreWebView2Controller* made) {
        result = hr;
        got_controller = made != nullptr;
        return S_OK;
      });
  driver::fail_web_view_step(driver::web_view_step::controller, HRESULT_FROM_WIN32(ERROR_INVALID_STATE), 1);
  ASSERT_EQ(env->CreateCoreWebView2Controller(parent, on_failed.get()), S_OK);
  driver::pump_messages();
  EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_FALSE(got_controller);

  for (int offered : {1, 2, 3}) {
    SCOPED_TRACE(offered);
    driver::offer_web_view_controller(offered);
    com_ptr<ICoreWebView2Controller> made;
    auto on_made =
        callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>([&](HRESULT, ICoreWebView2Controller* c) {
          c->QueryInterface(IID_ICoreWebView2Controller, made.put_void());
          return S_OK;
        });
    ASSERT_EQ(env->CreateCoreWebView2Controller(parent, on_made.get()), S_OK);
    driver::pump_messages();
    ASSERT_TRUE(made);
    com_ptr<ICoreWebView2Controller2> second;
    com_ptr<ICoreWebView2Controller3> third;
    EXPECT_EQ(made->QueryInterface(IID_ICoreWebView2Controller2, second.put_void()),
              offered >= 2 ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(made->QueryInterface(IID_ICoreWebView2Controller3, third.put_void()),
              offered >= 3 ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(second.get() != nullptr, offered >= 2);
  }
}

TEST_F(WebView, TheEnvironmentNeedsASingleThreadedApartment) {
  auto ignored = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [](HRESULT, ICoreWebView2Environment*) { return S_OK; });
  HRESULT outside = S_OK, multithreaded = S_OK;
  std::thread([&] {
    outside = CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, ignored.get());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    multithreaded = CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, ignored.get());
    CoUninitialize();
  }).join();
  EXPECT_EQ(outside, CO_E_NOTINITIALIZED);
  EXPECT_EQ(multithreaded, RPC_E_CHANGED_MODE);
}

TEST_F(WebView, CallsFromAnotherThreadAreRefused) {
  open();
  auto env = environment();
  std::vector<HRESULT> results;
  std::thread([&] {
    results.push_back(web_view->Navigate(L"file:///qvx/qvx.html"));
    results.push_back(controller->put_Bounds(RECT{0, 0, 10, 10}));
    auto ignored = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [](HRESULT, ICoreWebView2Controller*) { return S_OK; });
    results.push_back(env->CreateCoreWebView2Controller(parent, ignored.get()));
  }).join();
  EXPECT_EQ(results, std::vector<HRESULT>(3, RPC_E_WRONG_THREAD));
  EXPECT_TRUE(driver::web_view()->navigations.empty());
  EXPECT_TRUE(driver::web_view()->bounds_set.empty());
}

TEST_F(WebView, TheControllerKeepsWhatTheProgramSetAndClosingReleasesEverything) {
  const long objects_before = driver::live_com_objects();
  std::atomic<int> handlers_alive{0};
  struct counted {
    std::atomic<int>* alive;
    explicit counted(std::atomic<int>* a) : alive(a) { ++*alive; }
    counted(const counted& other) : alive(other.alive) { ++*alive; }
    counted& operator=(const counted&) = delete;
    ~counted() { --*alive; }
  };
  {
    open();
    {
      auto on_completed = callback<ICoreWebView2NavigationCompletedEventHandler>(
          [keep = counted(&handlers_alive)](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
            return S_OK;
          });
      EventRegistrationToken token{};
      ASSERT_EQ(web_view->add_NavigationCompleted(on_completed.get(), &token), S_OK);
    }

    com_ptr<ICoreWebView2Controller3> third;
    ASSERT_EQ(controller->QueryInterface(IID_ICoreWebView2Controller3, third.put_void()), S_OK);
    EXPECT_EQ(third->put_Bounds(RECT{0, 0, 450, 300}), S_OK);
    EXPECT_EQ(third->put_IsVisible(FALSE), S_OK);
    EXPECT_EQ(third->put_IsVisible(TRUE), S_OK);
    EXPECT_EQ(third->put_DefaultBackgroundColor({128, 10, 10, 10}), E_INVALIDARG);  // half transparent
    EXPECT_EQ(third->put_DefaultBackgroundColor({255, 10, 10, 10}), S_OK);
    EXPECT_EQ(third->put_ShouldDetectMonitorScaleChanges(FALSE), S_OK);
    EXPECT_EQ(third->put_RasterizationScale(1.5), S_OK);
    EXPECT_EQ(third->NotifyParentWindowPositionChanged(), S_OK);
    EXPECT_EQ(third->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
    com_ptr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
    EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);

    const auto record = driver::web_view();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bounds.right, 450);
    EXPECT_EQ(record->bounds_set.size(), 1u);
    EXPECT_EQ(record->visibility_set, (std::vector<bool>{false, true}));
    EXPECT_TRUE(record->background_set);
    EXPECT_EQ(record->background.A, 255);
    EXPECT_EQ(record->background.R, 10);
    EXPECT_DOUBLE_EQ(record->rasterization_scale, 1.5);
    EXPECT_FALSE(record->detects_monitor_scale_changes);
    EXPECT_EQ(record->parent_moves, 1);
    EXPECT_EQ(record->focus_moves, 1);
    EXPECT_FALSE(record->settings.dev_tools);
    EXPECT_EQ(handlers_alive.load(), 1);

    ASSERT_EQ(controller->Close(), S_OK);
    EXPECT_TRUE(driver::web_view()->closed);
    EXPECT_EQ(web_view->Navigate(L"file:///x"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(third->put_Bounds(RECT{}), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_FALSE(driver::page_posts_web_message(L"1"));
    EXPECT_EQ(handlers_alive.load(), 0);  // the closed view let its handlers go
    controller.reset();
    web_view.reset();
  }
  EXPECT_EQ(driver::live_com_objects(), objects_before);
}

TEST_F(WebView, TheBootstrapperInstallsTheRuntime) {
  driver::remove_web_view_runtime();
  EXPECT_FALSE(driver::bootstrapper_installs_runtime());  // none runs
  const std::string setup = box.root() + "/Program Files/Quorvel/MicrosoftEdgeWebview2Setup.exe";
  qv_test::write_file(setup, "MZ");
  std::wstring line = L"\"";
  for (char c : setup) line += static_cast<wchar_t>(c == '/' ? '\\' : c);
  line += L"\" /silent /install";

  auto run = [&line](DWORD& code, HRESULT& probe) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring writable = line;
    ASSERT_TRUE(CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    LPWSTR version = nullptr;
    probe = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
    CoTaskMemFree(version);
  };
  struct {
    DWORD exit_code;
    bool installs;
    HRESULT probe;
  } cases[] = {{0x80070643, false, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}, {1, true, S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit_code);
    DWORD code = 0;
    HRESULT probe = E_FAIL;
    const std::size_t started = driver::created_processes().size();
    std::thread waiter([&] { run(code, probe); });
    ASSERT_TRUE(eventually([&] { return driver::created_processes().size() > started; }));
    ASSERT_TRUE(driver::bootstrapper_installs_runtime(c.exit_code, c.installs));
    waiter.join();
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(probe, c.probe);
  }
  EXPECT_EQ(driver::created_processes().back().creation_flags, CREATE_NO_WINDOW);
}

}  // namespace
