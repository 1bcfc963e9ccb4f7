// The browser behind the stand-in's web view: whether a runtime is
// installed, how creating an environment and a controller turns out, what a
// document load gives and what a script answers. The web view objects
// (platform/webview2.h's interfaces) keep the host's side: threads, handlers,
// settings, registered scripts and the delivery of every completion and
// event. The engine is replaceable; the first one is the in-process fake of
// platform/driver/web_view.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webview2.h"

namespace platform::detail {

struct engine_script {
  std::wstring id;
  std::wstring text;
};

struct engine_load {
  std::uint64_t view;
  std::uint64_t navigation;
  std::wstring uri;     // what the navigation asked for
  std::wstring source;  // the document's address once loaded
  std::wstring html;    // the text of a document made from a string
  bool top;
  bool web_messages;                   // the settings the document is made with
  std::vector<engine_script> scripts;  // run at its creation, in this order
};

struct engine_loaded {
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure;
  std::uint64_t document;
  bool shown = true;  // false: it ended with no document, the old one stays
};

struct engine_answer {
  HRESULT result;
  std::wstring json;
};

struct engine_creation {
  HRESULT result;
  int controller_version;  // 1 to 3: the newest controller interface offered
};

class web_view_engine {
 public:
  web_view_engine() = default;
  web_view_engine(const web_view_engine&) = delete;
  web_view_engine& operator=(const web_view_engine&) = delete;
  virtual ~web_view_engine() = default;

  virtual std::optional<std::wstring> installed_version() = 0;
  // The user-data folder as the program passed it (nullopt: null).
  virtual HRESULT create_environment(std::uint64_t environment,
                                     const std::optional<std::wstring>& user_data_folder) = 0;
  // The environment's object is gone; its open views keep its browser.
  virtual void release_environment(std::uint64_t /*environment*/) {}
  virtual engine_creation create_controller(std::uint64_t environment) = 0;
  virtual HRESULT register_script(std::uint64_t view, std::wstring_view script) = 0;
  // The view's first document, about:blank.
  virtual std::uint64_t open_view(std::uint64_t environment, std::uint64_t view, bool web_messages) = 0;
  virtual engine_loaded load(const engine_load& load) = 0;
  // A navigation the page started (page_navigates) that a handler cancelled.
  virtual void navigation_cancelled(std::uint64_t /*view*/, std::wstring_view /*uri*/) {}
  // Runs in the view's top document; the caller waits for the answer.
  virtual engine_answer run_script(std::uint64_t view, std::wstring_view script) = 0;
  // ExecuteScript's way: the script is sent and `answered` gets its result,
  // at once (the fake) or later on a thread of the engine's, which holds no
  // lock of the host's and none of the engine's.
  virtual void send_script(std::uint64_t view, std::wstring_view script, std::function<void(engine_answer)> answered) {
    answered(run_script(view, script));
  }
  // The controller's bounds (device pixels) and the page's device pixels per
  // CSS pixel (rasterization scale times zoom), and its background colour.
  virtual void set_view_metrics(std::uint64_t /*view*/, RECT /*bounds*/, double /*scale*/) {}
  virtual void set_view_background(std::uint64_t /*view*/, COREWEBVIEW2_COLOR /*color*/) {}
  virtual void close_view(std::uint64_t view) = 0;
  virtual void reset() = 0;
};

web_view_engine& current_web_view_engine();
void use_web_view_engine(std::shared_ptr<web_view_engine> engine);  // null: the fake again
std::shared_ptr<web_view_engine> fake_web_view_engine();
// Headless Chromium (web_view_chromium_engine.cpp); without its binary it
// reports no runtime installed.
std::shared_ptr<web_view_engine> make_chromium_web_view_engine();

// What the page does, as an engine reports it to the view; each becomes an
// event on the view's thread. False when the view is closed or unknown.
bool page_navigates(std::uint64_t view, std::wstring uri, bool top, bool user_initiated);
bool page_opens_window(std::uint64_t view, std::wstring uri, bool user_initiated);
// The top document's address changed (a new document or one within it).
bool page_shows_source(std::uint64_t view, std::wstring source);
// From a document of the view: only the top document's messages reach the
// view's handlers (a frame's are dropped).
bool page_posts_message(std::uint64_t view, std::wstring source, bool top, std::wstring json);

}  // namespace platform::detail
