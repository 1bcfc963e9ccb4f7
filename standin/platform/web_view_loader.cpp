// The loader's two calls and the environment they make.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/detail/apartment.h"
#include "platform/detail/com_object.h"
#include "platform/detail/com_ref.h"
#include "platform/detail/desktop.h"
#include "platform/detail/threads.h"
#include "platform/detail/web_view_delivery.h"
#include "platform/detail/web_view_engine.h"
#include "platform/detail/web_view_host.h"
#include "platform/driver.h"

namespace {

using platform::detail::com_ref;
using platform::detail::current_web_view_engine;

// Record of the environments asked for, appended by CreateCoreWebView2EnvironmentWithOptions and
// read back through the driver. The mutex guards `made`, since calls may come from several
// threads.
struct environment_log {
  std::mutex mutex;
  std::vector<platform::driver::web_view_environment> made;
};

// Built on first use, which the language makes safe even when two threads get here at once.
environment_log& environments() {
  static environment_log log;
  return log;
}

class environment_object final : public platform::detail::com_object<environment_object, ICoreWebView2Environment> {
 public:
  environment_object(DWORD thread, std::wstring version, std::uint64_t id)
      : thread_(thread), version_(std::move(version)), id_(id) {}
  // Gives the id back to the engine once the last reference is gone. An environment whose creation
  // failed has no such object, so the completion below releases the id itself.
  ~environment_object() { current_web_view_engine().release_environment(id_); }
  environment_object(const environment_object&) = delete;
  environment_object& operator=(const environment_object&) = delete;
  void* find_interface(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_ICoreWebView2Environment ? static_cast<ICoreWebView2Environment*>(this)
                                                                      : nullptr;
  }

  HRESULT CreateCoreWebView2Controller(HWND parent,
                                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // An injected failure wins over the thread and argument checks, so it is returned even for a
    // call that would be refused anyway.
    if (auto failure =
            platform::detail::injected_web_view_failure("ICoreWebView2Environment::CreateCoreWebView2Controller"))
      return *failure;
    if (platform::detail::current_thread_id() != thread_) return RPC_E_WRONG_THREAD;
    if (!handler) return E_POINTER;
    if (!platform::detail::window_exists(parent)) return E_INVALIDARG;
    // The engine decides the outcome now, but a failure reaches the program only through the
    // handler; this call still returns S_OK.
    const auto creation = current_web_view_engine().create_controller(id_);
    // As in the runtime, a controller on its way keeps its environment (and
    // so its browser) alive though the program lets go of it.
    auto run = [h = com_ref(handler), self = com_ref<ICoreWebView2Environment>(this), creation, parent,
                thread = thread_, environment = id_] {
      if (FAILED(creation.result)) {
        h->Invoke(creation.result, nullptr);
        return;
      }
      // Checked a second time because the parent may have been destroyed between the request and
      // its delivery.
      if (!platform::detail::window_exists(parent)) {
        h->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
        return;
      }
      // The web view is made only at delivery. This reference ends with the completion, so a
      // handler that wants to keep the controller must add its own.
      auto controller = com_ref<ICoreWebView2Controller>::adopt(
          platform::detail::make_web_view(thread, parent, creation.controller_version, environment));
      h->Invoke(S_OK, controller.get());
    };
    platform::detail::deliver_web_view({"CreateCoreWebView2Controller completed", thread_, std::move(run)});
    return S_OK;
  }
  HRESULT CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT get_BrowserVersionString(LPWSTR* version) override {
    if (auto failure =
            platform::detail::injected_web_view_failure("ICoreWebView2Environment::get_BrowserVersionString"))
      return *failure;
    if (platform::detail::current_thread_id() != thread_) return RPC_E_WRONG_THREAD;
    if (!version) return E_POINTER;
    *version = platform::detail::co_task_copy(version_);
    return S_OK;
  }
  HRESULT add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }

 private:
  DWORD thread_;
  std::wstring version_;
  std::uint64_t id_;
};

// Incremented before use, so the first id is 1. Atomic, because apartments on different threads
// may create environments at the same time.
std::atomic<std::uint64_t> next_environment{0};

// Keeps a null argument distinct from an empty text, both in the log and for the engine.
std::optional<std::wstring> text_or_null(LPCWSTR text) {
  if (!text) return std::nullopt;
  return std::wstring(text);
}

}  // namespace

extern "C" HRESULT GetAvailableCoreWebView2BrowserVersionString(LPCWSTR /*browser_folder*/, LPWSTR* version) {
  if (auto failure = platform::detail::injected_web_view_failure("GetAvailableCoreWebView2BrowserVersionString")) {
    // The null check on `version` comes later, so it has to be tested here before it is cleared.
    if (version) *version = nullptr;
    return *failure;
  }
  if (!version) return E_POINTER;
  *version = nullptr;
  const auto installed = current_web_view_engine().installed_version();
  if (!installed) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = platform::detail::co_task_copy(*installed);
  return S_OK;
}

extern "C" HRESULT CreateCoreWebView2EnvironmentWithOptions(
    LPCWSTR browser_folder, LPCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* /*options*/,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (auto failure = platform::detail::injected_web_view_failure("CreateCoreWebView2EnvironmentWithOptions"))
    return *failure;
  if (!handler) return E_POINTER;
  // Two checks tell the cases apart: a thread in no apartment, then one in an apartment of the
  // wrong kind.
  if (!platform::detail::in_apartment()) return CO_E_NOTINITIALIZED;
  if (!platform::detail::in_single_threaded_apartment()) return RPC_E_CHANGED_MODE;
  const auto installed = current_web_view_engine().installed_version();
  if (!installed) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const DWORD thread = platform::detail::current_thread_id();
  {
    // Logged before the engine is asked, so an attempt that fails in its completion is listed too,
    // while one refused by the checks above is not. The block drops the lock before the engine is
    // called.
    auto& log = environments();
    std::lock_guard lock(log.mutex);
    log.made.push_back({thread, text_or_null(browser_folder), text_or_null(user_data_folder)});
  }
  platform::detail::prepare_web_view_thread();
  const std::uint64_t id = ++next_environment;
  const HRESULT result = current_web_view_engine().create_environment(id, text_or_null(user_data_folder));
  // The version is copied at the time of the call, so the environment goes on reporting it even if
  // the installed version changes before delivery or later.
  auto run = [h = com_ref(handler), result, thread, version = *installed, id] {
    if (FAILED(result)) {
      // No environment_object exists on this path to release the id in its destructor.
      current_web_view_engine().release_environment(id);
      h->Invoke(result, nullptr);
      return;
    }
    auto environment = com_ref<ICoreWebView2Environment>::adopt(
        platform::detail::make_com_object<environment_object>(thread, version, id));
    h->Invoke(S_OK, environment.get());
  };
  platform::detail::deliver_web_view({"CreateCoreWebView2EnvironmentWithOptions completed", thread, std::move(run)});
  return S_OK;
}

namespace platform::detail {

// Empties the log only: live environments stay as they are and ids go on counting from the last
// one.
void reset_web_view_environments() {
  auto& log = environments();
  std::lock_guard lock(log.mutex);
  log.made.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<web_view_environment> web_view_environments() {
  auto& log = environments();
  std::lock_guard lock(log.mutex);
  // The copy is made while the lock is still held, so the caller gets a snapshot that later calls
  // do not change.
  return log.made;
}

}  // namespace platform::driver
