/*
 * Simulates message boxes without showing anything. Each box takes the oldest queued answer, or
 * else asks the handler, or else falls back to its default button, and an answer is accepted only
 * if the box has that button. Completed boxes are recorded for the driver to read back. One mutex
 * guards the queue, the handler and the record, and it is released while the handler runs.
 */
#include "platform/message_boxes.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

struct box_state {
  std::mutex mutex;
  std::deque<int> answers;
  std::shared_ptr<std::function<int(const platform::driver::message_box&)>> handler;
  std::vector<platform::driver::message_box> boxes;
};

box_state& state() {
  static box_state s;
  return s;
}

// The order matters, because default_button uses the position in this list. MB_OK and unknown
// types share the single OK button.
std::vector<int> buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int default_button(UINT type) {
  const auto buttons = buttons_of(type);
  // MB_DEFBUTTON2 is 0x100 and gives index 1, which is IDNO for MB_YESNO. MB_DEFBUTTON3 gives
  // index 2, beyond that box's two buttons, so the first one, IDYES, is used.
  const std::size_t which = (type & MB_DEFMASK) >> 8;
  return which < buttons.size() ? buttons[which] : buttons.front();
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (auto failure = platform::detail::take_failure("MessageBoxW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  platform::driver::message_box box{owner, text ? text : L"", caption ? caption : L"Error", type, 0, false};
  std::optional<int> answer;
  std::shared_ptr<std::function<int(const platform::driver::message_box&)>> handler;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.answers.empty()) {
      answer = s.answers.front();
      s.answers.pop_front();
    }
    handler = s.handler;
  }
  // Runs without the lock, so the handler may queue answers or open another box. Such an inner box
  // is recorded before this one.
  if (!answer && handler) answer = (*handler)(box);
  box.answer = default_button(type);
  if (answer) {
    const auto buttons = buttons_of(type);
    // For example, IDYES for an MB_OKCANCEL box is marked as refused, and the box returns its
    // default button, IDOK unless the type selects another.
    if (std::find(buttons.begin(), buttons.end(), *answer) != buttons.end())
      box.answer = *answer;
    else
      box.answer_refused = true;
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.boxes.push_back(box);
  return box.answer;
}

namespace platform::detail {

void reset_message_boxes() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.answers.clear();
  s.handler.reset();
  s.boxes.clear();
}

}  // namespace platform::detail

namespace platform::driver {

void answer_message_box(int answer) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Each answer serves one box, in the order queued, and is used up even if that box refuses it.
  s.answers.push_back(answer);
}

void set_message_box_handler(std::function<int(const message_box& box)> handler) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.handler = handler ? std::make_shared<std::function<int(const message_box&)>>(std::move(handler)) : nullptr;
}

std::vector<message_box> message_boxes() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.boxes;
}

}  // namespace platform::driver
