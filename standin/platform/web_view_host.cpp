// The stand-in's controller, web view, settings and event arguments: the
// host's side of each view (its thread, handlers, settings, registered
// scripts, navigations), with every completion and event delivered through
// the view's thread (detail/web_view_delivery.h) and the page's side asked of
// the engine (detail/web_view_engine.h).
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/detail/com_object.h"
#include "platform/detail/com_ref.h"
#include "platform/detail/desktop.h"
#include "platform/detail/monitors.h"
#include "platform/detail/state.h"
#include "platform/detail/threads.h"
#include "platform/detail/web_view_delivery.h"
#include "platform/detail/web_view_engine.h"
#include "platform/detail/web_view_host.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

using platform::detail::com_object;
using platform::detail::current_web_view_engine;
using platform::detail::web_view_delivery;
using platform::driver::web_view_navigation;
using navigation_kind = platform::driver::web_view_navigation::kind;

// Answered by usable() for calls on a view that has been closed. ERROR_INVALID_STATE is 5023
// (0x139F), so the value is 0x8007139F, a failure code that FAILED() recognises.
const HRESULT closed_result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// A counted COM reference. Built from a plain pointer it stands beside the reference the giver
// keeps; adopt() is used instead where make_com_object has just produced a reference that nobody
// else holds.
template <typename T>
using ref = platform::detail::com_ref<T>;

// The handlers of one event in the order they were added, each with the token that removes it. The
// list is read and changed under the registry's lock.
template <typename Handler>
struct handler_list {
  std::vector<std::pair<std::int64_t, ref<Handler>>> entries;

  // Handlers are invoked from this copy after the lock is let go. A handler may therefore add or
  // remove handlers, or close the view, without disturbing the loop that is calling it; such a
  // change shows from the next event on.
  std::vector<ref<Handler>> copy() const {
    std::vector<ref<Handler>> out;
    for (const auto& entry : entries) out.push_back(entry.second);
    return out;
  }
};

// The state behind one view, shared by its controller, web view, settings objects and pending
// deliveries through shared_ptr, so a delivery that runs late still finds it. The registry's lock
// guards it, apart from the thread and controller version, which are set before the view is
// registered and not changed afterwards.
struct view_state {
  std::uint64_t id = 0;
  platform::driver::web_view_record record{};
  // Counts the scripts added to this view and forms the last group of each script's id, so two
  // scripts with the same text still get different ids.
  std::int64_t next_script = 0;
  handler_list<ICoreWebView2NavigationStartingEventHandler> starting;
  handler_list<ICoreWebView2NavigationStartingEventHandler> frame_starting;
  handler_list<ICoreWebView2NavigationCompletedEventHandler> completed;
  handler_list<ICoreWebView2NavigationCompletedEventHandler> frame_completed;
  handler_list<ICoreWebView2WebMessageReceivedEventHandler> messages;
  handler_list<ICoreWebView2NewWindowRequestedEventHandler> windows;
  std::map<std::uint64_t, std::wstring> strings;  // the text of each NavigateToString, by navigation
  // The web view object holds this state through its shared_ptr and this pointer holds the object,
  // which makes a cycle. close_view breaks it by taking the pointer and releasing it, so a view
  // that is not closed is not freed.
  ICoreWebView2* web_view = nullptr;              // the view's own reference, until it closes
};

// All views in the order they were made, with the counters for tokens, views and navigations.
// Closing a view leaves it in the list, so an index keeps naming the same view until
// reset_web_view_host empties the list. The counters are raised before use, so the first value
// handed out is 1 and 0 is not issued.
struct host_registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<view_state>> views;
  std::int64_t next_token = 0;
  std::uint64_t next_view = 0;
  std::uint64_t next_navigation = 0;
};

// A function's static is built on first use, and the language makes that first use safe from
// several threads at once.
host_registry& registry() {
  static host_registry r;
  return r;
}

// The page's size and scale, as the engine lays it out. Under the lock.
void push_metrics(const view_state& v) {
  // The two factors multiply: a rasterization scale of 1.5 with a zoom of 2.0 gives the engine
  // 3.0. Whatever changes the bounds, the zoom or the scale has to call this, or the engine goes
  // on laying out with the old values.
  current_web_view_engine().set_view_metrics(v.id, v.record.bounds, v.record.rasterization_scale * v.record.zoom);
}

// Deliveries worked out under the registry's lock go out after it, so that
// nothing the program owns is released while the lock is held.
struct outbox {
  std::vector<web_view_delivery> items;
  outbox() = default;
  // A copy would send the same deliveries a second time when it is destroyed.
  outbox(const outbox&) = delete;
  outbox& operator=(const outbox&) = delete;
  ~outbox() {
    for (auto& item : items) platform::detail::deliver_web_view(std::move(item));
  }
};

std::string narrow(std::wstring_view text) { return platform::detail::units_to_utf8(text); }

// The thread and open state every method checks, after its injected failure.
HRESULT usable(const view_state& v) {
  if (platform::detail::current_thread_id() != v.record.thread) return RPC_E_WRONG_THREAD;
  if (v.record.closed) return closed_result;
  return S_OK;
}

template <typename Handler>
HRESULT add_handler(handler_list<Handler>& list, Handler* handler, EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = ++registry().next_token;
  list.entries.emplace_back(token->value, ref<Handler>(handler));
  return S_OK;
}

template <typename Handler>
void remove_handler(handler_list<Handler>& list, EventRegistrationToken token, std::vector<ref<Handler>>& released) {
  auto& entries = list.entries;
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->first == token.value) {
      released.push_back(std::move(it->second));
      entries.erase(it);
      return;
    }
}

// Gives a pointer into the vector of navigations, or null when the id is unknown. It holds only
// while the registry's lock is kept: start_navigation appends to the same vector and can move its
// elements, so look the navigation up again after the lock has been let go.
web_view_navigation* find_navigation(view_state& v, std::uint64_t id) {
  for (auto& n : v.record.navigations)
    if (n.id == id) return &n;
  return nullptr;
}

// ---- Event arguments

class starting_args final : public com_object<starting_args, ICoreWebView2NavigationStartingEventArgs> {
 public:
  starting_args(std::wstring uri, bool user_initiated, std::uint64_t id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), id_(id) {}
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown ? static_cast<ICoreWebView2NavigationStartingEventArgs*>(this) : nullptr;
  }
  bool cancelled() const { return cancel_; }

  // The caller receives a copy of its own, allocated by co_task_copy, and frees it with
  // CoTaskMemFree.
  HRESULT get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = platform::detail::co_task_copy(uri_);
    return S_OK;
  }
  HRESULT get_IsUserInitiated(BOOL* value) override { return answer(value, user_initiated_); }
  HRESULT get_IsRedirected(BOOL* value) override { return answer(value, false); }
  // The out pointer is cleared before the failure is returned, so a caller that ignores the result
  // reads null and not an uninitialised pointer.
  HRESULT get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    if (headers) *headers = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_Cancel(BOOL* value) override { return answer(value, cancel_); }
  HRESULT put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT get_NavigationId(std::uint64_t* id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  // Turns a bool into exactly TRUE or FALSE, with the null check shared by the getters that use
  // it.
  static HRESULT answer(BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
  }
  std::wstring uri_;
  bool user_initiated_;
  std::uint64_t id_;
  bool cancel_ = false;
};

// An empty failure stands for success. get_IsSuccess then gives TRUE and get_WebErrorStatus gives
// the UNKNOWN status; with a failure set, the first gives FALSE and the second gives that status,
// such as OPERATION_CANCELED after a cancelled start.
class completed_args final : public com_object<completed_args, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  completed_args(std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure, std::uint64_t id) : failure_(failure), id_(id) {}
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown ? static_cast<ICoreWebView2NavigationCompletedEventArgs*>(this) : nullptr;
  }
  HRESULT get_IsSuccess(BOOL* success) override {
    if (!success) return E_POINTER;
    *success = failure_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    if (!status) return E_POINTER;
    *status = failure_.value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    return S_OK;
  }
  HRESULT get_NavigationId(std::uint64_t* id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure_;
  std::uint64_t id_;
};

class message_args final : public com_object<message_args, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  message_args(std::wstring source, std::wstring json) : source_(std::move(source)), json_(std::move(json)) {}
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown ? static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(this) : nullptr;
  }
  HRESULT get_Source(LPWSTR* source) override {
    if (!source) return E_POINTER;
    *source = platform::detail::co_task_copy(source_);
    return S_OK;
  }
  HRESULT get_WebMessageAsJson(LPWSTR* json) override {
    if (!json) return E_POINTER;
    *json = platform::detail::co_task_copy(json_);
    return S_OK;
  }
  // Succeeds only when the message is a JSON string. The text "hi" with its quotes yields hi
  // without them, while {"a":1} or 5 gives E_INVALIDARG and leaves the out pointer null.
  HRESULT TryGetWebMessageAsString(LPWSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    // The last argument turns parse exceptions off: malformed text yields a discarded value, which
    // is not a string, so it ends in E_INVALIDARG and no exception crosses the COM call.
    const auto value = nlohmann::json::parse(narrow(json_), nullptr, false);
    if (!value.is_string()) return E_INVALIDARG;
    *text = platform::detail::co_task_copy(platform::detail::utf8_to_units(value.get<std::string>()));
    return S_OK;
  }

 private:
  std::wstring source_;
  std::wstring json_;
};

// One object is passed to every handler of a single request, so the last put_Handled decides what
// page_opens_window writes into the record. Supplying a window is not implemented, which is why
// get_NewWindow gives null with S_OK.
class window_args final : public com_object<window_args, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  window_args(std::wstring uri, bool user_initiated) : uri_(std::move(uri)), user_initiated_(user_initiated) {}
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown ? static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(this) : nullptr;
  }
  bool handled() const { return handled_; }

  HRESULT get_Uri(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = platform::detail::co_task_copy(uri_);
    return S_OK;
  }
  HRESULT put_NewWindow(ICoreWebView2* /*new_window*/) override { return E_NOTIMPL; }
  HRESULT get_NewWindow(ICoreWebView2** new_window) override {
    if (!new_window) return E_POINTER;
    *new_window = nullptr;
    return S_OK;
  }
  HRESULT put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT get_Handled(BOOL* handled) override {
    if (!handled) return E_POINTER;
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT get_IsUserInitiated(BOOL* user_initiated) override {
    if (!user_initiated) return E_POINTER;
    *user_initiated = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (deferral) *deferral = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
    if (features) *features = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::wstring uri_;
  bool user_initiated_;
  bool handled_ = false;
};

// ---- Navigations: NavigationStarting (whose handlers may cancel), the
// engine's load, NavigationCompleted; each a delivery of its own, so that a
// test can hold and order them.

std::optional<HRESULT> injected(std::string_view call) { return platform::detail::injected_web_view_failure(call); }

// Runs f on the view under the lock once the call's injected failure, its
// thread and the view's open state have been checked.
template <typename F>
HRESULT with_view(std::string_view call, const std::shared_ptr<view_state>& v, F&& f) {
  if (auto failure = injected(call)) return *failure;
  std::lock_guard lock(registry().mutex);
  if (const HRESULT hr = usable(*v); FAILED(hr)) return hr;
  return f(*v);
}

// Called under the registry's lock, and only queues the event in out. The handlers are read when
// the delivery runs and not here, so one added in between is still called.
void schedule_completed(outbox& out, const std::shared_ptr<view_state>& v, std::uint64_t id, bool top,
                        std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure, const std::wstring& uri) {
  auto run = [v, id, top, failure] {
    std::vector<ref<ICoreWebView2NavigationCompletedEventHandler>> handlers;
    ref<ICoreWebView2> sender;
    {
      std::lock_guard lock(registry().mutex);
      web_view_navigation* n = find_navigation(*v, id);
      // A view closed before the delivery arrives gets no event, and its navigation stays marked
      // as not completed. Close has already emptied the handler lists by then.
      if (v->record.closed || !n) return;
      // Set whether or not there are handlers, and also for cancelled and failed navigations: it
      // says that the navigation has ended, not that it succeeded.
      n->completed = true;
      handlers = top ? v->completed.copy() : v->frame_completed.copy();
      // A reference of its own keeps the sender alive through the loop below, even when a handler
      // closes the view and so releases the view's reference.
      sender = ref<ICoreWebView2>(v->web_view);
    }
    auto args = ref<completed_args>::adopt(platform::detail::make_com_object<completed_args>(failure, id));
    for (const auto& handler : handlers) handler->Invoke(sender.get(), args.get());
  };
  out.items.push_back({std::string(top ? "NavigationCompleted " : "FrameNavigationCompleted ") + narrow(uri),
                       v->record.thread, std::move(run)});
}

// The delivery queued by start_navigation, run on the view's thread. It gathers handlers under the
// lock, invokes them without it, then takes the lock again to act on their decision: a cancelled
// navigation goes straight to its completion, any other is loaded by the engine first. Both paths
// leave the completion in out.
void run_starting(const std::shared_ptr<view_state>& v, std::uint64_t id, bool top) {
  // Declared first, so that it is destroyed last: the second lock guard goes before it, and the
  // completion is sent with the lock free. The references below are likewise released after that
  // guard.
  outbox out;
  std::vector<ref<ICoreWebView2NavigationStartingEventHandler>> handlers;
  ref<ICoreWebView2> sender;
  ref<starting_args> args;
  {
    std::lock_guard lock(registry().mutex);
    const web_view_navigation* n = find_navigation(*v, id);
    if (v->record.closed || !n) return;
    handlers = top ? v->starting.copy() : v->frame_starting.copy();
    sender = ref<ICoreWebView2>(v->web_view);
    args = ref<starting_args>::adopt(platform::detail::make_com_object<starting_args>(n->uri, n->user_initiated, id));
  }
  // The lock is not held here, so a handler can call Navigate, remove itself or close the view,
  // each of which takes the lock.
  for (const auto& handler : handlers) handler->Invoke(sender.get(), args.get());
  std::lock_guard lock(registry().mutex);
  // Looked up afresh, because a handler may have started another navigation and moved the vector's
  // elements, or closed the view. On a closed view nothing is loaded and no completion is queued.
  web_view_navigation* n = find_navigation(*v, id);
  if (v->record.closed || !n) return;
  if (args->cancelled()) {
    n->cancelled = true;
    // The engine is told only about a cancelled navigation of kind page. For the other kinds the
    // record and the completion event carry the cancellation. The view's source stays as it was,
    // since the load below is not reached.
    if (n->how == navigation_kind::page) current_web_view_engine().navigation_cancelled(v->id, n->uri);
    schedule_completed(out, v, id, top, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, n->uri);
    return;
  }
  // The navigation's address is given twice, and the second copy is the source, which the string
  // case replaces. The web message setting is read at this moment, so a change made by a
  // NavigationStarting handler already counts for this load.
  platform::detail::engine_load load{v->id, id, n->uri, n->uri, L"", top, v->record.settings.web_messages, {}};
  // Handlers have seen the data address that NavigateToString built, but the engine gets the text
  // itself, and the view then reports about:blank as its source.
  if (n->how == navigation_kind::string) {
    load.source = L"about:blank";
    load.html = v->strings[id];
  }
  // A script counts once its registration has been delivered and while it is not removed. One
  // whose completion is still waiting when this runs is left out of this load and joins the next.
  // They are passed on in the order they were added.
  for (const auto& script : v->record.scripts)
    if (script.registered && !script.removed) load.scripts.push_back({script.id, script.text});
  // The engine runs with the registry's lock held, so load must not call page_navigates or the
  // other functions here that take the lock on the same thread.
  const auto loaded = current_web_view_engine().load(load);
  n->failure = loaded.failure;
  // A frame's load leaves the view's source alone, as does a top load that the engine did not
  // show. A failed load can still change it if shown is set.
  if (top && loaded.shown) v->record.source = load.source;
  schedule_completed(out, v, id, top, loaded.failure, n->uri);
}

// Under the lock.
std::uint64_t start_navigation(outbox& out, const std::shared_ptr<view_state>& v, navigation_kind how, std::wstring uri,
                               bool user_initiated) {
  const std::uint64_t id = ++registry().next_navigation;
  const bool top = how != navigation_kind::frame;
  // The label is built before the record below moves the address away. The delivery may stand
  // ahead of the record because it is sent only after the lock has gone, when run_starting can
  // find the id.
  out.items.push_back({std::string(top ? "NavigationStarting " : "FrameNavigationStarting ") + narrow(uri),
                       v->record.thread, [v, id, top] { run_starting(v, id, top); }});
  v->record.navigations.push_back({id, how, std::move(uri), user_initiated, false, false, std::nullopt});
  return id;
}

// A scheme, a colon and something after it; no control characters.
bool absolute_address(std::wstring_view uri) {
  const std::size_t colon = uri.find(L':');
  if (colon == 0 || colon == std::wstring_view::npos || colon + 1 == uri.size()) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const wchar_t c = uri[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!letter && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'))) return false;
  }
  // Covers the whole text, so a tab or line break after the colon is refused too. A space is 0x20
  // and passes here, though within the scheme the loop above refuses it.
  for (const wchar_t c : uri)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Encodes the UTF-8 bytes of the text in base64. The result is the address shown to
// NavigationStarting handlers and kept in the navigation's record; the page itself is loaded from
// the stored text.
std::wstring data_address(std::wstring_view html) {
  const std::string bytes = narrow(html);
  // Base64 turns each started group of three bytes into four characters, and EVP_EncodeBlock
  // writes a closing zero after them. Five bytes need 4 * ((5 + 2) / 3) + 1 = 9 places; without
  // the extra one the zero would land past the buffer.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the closing zero, so this cuts it off: 9 places become 8
  // characters. Empty text gives length 0 and an address that ends at the comma.
  encoded.resize(static_cast<std::size_t>(length));
  return L"data:text/html;charset=utf-8;base64," + platform::detail::utf8_to_units(encoded);
}

// What a closing view held, released after the lock.
struct released_handlers {
  handler_list<ICoreWebView2NavigationStartingEventHandler> starting, frame_starting;
  handler_list<ICoreWebView2NavigationCompletedEventHandler> completed, frame_completed;
  handler_list<ICoreWebView2WebMessageReceivedEventHandler> messages;
  handler_list<ICoreWebView2NewWindowRequestedEventHandler> windows;
};

// Reached from Close, from the controller's destructor and from reset_web_view_host, in any order
// and more than once. It checks no thread, so callers that must be on the view's thread check that
// themselves.
void close_view(const std::shared_ptr<view_state>& v) {
  // Declared outside the locked block, so the handlers moved into it are released when the
  // function returns. Their destructors may then call into a view without meeting a lock this
  // thread already holds.
  released_handlers held;
  ICoreWebView2* web_view = nullptr;
  {
    std::lock_guard lock(registry().mutex);
    // The flag is tested and set under one lock, so of several closers only the first goes on and
    // the view's reference is released once.
    if (v->record.closed) return;
    v->record.closed = true;
    held.starting = std::move(v->starting);
    held.frame_starting = std::move(v->frame_starting);
    held.completed = std::move(v->completed);
    held.frame_completed = std::move(v->frame_completed);
    held.messages = std::move(v->messages);
    held.windows = std::move(v->windows);
    // Cleared under the lock so that no new sender is taken from it. Deliveries already queued see
    // closed and return before they would read it.
    web_view = std::exchange(v->web_view, nullptr);
    current_web_view_engine().close_view(v->id);
  }
  // Can destroy the web view object if the program holds no reference, which also drops that
  // object's share of the state; v keeps the state alive until this function ends.
  if (web_view) web_view->Release();
}

// ExecuteScript's answer as a delivery to the view's thread: one the engine
// gives during the call waits in `early` until the registry's lock is let
// go; one given later goes out at once from the engine's thread.
struct script_sending {
  std::mutex mutex;
  bool sent = false;
  std::optional<web_view_delivery> early;
};

// Builds the function the engine calls with a script's answer. Its first call moves the view and
// the handler into the delivery, so it serves a single answer.
std::function<void(platform::detail::engine_answer)> answer_delivery(
    std::shared_ptr<script_sending> state, std::string what, std::shared_ptr<view_state> view, DWORD thread,
    ref<ICoreWebView2ExecuteScriptCompletedHandler> handler) {
  return [state = std::move(state), what = std::move(what), view = std::move(view), thread,
          handler = std::move(handler)](platform::detail::engine_answer answer) mutable {
    // The handler goes with the delivery, released on the view's thread.
    auto run = [view = std::move(view), handler = std::move(handler), answer] {
      {
        std::lock_guard lock(registry().mutex);
        // A script's completion is dropped when the view was closed before the answer arrived; the
        // handler is then released without being invoked.
        if (view->record.closed) return;
      }
      // The handler may be null when the caller wants no answer. The JSON text is passed only with
      // a successful result and stays valid just for the call, as it belongs to the delivery.
      if (handler) handler->Invoke(answer.result, SUCCEEDED(answer.result) ? answer.json.c_str() : nullptr);
    };
    web_view_delivery delivery{what, thread, std::move(run)};
    {
      // The guard's block ends before the delivery is sent, so this mutex is not held while the
      // delivery goes out. The registry's lock is not touched here either, because during
      // send_script the calling thread already holds it.
      std::lock_guard lock(state->mutex);
      if (!state->sent) {
        state->early = std::move(delivery);
        return;
      }
    }
    platform::detail::deliver_web_view(std::move(delivery));
  };
}

// ---- The settings, the web view and the controller

using platform::driver::web_view_settings;

// Reads and writes the flags in the view's record, so several settings objects of one view agree.
// The engine is not told of a change: web messages are passed on with the next load.
class settings_object final : public com_object<settings_object, ICoreWebView2Settings> {
 public:
  explicit settings_object(std::shared_ptr<view_state> v) : v_(std::move(v)) {}
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_ICoreWebView2Settings ? static_cast<ICoreWebView2Settings*>(this)
                                                                   : nullptr;
  }

  HRESULT get_IsScriptEnabled(BOOL* on) override { return get("get_IsScriptEnabled", on, &web_view_settings::scripts); }
  HRESULT put_IsScriptEnabled(BOOL on) override { return put("put_IsScriptEnabled", on, &web_view_settings::scripts); }
  HRESULT get_IsWebMessageEnabled(BOOL* on) override {
    return get("get_IsWebMessageEnabled", on, &web_view_settings::web_messages);
  }
  HRESULT put_IsWebMessageEnabled(BOOL on) override {
    return put("put_IsWebMessageEnabled", on, &web_view_settings::web_messages);
  }
  HRESULT get_AreDefaultScriptDialogsEnabled(BOOL* on) override {
    return get("get_AreDefaultScriptDialogsEnabled", on, &web_view_settings::script_dialogs);
  }
  HRESULT put_AreDefaultScriptDialogsEnabled(BOOL on) override {
    return put("put_AreDefaultScriptDialogsEnabled", on, &web_view_settings::script_dialogs);
  }
  HRESULT get_IsStatusBarEnabled(BOOL* on) override {
    return get("get_IsStatusBarEnabled", on, &web_view_settings::status_bar);
  }
  HRESULT put_IsStatusBarEnabled(BOOL on) override {
    return put("put_IsStatusBarEnabled", on, &web_view_settings::status_bar);
  }
  HRESULT get_AreDevToolsEnabled(BOOL* on) override {
    return get("get_AreDevToolsEnabled", on, &web_view_settings::dev_tools);
  }
  HRESULT put_AreDevToolsEnabled(BOOL on) override {
    return put("put_AreDevToolsEnabled", on, &web_view_settings::dev_tools);
  }
  HRESULT get_AreDefaultContextMenusEnabled(BOOL* on) override {
    return get("get_AreDefaultContextMenusEnabled", on, &web_view_settings::context_menus);
  }
  HRESULT put_AreDefaultContextMenusEnabled(BOOL on) override {
    return put("put_AreDefaultContextMenusEnabled", on, &web_view_settings::context_menus);
  }
  HRESULT get_AreHostObjectsAllowed(BOOL* on) override {
    return get("get_AreHostObjectsAllowed", on, &web_view_settings::host_objects);
  }
  HRESULT put_AreHostObjectsAllowed(BOOL on) override {
    return put("put_AreHostObjectsAllowed", on, &web_view_settings::host_objects);
  }
  HRESULT get_IsZoomControlEnabled(BOOL* on) override {
    return get("get_IsZoomControlEnabled", on, &web_view_settings::zoom_control);
  }
  HRESULT put_IsZoomControlEnabled(BOOL on) override {
    return put("put_IsZoomControlEnabled", on, &web_view_settings::zoom_control);
  }
  HRESULT get_IsBuiltInErrorPageEnabled(BOOL* on) override {
    return get("get_IsBuiltInErrorPageEnabled", on, &web_view_settings::built_in_error_page);
  }
  HRESULT put_IsBuiltInErrorPageEnabled(BOOL on) override {
    return put("put_IsBuiltInErrorPageEnabled", on, &web_view_settings::built_in_error_page);
  }

 private:
  // The member pointer picks the flag, so one body serves all getters. The null check comes first
  // and gives E_POINTER ahead of an injected failure or a wrong thread.
  HRESULT get(std::string_view method, BOOL* on, bool web_view_settings::*setting) {
    if (!on) return E_POINTER;
    // The joined name, such as ICoreWebView2Settings::get_IsScriptEnabled, is what an injected
    // failure is matched against. It is a temporary that lives until with_view returns, long
    // enough for the string_view made from it.
    return with_view("ICoreWebView2Settings::" + std::string(method), v_, [&](view_state& v) {
      *on = v.record.settings.*setting ? TRUE : FALSE;
      return S_OK;
    });
  }
  HRESULT put(std::string_view method, BOOL on, bool web_view_settings::*setting) {
    return with_view("ICoreWebView2Settings::" + std::string(method), v_, [&](view_state& v) {
      v.record.settings.*setting = on != FALSE;
      return S_OK;
    });
  }
  std::shared_ptr<view_state> v_;
};

// The program's handle on the view. It holds no page state of its own: calls go through with_view
// to the shared state, and what has to happen later is queued in an outbox. Events without support
// answer E_NOTIMPL directly, without the thread or closed checks.
class web_view_object final : public com_object<web_view_object, ICoreWebView2> {
 public:
  explicit web_view_object(std::shared_ptr<view_state> v) : v_(std::move(v)) {}
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_ICoreWebView2 ? static_cast<ICoreWebView2*>(this) : nullptr;
  }

  HRESULT get_Settings(ICoreWebView2Settings** settings) override {
    if (!settings) return E_POINTER;
    *settings = nullptr;
    // Each call makes a new settings object, and the caller owns its reference. The pointer was
    // cleared beforehand, so it stays null when a check fails.
    return with_view("ICoreWebView2::get_Settings", v_, [&](view_state&) {
      *settings = platform::detail::make_com_object<settings_object>(v_);
      return S_OK;
    });
  }
  HRESULT get_Source(LPWSTR* uri) override {
    if (!uri) return E_POINTER;
    *uri = nullptr;
    return with_view("ICoreWebView2::get_Source", v_, [&](view_state& v) {
      *uri = platform::detail::co_task_copy(v.record.source);
      return S_OK;
    });
  }
  HRESULT Navigate(LPCWSTR uri) override {
    outbox out;
    return with_view("ICoreWebView2::Navigate", v_, [&](view_state&) {
      // The null test has to come first, since the address check builds a string_view from the
      // pointer. A refused address leaves no record and raises no event; an accepted one can still
      // be cancelled or fail, which is told through NavigationCompleted.
      if (!uri || !absolute_address(uri)) return E_INVALIDARG;
      start_navigation(out, v_, navigation_kind::navigate, uri, true);
      return S_OK;
    });
  }
  HRESULT NavigateToString(LPCWSTR html) override {
    outbox out;
    return with_view("ICoreWebView2::NavigateToString", v_, [&](view_state& v) {
      if (!html) return E_INVALIDARG;
      const std::uint64_t id = start_navigation(out, v_, navigation_kind::string, data_address(html), true);
      // Stored under the same lock that queued the navigation. The outbox sends the delivery only
      // after the lock is free, so run_starting finds the text under this id.
      v.strings[id] = html;
      return S_OK;
    });
  }
  HRESULT add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                 EventRegistrationToken* token) override {
    return add("add_NavigationStarting", &view_state::starting, handler, token);
  }
  HRESULT remove_NavigationStarting(EventRegistrationToken token) override {
    return remove("remove_NavigationStarting", &view_state::starting, token);
  }
  HRESULT add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                  EventRegistrationToken* token) override {
    return add("add_NavigationCompleted", &view_state::completed, handler, token);
  }
  HRESULT remove_NavigationCompleted(EventRegistrationToken token) override {
    return remove("remove_NavigationCompleted", &view_state::completed, token);
  }
  HRESULT add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                      EventRegistrationToken* token) override {
    return add("add_FrameNavigationStarting", &view_state::frame_starting, handler, token);
  }
  HRESULT remove_FrameNavigationStarting(EventRegistrationToken token) override {
    return remove("remove_FrameNavigationStarting", &view_state::frame_starting, token);
  }
  HRESULT add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                       EventRegistrationToken* token) override {
    return add("add_FrameNavigationCompleted", &view_state::frame_completed, handler, token);
  }
  HRESULT remove_FrameNavigationCompleted(EventRegistrationToken token) override {
    return remove("remove_FrameNavigationCompleted", &view_state::frame_completed, token);
  }
  HRESULT add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }

  HRESULT AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    outbox out;
    return with_view("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", v_, [&](view_state& v) {
      if (!script) return E_INVALIDARG;
      // The engine's verdict is taken now but acted on in the delivery below. If it failed, the
      // script stays in the record as unregistered, is not passed to any load, and the handler
      // gets the failure with a null id.
      const HRESULT result = current_web_view_engine().register_script(v.id, script);
      // The id is 36 characters with its hyphens, two braces and a closing zero: 39 of the 40
      // places. The second script of view 1 becomes {00000001-0000-4000-8000-000000000002}.
      wchar_t id[40];
      std::swprintf(id, sizeof id / sizeof id[0], L"{%08llX-0000-4000-8000-%012llX}",
                    static_cast<unsigned long long>(v.id), static_cast<unsigned long long>(++v.next_script));
      v.record.scripts.push_back({id, script, false, false});
      // Marks the script as registered before invoking the handler, so a handler that navigates at
      // once gets the script in that load. The script is found again by its id, as the vector may
      // have grown since.
      auto run = [view = v_, h = ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(handler),
                  id = std::wstring(id), result] {
        {
          std::lock_guard lock(registry().mutex);
          if (view->record.closed) return;
          if (SUCCEEDED(result))
            for (auto& s : view->record.scripts)
              if (s.id == id) s.registered = true;
        }
        if (h) h->Invoke(result, SUCCEEDED(result) ? id.c_str() : nullptr);
      };
      out.items.push_back({"AddScriptToExecuteOnDocumentCreated " + narrow(id), v.record.thread, std::move(run)});
      return S_OK;
    });
  }
  // Marks the script instead of erasing it, so the record still shows that it was added. An
  // unknown id also gives S_OK. Removing a script before its registration is delivered works too:
  // registered is set later, but run_starting tests both flags.
  HRESULT RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    return with_view("ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated", v_, [&](view_state& v) {
      if (!id) return E_INVALIDARG;
      for (auto& s : v.record.scripts)
        if (s.id == id) s.removed = true;
      return S_OK;
    });
  }
  // Returns once the script is sent, as the runtime's does: the answer is
  // delivered when the engine has it, so a page that is navigating (and
  // waiting for this thread's NavigationStarting) never holds the caller.
  HRESULT ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    outbox out;
    return with_view("ICoreWebView2::ExecuteScript", v_, [&](view_state& v) {
      if (!script) return E_INVALIDARG;
      auto state = std::make_shared<script_sending>();
      // The state's mutex is not held during this call, because the engine may answer from within
      // it on this same thread and would then lock the mutex a second time.
      current_web_view_engine().send_script(
          v.id, script,
          answer_delivery(state, "ExecuteScript " + narrow(script), v_, v.record.thread,
                          ref<ICoreWebView2ExecuteScriptCompletedHandler>(handler)));
      // Setting sent and collecting an early answer happen under one lock. An answer that came
      // before is sent through the outbox once the registry's lock is free; one that comes after
      // sees sent and goes out by itself.
      std::lock_guard lock(state->mutex);
      state->sent = true;
      if (state->early) out.items.push_back(std::move(*state->early));
      return S_OK;
    });
  }
  HRESULT CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                         ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT Reload() override {
    outbox out;
    return with_view("ICoreWebView2::Reload", v_, [&](view_state& v) {
      // Goes through the same events as Navigate, with the view's current source as the address.
      // After NavigateToString that source is about:blank, and a reload carries no text with it.
      start_navigation(out, v_, navigation_kind::reload, v.record.source, true);
      return S_OK;
    });
  }
  HRESULT PostWebMessageAsJson(LPCWSTR json) override {
    return with_view("ICoreWebView2::PostWebMessageAsJson", v_, [&](view_state& v) {
      if (!json) return E_INVALIDARG;
      // Kept in the record exactly as given, without being parsed. Both posting methods fill this
      // one list, in the order of the calls.
      v.record.messages_posted.emplace_back(json);
      return S_OK;
    });
  }
  HRESULT PostWebMessageAsString(LPCWSTR text) override {
    return with_view("ICoreWebView2::PostWebMessageAsString", v_, [&](view_state& v) {
      if (!text) return E_INVALIDARG;
      // Turned into a JSON string first, so the list holds JSON from this method as well: the text
      // say "hi" is kept as "say \"hi\"", with the outer quotes included.
      v.record.messages_posted.push_back(platform::detail::utf8_to_units(nlohmann::json(narrow(text)).dump()));
      return S_OK;
    });
  }
  HRESULT add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                 EventRegistrationToken* token) override {
    return add("add_WebMessageReceived", &view_state::messages, handler, token);
  }
  HRESULT remove_WebMessageReceived(EventRegistrationToken token) override {
    return remove("remove_WebMessageReceived", &view_state::messages, token);
  }
  HRESULT CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                     ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT get_BrowserProcessId(UINT*) override { return E_NOTIMPL; }
  HRESULT get_CanGoBack(BOOL* can) override { return no_history("ICoreWebView2::get_CanGoBack", can); }
  HRESULT get_CanGoForward(BOOL* can) override { return no_history("ICoreWebView2::get_CanGoForward", can); }
  HRESULT GoBack() override { return E_NOTIMPL; }
  HRESULT GoForward() override { return E_NOTIMPL; }
  HRESULT GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  // Runs the usual checks and changes nothing: a navigation already queued still gets its events.
  HRESULT Stop() override {
    return with_view("ICoreWebView2::Stop", v_, [](view_state&) { return S_OK; });
  }
  HRESULT add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                 EventRegistrationToken* token) override {
    return add("add_NewWindowRequested", &view_state::windows, handler, token);
  }
  HRESULT remove_NewWindowRequested(EventRegistrationToken token) override {
    return remove("remove_NewWindowRequested", &view_state::windows, token);
  }

 private:
  template <typename Handler>
  HRESULT add(std::string_view method, handler_list<Handler> view_state::*list, Handler* handler,
              EventRegistrationToken* token) {
    return with_view("ICoreWebView2::" + std::string(method), v_,
                     [&](view_state& v) { return add_handler(v.*list, handler, token); });
  }
  template <typename Handler>
  HRESULT remove(std::string_view method, handler_list<Handler> view_state::*list, EventRegistrationToken token) {
    // Outlives the with_view call, so the removed handler's reference is dropped after the
    // registry's lock has been let go.
    std::vector<ref<Handler>> released;
    return with_view("ICoreWebView2::" + std::string(method), v_, [&](view_state& v) {
      remove_handler(v.*list, token, released);
      return S_OK;
    });
  }
  // GoBack and GoForward are not implemented, so both questions are answered with FALSE once the
  // usual checks pass.
  HRESULT no_history(std::string_view call, BOOL* can) {
    if (!can) return E_POINTER;
    return with_view(call, v_, [&](view_state&) {
      *can = FALSE;
      return S_OK;
    });
  }
  std::shared_ptr<view_state> v_;
};

// Sets how the view is shown: visibility, bounds, zoom, scale, parent and background. The values
// go into the shared record, and those that affect the page's layout or backdrop are passed to the
// engine as well.
class controller_object final : public com_object<controller_object, ICoreWebView2Controller3> {
 public:
  explicit controller_object(std::shared_ptr<view_state> v) : v_(std::move(v)) {}
  controller_object(const controller_object&) = delete;
  controller_object& operator=(const controller_object&) = delete;
  // The last reference closes the web view, as the runtime's controller does.
  ~controller_object() { close_view(v_); }

  // A controller made with version 1 answers null for the Controller2 and Controller3 interfaces,
  // and one with version 2 for Controller3 only, so a program can be run against each level. The
  // version is read without the lock because it does not change.
  void* find_interface(REFIID iid) {
    const int version = v_->record.controller_version;  // fixed when made
    if (iid == IID_IUnknown || iid == IID_ICoreWebView2Controller) return static_cast<ICoreWebView2Controller*>(this);
    if (iid == IID_ICoreWebView2Controller2 && version >= 2) return static_cast<ICoreWebView2Controller2*>(this);
    if (iid == IID_ICoreWebView2Controller3 && version >= 3) return static_cast<ICoreWebView2Controller3*>(this);
    return nullptr;
  }

  HRESULT get_IsVisible(BOOL* visible) override {
    if (!visible) return E_POINTER;
    return call("get_IsVisible", [&](view_state& v) {
      *visible = v.record.visible ? TRUE : FALSE;
      return S_OK;
    });
  }
  HRESULT put_IsVisible(BOOL visible) override {
    return call("put_IsVisible", [&](view_state& v) {
      v.record.visible = visible != FALSE;
      // The history gains an entry on every successful call, even when the value stays the same,
      // so its length counts the calls.
      v.record.visibility_set.push_back(v.record.visible);
      return S_OK;
    });
  }
  HRESULT get_Bounds(RECT* bounds) override {
    if (!bounds) return E_POINTER;
    return call("get_Bounds", [&](view_state& v) {
      *bounds = v.record.bounds;
      return S_OK;
    });
  }
  HRESULT put_Bounds(RECT bounds) override {
    return call("put_Bounds", [&](view_state& v) {
      v.record.bounds = bounds;
      v.record.bounds_set.push_back(bounds);
      push_metrics(v);
      return S_OK;
    });
  }
  HRESULT get_ZoomFactor(double* zoom) override {
    if (!zoom) return E_POINTER;
    return call("get_ZoomFactor", [&](view_state& v) {
      *zoom = v.record.zoom;
      return S_OK;
    });
  }
  HRESULT put_ZoomFactor(double zoom) override {
    return call("put_ZoomFactor", [&](view_state& v) {
      if (zoom <= 0) return E_INVALIDARG;
      v.record.zoom = zoom;
      push_metrics(v);
      return S_OK;
    });
  }
  HRESULT add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    return call("SetBoundsAndZoomFactor", [&](view_state& v) {
      // The zoom is checked before anything is written, so a refused call leaves the bounds and
      // their history as they were. Both values then reach the engine in a single push.
      if (zoom <= 0) return E_INVALIDARG;
      v.record.bounds = bounds;
      v.record.bounds_set.push_back(bounds);
      v.record.zoom = zoom;
      push_metrics(v);
      return S_OK;
    });
  }
  HRESULT MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    return call("MoveFocus", [&](view_state& v) {
      // The valid reasons are the consecutive values from PROGRAMMATIC to PREVIOUS; anything
      // outside them is refused and not counted.
      if (reason < COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC || reason > COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS)
        return E_INVALIDARG;
      ++v.record.focus_moves;
      return S_OK;
    });
  }
  HRESULT add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT get_ParentWindow(HWND* parent) override {
    if (!parent) return E_POINTER;
    return call("get_ParentWindow", [&](view_state& v) {
      *parent = v.record.parent;
      return S_OK;
    });
  }
  HRESULT put_ParentWindow(HWND parent) override {
    // Asked before the registry's lock is taken, so the window lookup does not run under it. The
    // answer is used only after the checks, so a wrong thread or a closed view is reported ahead
    // of E_INVALIDARG.
    const bool exists = platform::detail::window_exists(parent);
    return call("put_ParentWindow", [&](view_state& v) {
      if (!exists) return E_INVALIDARG;
      v.record.parent = parent;
      return S_OK;
    });
  }
  HRESULT NotifyParentWindowPositionChanged() override {
    return call("NotifyParentWindowPositionChanged", [](view_state& v) {
      ++v.record.parent_moves;
      return S_OK;
    });
  }
  HRESULT Close() override {
    // Does not go through call(), because that would answer a second Close with the closed error;
    // here closing again gives S_OK. The injected failure and the thread are therefore checked by
    // hand.
    if (auto failure = injected("ICoreWebView2Controller::Close")) return *failure;
    {
      std::lock_guard lock(registry().mutex);
      if (platform::detail::current_thread_id() != v_->record.thread) return RPC_E_WRONG_THREAD;
    }
    close_view(v_);
    return S_OK;
  }
  HRESULT get_CoreWebView2(ICoreWebView2** web_view) override {
    if (!web_view) return E_POINTER;
    *web_view = nullptr;
    return call("get_CoreWebView2", [&](view_state& v) {
      *web_view = v.web_view;
      // The caller gets a reference of its own beside the view's. The pointer is not null here:
      // with_view has ruled out a closed view, and the pointer is cleared only on closing.
      v.web_view->AddRef();
      return S_OK;
    });
  }

  HRESULT get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    if (!color) return E_POINTER;
    return call2("get_DefaultBackgroundColor", [&](view_state& v) {
      *color = v.record.background;
      return S_OK;
    });
  }
  // Only opaque or fully transparent colours, as the runtime takes them.
  HRESULT put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    return call2("put_DefaultBackgroundColor", [&](view_state& v) {
      // An alpha of 128, for example, is refused, and neither the record nor the engine changes.
      if (color.A != 0 && color.A != 255) return E_INVALIDARG;
      v.record.background = color;
      // Tells a colour the program has chosen from the white that make_web_view puts in, even if
      // the program chose white itself.
      v.record.background_set = true;
      current_web_view_engine().set_view_background(v.id, color);
      return S_OK;
    });
  }

  HRESULT get_RasterizationScale(double* scale) override {
    if (!scale) return E_POINTER;
    return call3("get_RasterizationScale", [&](view_state& v) {
      *scale = v.record.rasterization_scale;
      return S_OK;
    });
  }
  HRESULT put_RasterizationScale(double scale) override {
    return call3("put_RasterizationScale", [&](view_state& v) {
      if (scale <= 0) return E_INVALIDARG;
      // Replaces the scale that make_web_view worked out from the parent's DPI. The zoom is kept
      // and multiplied in again by push_metrics.
      v.record.rasterization_scale = scale;
      push_metrics(v);
      return S_OK;
    });
  }
  HRESULT get_ShouldDetectMonitorScaleChanges(BOOL* detect) override {
    if (!detect) return E_POINTER;
    return call3("get_ShouldDetectMonitorScaleChanges", [&](view_state& v) {
      *detect = v.record.detects_monitor_scale_changes ? TRUE : FALSE;
      return S_OK;
    });
  }
  HRESULT put_ShouldDetectMonitorScaleChanges(BOOL detect) override {
    return call3("put_ShouldDetectMonitorScaleChanges", [&](view_state& v) {
      v.record.detects_monitor_scale_changes = detect != FALSE;
      return S_OK;
    });
  }
  HRESULT add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler*,
                                        EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_RasterizationScaleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* mode) override {
    if (!mode) return E_POINTER;
    return call3("get_BoundsMode", [&](view_state&) {
      *mode = bounds_mode_;
      return S_OK;
    });
  }
  HRESULT put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) override {
    return call3("put_BoundsMode", [&](view_state&) {
      bounds_mode_ = mode;
      return S_OK;
    });
  }

 private:
  template <typename F>
  HRESULT call(std::string_view method, F&& f) {
    return with_view("ICoreWebView2Controller::" + std::string(method), v_, std::forward<F>(f));
  }
  template <typename F>
  HRESULT call2(std::string_view method, F&& f) {
    return with_view("ICoreWebView2Controller2::" + std::string(method), v_, std::forward<F>(f));
  }
  template <typename F>
  HRESULT call3(std::string_view method, F&& f) {
    return with_view("ICoreWebView2Controller3::" + std::string(method), v_, std::forward<F>(f));
  }
  std::shared_ptr<view_state> v_;
  // Kept in the controller and not in the view's record. It is handed back by get_BoundsMode and
  // has no effect on the bounds passed to the engine.
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
};

// Under the lock.
std::shared_ptr<view_state> find_view(std::uint64_t id) {
  for (const auto& v : registry().views)
    if (v->id == id) return v;
  return nullptr;
}

// Needs the registry's lock. Without an index it gives the newest view: with three views that is
// index 2, while an explicit 3 gives null. The empty list is tested first, as size() - 1 would
// wrap round to a huge index.
std::shared_ptr<view_state> view_at(std::optional<std::size_t> index) {
  const auto& views = registry().views;
  if (views.empty()) return nullptr;
  const std::size_t at = index.value_or(views.size() - 1);
  return at < views.size() ? views[at] : nullptr;
}

}  // namespace

namespace platform::detail {

std::optional<HRESULT> injected_web_view_failure(std::string_view call) {
  if (auto failure = take_failure(call)) return static_cast<HRESULT>(*failure);
  return std::nullopt;
}

// Allocates one unit more than the text for the closing zero: "ab" takes 3 * sizeof(wchar_t)
// bytes. Null means that the allocation failed. Whoever receives the pointer frees it with
// CoTaskMemFree.
LPWSTR co_task_copy(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
  copy[text.size()] = L'\0';
  return copy;
}

// Builds the state and its two COM objects, then registers them. The controller's reference goes
// to the caller, and dropping the last one closes the view; the web view's reference stays in the
// state until then.
ICoreWebView2Controller* make_web_view(DWORD thread, HWND parent, int controller_version, std::uint64_t environment) {
  auto v = std::make_shared<view_state>();
  auto& r = v->record;
  r.parent = parent;
  r.thread = thread;
  r.controller_version = controller_version;
  r.visible = true;
  r.background = COREWEBVIEW2_COLOR{255, 255, 255, 255};
  // 96 DPI counts as scale 1.0, so a parent at 144 DPI gives 1.5. Dividing by 96.0 and not 96
  // keeps the fraction.
  r.rasterization_scale = window_dpi(parent) / 96.0;
  r.detects_monitor_scale_changes = true;
  r.zoom = 1.0;
  r.source = L"about:blank";
  ICoreWebView2* web_view = make_com_object<web_view_object>(v);
  ICoreWebView2Controller* controller = make_com_object<controller_object>(v);
  std::lock_guard lock(registry().mutex);
  // From here on the order matters: the engine needs the id to open the view, and the view has to
  // be open before its metrics are pushed. It joins the list last, under the same lock, so nobody
  // finds it half set up.
  v->id = ++registry().next_view;
  v->web_view = web_view;
  current_web_view_engine().open_view(environment, v->id, r.settings.web_messages);
  push_metrics(*v);
  registry().views.push_back(v);
  return controller;
}

std::optional<std::uint64_t> web_view_id(std::optional<std::size_t> index) {
  std::lock_guard lock(registry().mutex);
  if (auto v = view_at(index)) return v->id;
  return std::nullopt;
}

// The engine's way to report a navigation that the page began. It may come from another thread, as
// the events are delivered to the view's own. False means that the view is unknown or closed and
// nothing was recorded.
bool page_navigates(std::uint64_t view, std::wstring uri, bool top, bool user_initiated) {
  outbox out;
  std::lock_guard lock(registry().mutex);
  auto v = find_view(view);
  if (!v || v->record.closed) return false;
  start_navigation(out, v, top ? navigation_kind::page : navigation_kind::frame, std::move(uri), user_initiated);
  return true;
}

// Changes only the recorded source, which get_Source and Reload use. No navigation is recorded and
// no event is raised.
bool page_shows_source(std::uint64_t view, std::wstring source) {
  std::lock_guard lock(registry().mutex);
  auto v = find_view(view);
  if (!v || v->record.closed) return false;
  v->record.source = std::move(source);
  return true;
}

bool page_opens_window(std::uint64_t view, std::wstring uri, bool user_initiated) {
  outbox out;
  std::lock_guard lock(registry().mutex);
  auto v = find_view(view);
  if (!v || v->record.closed) return false;
  // The delivery keeps the index and not a pointer, because later requests can move the vector's
  // elements. Entries are only appended, so the index keeps naming this request.
  const std::size_t index = v->record.window_requests.size();
  v->record.window_requests.push_back({uri, user_initiated, false});
  auto run = [v, index, uri, user_initiated] {
    std::vector<ref<ICoreWebView2NewWindowRequestedEventHandler>> handlers;
    ref<ICoreWebView2> sender;
    {
      std::lock_guard inner(registry().mutex);
      // Returning here leaves the request in the record as not handled.
      if (v->record.closed) return;
      handlers = v->windows.copy();
      sender = ref<ICoreWebView2>(v->web_view);
    }
    auto args = ref<window_args>::adopt(make_com_object<window_args>(uri, user_initiated));
    for (const auto& handler : handlers) handler->Invoke(sender.get(), args.get());
    std::lock_guard inner(registry().mutex);
    // Written after all handlers have run, under the lock again. A handler may have closed the
    // view meanwhile, but v keeps the record alive, so the result is still stored.
    v->record.window_requests[index].handled = args->handled();
  };
  out.items.push_back({"NewWindowRequested " + narrow(uri), v->record.thread, std::move(run)});
  return true;
}

bool page_posts_message(std::uint64_t view, std::wstring source, bool top, std::wstring json) {
  outbox out;
  std::lock_guard lock(registry().mutex);
  auto v = find_view(view);
  if (!v || v->record.closed) return false;
  const std::size_t index = v->record.messages_received.size();
  v->record.messages_received.push_back({source, json, false});
  // A message from a frame below the top is recorded but raises no event, so its delivered flag
  // stays false.
  if (!top) return true;
  auto run = [v, index, source, json] {
    std::vector<ref<ICoreWebView2WebMessageReceivedEventHandler>> handlers;
    ref<ICoreWebView2> sender;
    {
      std::lock_guard inner(registry().mutex);
      if (v->record.closed) return;
      handlers = v->messages.copy();
      sender = ref<ICoreWebView2>(v->web_view);
      // Decided when the delivery runs: true if at least one handler was registered at that
      // moment, whatever the handlers then answer.
      v->record.messages_received[index].delivered = !handlers.empty();
    }
    auto args = ref<message_args>::adopt(make_com_object<message_args>(source, json));
    for (const auto& handler : handlers) handler->Invoke(sender.get(), args.get());
  };
  out.items.push_back({"WebMessageReceived " + narrow(source), v->record.thread, std::move(run)});
  return true;
}

// Takes the views out of the list under the lock and closes them after it, because close_view
// locks the same mutex. The counters are not set back, so ids and tokens from before a reset are
// not given out again. Objects the program still holds stay valid and answer as closed.
void reset_web_view_host() {
  std::vector<std::shared_ptr<view_state>> views;
  {
    std::lock_guard lock(registry().mutex);
    views.swap(registry().views);
  }
  for (const auto& v : views) close_view(v);
}

}  // namespace platform::detail

namespace platform::driver {

// Counts closed views too, since they stay in the list until a reset.
std::size_t web_view_count() {
  std::lock_guard lock(registry().mutex);
  return registry().views.size();
}

// Returns a copy taken under the lock, so the caller can read it at leisure while the view goes on
// changing; a new call is needed to see later changes. Closed views still give their record, and
// an index past the end gives nothing.
std::optional<web_view_record> web_view(std::optional<std::size_t> index) {
  std::lock_guard lock(registry().mutex);
  if (auto v = view_at(index)) return v->record;
  return std::nullopt;
}

}  // namespace platform::driver
