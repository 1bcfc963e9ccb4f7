/*
 * Keeps brushes, fonts and device contexts as plain records, so that painting can be observed
 * without a screen. One mutex guards the tables of objects, contexts and invalidated windows, and
 * handles are just keys into them. To paint, the driver side makes a context, sends the window's
 * procedure a message with it, lets that code set colours and fill through the ordinary calls,
 * then takes the context back and reports what it gathered. The mutex is not recursive, so it must
 * not be held while a window procedure runs.
 */
#include "platform/gdi.h"

#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/detail/gdi.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/threads.h"
#include "platform/detail/window_table.h"
#include "platform/driver.h"
#include "platform/last_error.h"
#include "platform/window_state.h"

namespace {

using platform::driver::font_record;

// What a program did to one device context. The starting values, black text on an opaque white
// background, are what a painting reports when the procedure changes nothing.
struct context {
  HWND window = nullptr;
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int mode = OPAQUE;
  std::vector<platform::driver::painted_fill> fills;
};

// Brushes and fonts share one map, and the variant's type tells them apart: a COLORREF is a brush,
// a font_record a font. A font handle passed as a brush is thus found but refused.
struct gdi_state {
  std::mutex mutex;
  std::map<HGDIOBJ, std::variant<COLORREF, font_record>> objects;
  std::map<HDC, context> contexts;
  std::map<HWND, bool> invalidated;  // window -> erase
  std::uintptr_t next = 0x1B0000;
};

gdi_state& state() {
  static gdi_state s;
  return s;
}

// Under the lock.
HGDIOBJ new_handle(gdi_state& s) {
  // Steps before use, so the first handle is 0x1B0000 + 0x14 = 0x1B0014 and none is null. Objects
  // and contexts draw on the same counter, so their handles never coincide.
  s.next += 0x14;
  return reinterpret_cast<HGDIOBJ>(s.next);
}

using platform::detail::injected;

// Runs `f` on the context under the lock, or returns `unknown` for a handle that is not in the
// table. `f` must not call anything here that locks again, as that would deadlock. The type of
// `unknown` follows from what `f` returns, so both paths give the same type.
template <typename F>
auto with_context(HDC dc, F&& f, decltype(f(std::declval<context&>())) unknown) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.contexts.find(dc);
  if (it == s.contexts.end()) return unknown;
  return f(it->second);
}

// Counts one of the two kinds: the comparison matches fonts when `fonts` is true and brushes when
// it is false.
size_t count_of(bool fonts) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::size_t count = 0;
  for (const auto& [handle, object] : s.objects)
    if (std::holds_alternative<font_record>(object) == fonts) ++count;
  return count;
}

HDC make_context(HWND window) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const auto dc = static_cast<HDC>(new_handle(s));
  context made;
  made.window = window;
  s.contexts.emplace(dc, std::move(made));
  return dc;
}

// Ends a context's life and hands over what it gathered. `at` throws for a handle that is not in
// the table, so it must be one that make_context gave and nothing has cleared since. Afterwards a
// program that kept the handle gets the "unknown" results.
context take_context(HDC dc) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  context taken = std::move(s.contexts.at(dc));
  s.contexts.erase(dc);
  return taken;
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
  if (injected("CreateSolidBrush")) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  HGDIOBJ brush = new_handle(s);
  // Keeps the low 24 bits, so 0xFF112233 is stored and later reported as 0x112233.
  s.objects.emplace(brush, color & 0x00FFFFFF);
  return static_cast<HBRUSH>(brush);
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (injected("CreateFontIndirectW")) return nullptr;
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // wcsnlen stops at LF_FACESIZE, so a face name that fills its array without a closing zero is
  // not read past its end.
  font_record made{std::wstring(font->lfFaceName, wcsnlen(font->lfFaceName, LF_FACESIZE)),
                   font->lfHeight,
                   font->lfWeight,
                   font->lfItalic != 0,
                   font->lfUnderline != 0,
                   font->lfCharSet,
                   font->lfQuality};
  auto& s = state();
  std::lock_guard lock(s.mutex);
  HGDIOBJ handle = new_handle(s);
  s.objects.emplace(handle, std::move(made));
  return static_cast<HFONT>(handle);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCWSTR face) {
  if (injected("CreateFontW")) return nullptr;
  // The empty braces at the end zero the face name, so a null `face` leaves an empty one.
  LOGFONTW font{height,
                width,
                escapement,
                orientation,
                weight,
                static_cast<BYTE>(italic),
                static_cast<BYTE>(underline),
                static_cast<BYTE>(strike_out),
                static_cast<BYTE>(charset),
                static_cast<BYTE>(out_precision),
                static_cast<BYTE>(clip_precision),
                static_cast<BYTE>(quality),
                static_cast<BYTE>(pitch_and_family),
                {}};
  // Copies at most LF_FACESIZE - 1 units; the last stays zero from the initialisation, so a longer
  // name is cut but still ends.
  if (face) std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  // Goes through the other call, so a failure injected for CreateFontIndirectW also reaches fonts
  // made here.
  return CreateFontIndirectW(&font);
}

BOOL DeleteObject(HGDIOBJ object) {
  if (injected("DeleteObject")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // A second delete of the same handle finds nothing and returns FALSE. Contexts are not in this
  // map, so they cannot be deleted this way.
  return s.objects.erase(object) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (injected("FillRect")) return 0;
  if (!rect) return 0;
  // Looks the colour up and lets the lock go before fill_color takes it again. The fill records
  // the colour, not the brush, so deleting the brush later does not change what was painted.
  const auto color = platform::detail::brush_color(brush);
  if (!color) return 0;
  return platform::detail::fill_color(dc, *rect, *color) ? 1 : 0;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (injected("SetTextColor")) return CLR_INVALID;
  // The exchange stores the new colour and returns the old one, which is what a caller needs to
  // restore it. CLR_INVALID means the context is unknown.
  return with_context(
      dc, [&](context& c) { return std::exchange(c.text, color); }, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (injected("SetBkColor")) return CLR_INVALID;
  return with_context(
      dc, [&](context& c) { return std::exchange(c.background, color); }, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode) {
  if (injected("SetBkMode")) return 0;
  // Neither mode is 0, so 0 can only mean failure; a bad mode leaves the context as it was.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return with_context(
      dc, [&](context& c) { return std::exchange(c.mode, mode); }, 0);
}

BOOL InvalidateRect(HWND window, const RECT* /*rect*/, BOOL erase) {
  if (injected("InvalidateRect")) return FALSE;
  if (!window) return TRUE;  // every window: nothing the stand-in keeps
  {
    // The desktop's lock is released before the drawing state's lock is taken, so the two are
    // never held together here.
    auto& d = platform::detail::the_desktop();
    std::lock_guard lock(d.mutex);
    if (!platform::detail::find_own(d, window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // The erase request sticks: TRUE followed by FALSE stays true until the window is painted. A
  // window not yet in the map starts from false.
  s.invalidated[window] = s.invalidated[window] || erase != FALSE;
  return TRUE;
}

namespace platform::detail {

std::optional<COLORREF> brush_color(HBRUSH brush) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.objects.find(brush);
  if (it == s.objects.end() || !std::holds_alternative<COLORREF>(it->second)) return std::nullopt;
  return std::get<COLORREF>(it->second);
}

bool fill_color(HDC dc, const RECT& rect, COLORREF color) {
  return with_context(
      dc,
      [&](context& c) {
        // Fills are kept in the order they were made, so a later one that covers an earlier one
        // can be told from the reverse.
        c.fills.push_back({rect, color});
        return true;
      },
      false);
}

// Forgets objects, contexts and invalidations but keeps the handle counter. A handle from before
// the reset therefore never matches something made after it.
void reset_gdi() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.objects.clear();
  s.contexts.clear();
  s.invalidated.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::size_t live_brushes() { return count_of(false); }
std::size_t live_fonts() { return count_of(true); }

std::optional<COLORREF> brush_color(HBRUSH brush) { return detail::brush_color(brush); }

std::optional<font_record> font_of(HFONT font) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.objects.find(font);
  if (it == s.objects.end() || !std::holds_alternative<font_record>(it->second)) return std::nullopt;
  return std::get<font_record>(it->second);
}

// Three answers: nullopt when nothing was invalidated since the last painting, false when it was
// without erasing, and true when erasing was asked for.
std::optional<bool> invalidated(HWND window) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.invalidated.find(window);
  if (it == s.invalidated.end()) return std::nullopt;
  return it->second;
}

// Must be called on the thread that owns the window; other threads, and windows that are not the
// program's own, get nullopt. It sends the erase message first and then one colour message for
// each visible "Static" child.
std::optional<painting> paint_window(HWND window) {
  std::vector<HWND> statics;
  {
    auto& d = detail::the_desktop();
    std::lock_guard lock(d.mutex);
    auto* w = detail::find_window(d, window);
    if (!w || !w->own || w->tid != detail::current_thread_id()) return std::nullopt;
    // The children are gathered under the desktop's lock and used after it is released, because
    // the procedure called below may itself need that lock.
    for (HWND child : w->children) {
      auto* control = detail::find_window(d, child);
      if (control && control->own && control->class_name == L"Static" && (control->own->style & WS_VISIBLE))
        statics.push_back(child);
    }
  }
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Cleared before the procedure runs, so an InvalidateRect made during the painting stays
    // recorded for the next one.
    s.invalidated.erase(window);
  }
  painting painted;
  const HDC background = make_context(window);
  // No lock is held here: the procedure is expected to call FillRect, SetTextColor and the like,
  // which take the lock themselves.
  detail::call_procedure(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(background), 0);
  painted.fills = take_context(background).fills;
  for (HWND control : statics) {
    // Each control gets a fresh context, so colours set for one do not carry over to the next.
    const HDC dc = make_context(control);
    const auto brush = reinterpret_cast<HBRUSH>(detail::call_procedure(
        window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    const context drawn = take_context(dc);
    // The brush is the procedure's return value. If that is null or not a live brush, its colour
    // is nullopt, while the text colour, mode and background are still reported.
    painted.controls.push_back({control, static_cast<int>(GetWindowLongPtrW(control, GWLP_ID)), drawn.text, drawn.mode,
                                drawn.background, detail::brush_color(brush)});
  }
  return painted;
}

}  // namespace platform::driver
