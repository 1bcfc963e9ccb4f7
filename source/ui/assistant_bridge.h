// The native side of the assistant page: each web message the page posts is
// checked for where it comes from, read (ui/page_message.h) and carried
// out, and what the page asks of the service runs on page tasks
// (ui/page_task_queue.h), whose results reach the page as scripts.
//
// The assistant window's host owns one and hands it every web message, on
// the interface thread. The page tasks reach the process-wide interface
// object and the request layer (whose libcurl state the daemon holds), so
// the owner ends the bridge, which waits for a running task, before those
// go: when the assistant window goes.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <string_view>

#include "ui/page_task_queue.h"

namespace qv {
class ui;
namespace page {
struct ignored;
struct plain;
struct pause;
struct start_session;
struct proxy_settings;
struct open_url;
struct ajax_post;
struct flag;
struct size;
}  // namespace page
}  // namespace qv

namespace Quorvel::UI {

class Assistant {
 public:
  // A page's acknowledgement of its new size ("resize_frame_ready"), in
  // whole device pixels: the host commits a waiting window size with it.
  using resize_acknowledged = std::function<void(int width, int height)>;

  explicit Assistant(qv::ui& shell, resize_acknowledged on_resize_ack = {});
  ~Assistant();
  Assistant(const Assistant&) = delete;
  Assistant& operator=(const Assistant&) = delete;

  // The web view's "web message received" of its top-level document: the
  // message as the web view's JSON text (UTF-8) and the address of the
  // document that posted it. Only a message of the cached assistant page
  // (qv::assistant_page_url(), its query and fragment aside) is obeyed; any
  // other, and a message too long, not JSON or nested too deeply, is logged
  // and dropped. Never throws.
  void on_web_message_received(std::string_view message_json, std::string_view source) noexcept;

  // The dispatcher: carries out one page message on the interface thread;
  // `assistant_ready` is the interface object's flag. A message it cannot
  // read is logged and changes nothing.
  void on_respond_to_webview_events(bool& assistant_ready, nlohmann::json message);

  // No page task runs or waits (tests).
  bool page_tasks_idle() const { return tasks_.idle(); }

 private:
  void act(bool& assistant_ready, const qv::page::ignored& message);
  void act(bool& assistant_ready, const qv::page::plain& message);
  void act(bool& assistant_ready, const qv::page::pause& message);
  void act(bool& assistant_ready, const qv::page::start_session& message);
  void act(bool& assistant_ready, const qv::page::proxy_settings& message);
  void act(bool& assistant_ready, const qv::page::open_url& message);
  void act(bool& assistant_ready, const qv::page::ajax_post& message);
  void act(bool& assistant_ready, const qv::page::flag& message);
  void act(bool& assistant_ready, const qv::page::size& message);

  // The service's user global state, queued for the interface, on a task.
  void pull_state_for_page();
  // One page request to the service, on a task; its reply goes to the
  // page's callback.
  static void ajax_post(const qv::page::ajax_post& request, const std::atomic<bool>& stopping);

  qv::ui& shell_;
  resize_acknowledged on_resize_ack_;
  // Last: its jobs end before anything else of the object goes.
  qv::page_task_queue tasks_;
};

}  // namespace Quorvel::UI
