// The program's handler objects for the web view: callback<Handler>(f)
// wraps a function object as a reference-counted object of the handler
// interface whose Invoke calls it. The web view keeps its own references
// for as long as it may call the handler; the function object goes with the
// last one, so what it captures must not keep the web view alive in turn.
#pragma once

#include <atomic>
#include <utility>

#include "platform/webview2.h"

namespace platform {

// The interface id each handler answers QueryInterface for.
template <typename Handler>
const IID& handler_iid();
template <>
inline const IID& handler_iid<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>() {
  return IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>() {
  return IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>() {
  return IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2ExecuteScriptCompletedHandler>() {
  return IID_ICoreWebView2ExecuteScriptCompletedHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2NavigationStartingEventHandler>() {
  return IID_ICoreWebView2NavigationStartingEventHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2NavigationCompletedEventHandler>() {
  return IID_ICoreWebView2NavigationCompletedEventHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2WebMessageReceivedEventHandler>() {
  return IID_ICoreWebView2WebMessageReceivedEventHandler;
}
template <>
inline const IID& handler_iid<ICoreWebView2NewWindowRequestedEventHandler>() {
  return IID_ICoreWebView2NewWindowRequestedEventHandler;
}

// One reference to a handler; pass get() to the call that takes it.
template <typename Handler>
class callback_ref {
 public:
  explicit callback_ref(Handler* handler) : handler_(handler) {}
  callback_ref(const callback_ref&) = delete;
  callback_ref& operator=(const callback_ref&) = delete;
  callback_ref(callback_ref&& other) noexcept : handler_(std::exchange(other.handler_, nullptr)) {}
  callback_ref& operator=(callback_ref&& other) noexcept {
    if (this != &other) {
      if (handler_) handler_->Release();
      handler_ = std::exchange(other.handler_, nullptr);
    }
    return *this;
  }
  ~callback_ref() {
    if (handler_) handler_->Release();
  }
  Handler* get() const { return handler_; }

 private:
  Handler* handler_;
};

namespace detail {

template <typename Method>
struct invoke_signature;

template <typename Handler, typename... Args>
struct invoke_signature<HRESULT (STDMETHODCALLTYPE Handler::*)(Args...)> {
  template <typename Function>
  class object final : public Handler {
   public:
    explicit object(Function function) : function_(std::move(function)) {}
    object(const object&) = delete;
    object& operator=(const object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == handler_iid<Handler>()) {
        *out = static_cast<Handler*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
      const ULONG left = references_.fetch_sub(1) - 1;
      if (left == 0) delete this;
      return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

   private:
    ~object() = default;
    std::atomic<ULONG> references_{1};
    Function function_;
  };
};

}  // namespace detail

template <typename Handler, typename Function>
callback_ref<Handler> callback(Function function) {
  using made = typename detail::invoke_signature<decltype(&Handler::Invoke)>::template object<Function>;
  return callback_ref<Handler>(new made(std::move(function)));
}

}  // namespace platform
