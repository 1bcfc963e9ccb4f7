// The display: monitors and the DPI a window's place gives it, the frame
// at that DPI, MulDiv, moving onto another monitor, brushes and fonts alive
// until deleted, what a painting draws, and the dark title bar through
// dwmapi.dll by the system's build.
#include <gtest/gtest.h>

#include <vector>

#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/resource_registry.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

namespace driver = platform::driver;
using Display = qv_test::sandboxed_test;

const std::vector<driver::monitor> two_monitors = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
    {{1920, 0, 4800, 1620}, {1920, 0, 4800, 1560}, 144},
};

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Display, TheMonitorAndItsDpiFollowTheWindowsPlace) {
  driver::set_monitors(two_monitors);
  ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
  HWND window = qv_test::make_recording_window();
  HWND child = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDpiForWindow(window), 96u);
  ASSERT_TRUE(SetWindowPos(window, nullptr, 2000, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(GetDpiForWindow(window), 144u);
  EXPECT_EQ(GetDpiForWindow(child), 144u);  // a child is drawn at its window's

  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_TRUE(same(info.rcWork, two_monitors[1].work));
  EXPECT_EQ(info.dwFlags, 0u);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_TRUE(same(work, two_monitors[0].work));

  // The frame follows the monitor's DPI: a 450 x 300 client area at 144.
  RECT outer{0, 0, 450, 300};
  ASSERT_TRUE(AdjustWindowRectExForDpi(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0, 144));
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                           SWP_NOMOVE | SWP_NOZORDER));
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 450);
  EXPECT_EQ(client.bottom, 300);

  // Off every monitor: none, the primary or the nearest, as asked.
  ASSERT_TRUE(SetWindowPos(window, nullptr, 6000, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL));
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MonitorFromPoint({2000, 0}, MONITOR_DEFAULTTONULL));
  info.cbSize = 1;
  EXPECT_FALSE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info));
}

TEST_F(Display, AProcessThatIsNotDpiAwareSees96) {
  driver::set_monitors({{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 144}});
  HWND window = qv_test::make_recording_window();
  EXPECT_EQ(GetDpiForWindow(window), 96u);
  EXPECT_EQ(GetDpiForSystem(), 96u);
}

TEST_F(Display, MulDivRoundsHalfAwayFromZero) {
  struct {
    int number, numerator, denominator, expected;
  } cases[] = {
      {21, 144, 96, 32},       // 31.5
      {-21, 144, 96, -32},     // -31.5
      {20, 144, 96, 30},       // exact
      {9, 144, 72, 18},        //
      {7, 1, 3, 2},            // 2.33
      {5, 1, -2, -3},          // -2.5
      {1, 1, 0, -1},           // no denominator
      {0x7FFFFFFF, 2, 1, -1},  // does not fit
      {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

RECT suggested{};
UINT dpi_changed_to = 0;

LRESULT dpi_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DPICHANGED) {
    dpi_changed_to = LOWORD(wparam);
    suggested = *reinterpret_cast<const RECT*>(lparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(Display, MovingOntoAMonitorOfAnotherDpiSendsWmDpichangedThroughTheQueue) {
  driver::set_monitors(two_monitors);
  ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &dpi_procedure;
  window_class.lpszClassName = L"QvDpi";
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  HWND window =
      CreateWindowExW(0, L"QvDpi", L"", WS_OVERLAPPEDWINDOW, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(driver::move_window_to_monitor(window, 1));
  EXPECT_EQ(dpi_changed_to, 0u);  // it waits for the window's thread
  driver::pump_messages();
  EXPECT_EQ(dpi_changed_to, 144u);
  EXPECT_TRUE(same(suggested, RECT{2020, 50, 2620, 500}));
  RECT placed{};
  ASSERT_TRUE(GetWindowRect(window, &placed));
  EXPECT_TRUE(same(placed, RECT{2020, 50, 2420, 350}));
}

TEST_F(Display, TheDarkTitleBarIsAnAttributeOfDwmapiByTheSystemsBuild) {
  HWND window = qv_test::make_recording_window();
  EXPECT_EQ(GetModuleHandleW(L"dwmapi.dll"), nullptr);
  HMODULE dwmapi = LoadLibraryW(L"dwmapi.dll");
  ASSERT_NE(dwmapi, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"DWMAPI"), dwmapi);
  EXPECT_EQ(GetProcAddress(dwmapi, "DwmGetColorizationColor"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  using set_attribute = HRESULT (*)(HWND, DWORD, LPCVOID, DWORD);
  const auto set =
      reinterpret_cast<set_attribute>(reinterpret_cast<void (*)()>(GetProcAddress(dwmapi, "DwmSetWindowAttribute")));
  ASSERT_NE(set, nullptr);

  struct {
    DWORD build;
    HRESULT attribute_20, attribute_19;
  } cases[] = {{22631, S_OK, E_INVALIDARG}, {18363, E_INVALIDARG, S_OK}, {17134, E_INVALIDARG, E_INVALIDARG}};
  const BOOL dark = TRUE;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    driver::set_windows_build(c.build);
    EXPECT_EQ(set(window, 20, &dark, sizeof dark), c.attribute_20);
    EXPECT_EQ(set(window, 19, &dark, sizeof dark), c.attribute_19);
  }
  EXPECT_EQ(driver::window_attribute(window, 20), 1u);
  EXPECT_EQ(driver::window_attribute(window, 19), 1u);
  EXPECT_EQ(set(window, 20, &dark, 1), E_INVALIDARG);
  EXPECT_EQ(driver::dwm_calls().size(), 7u);

  EXPECT_TRUE(FreeLibrary(dwmapi));
  EXPECT_EQ(GetModuleHandleW(L"dwmapi.dll"), nullptr);
  driver::remove_system_library(L"dwmapi.dll");
  EXPECT_EQ(LoadLibraryW(L"dwmapi.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Display, BrushesAndFontsLiveUntilDeleted) {
  HBRUSH content = CreateSolidBrush(RGB(0xFD, 0xFD, 0xFD));
  HBRUSH footer = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  HFONT link =
      CreateFontW(-MulDiv(9, 144, 72), 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
  EXPECT_EQ(driver::live_brushes(), 2u);
  EXPECT_EQ(driver::live_fonts(), 1u);
  EXPECT_EQ(driver::brush_color(footer), RGB(0xF0, 0xF0, 0xF0));
  const auto font = driver::font_of(link);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->face, L"Segoe UI");
  EXPECT_EQ(font->height, -18);
  EXPECT_EQ(font->weight, FW_NORMAL);
  EXPECT_TRUE(font->underline);
  EXPECT_EQ(font->quality, CLEARTYPE_QUALITY);

  EXPECT_TRUE(DeleteObject(content));
  EXPECT_FALSE(DeleteObject(content));  // once only
  EXPECT_TRUE(DeleteObject(link));
  EXPECT_EQ(driver::live_brushes(), 1u);
  EXPECT_EQ(driver::live_fonts(), 0u);
  EXPECT_FALSE(driver::brush_color(content));
  EXPECT_TRUE(DeleteObject(footer));
}

constexpr WORD painted_dialog = 4242;
constexpr int title = 312;
enum class painter { panel, dialog_brush, nothing };
painter mode = painter::panel;
HBRUSH content_brush = nullptr;
HBRUSH footer_brush = nullptr;

INT_PTR painting_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  const auto dc = reinterpret_cast<HDC>(wparam);
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_ERASEBKGND: {
      if (mode != painter::panel) return FALSE;
      const RECT top{0, 0, 300, 242};
      const RECT bottom{0, 242, 300, 300};
      FillRect(dc, &top, content_brush);
      FillRect(dc, &bottom, footer_brush);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      if (mode != painter::panel) return FALSE;
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0x00, 0x33, 0x99));
      return reinterpret_cast<INT_PTR>(content_brush);
    case WM_CTLCOLORDLG:
      return mode == painter::dialog_brush ? reinterpret_cast<INT_PTR>(content_brush) : 0;
    default:
      return FALSE;
  }
}

TEST_F(Display, APaintingRecordsTheFillsAndTheStaticControlsColours) {
  platform::resources::add_dialog(painted_dialog, {.style = WS_POPUP | WS_CAPTION,
                                                   .width = 200,
                                                   .height = 160,
                                                   .controls = {{"Static", title, "Title", WS_VISIBLE, 0, 7, 7, 100, 9},
                                                                {"Static", 313, "Hidden", 0, 0, 7, 20, 100, 9}}});
  content_brush = CreateSolidBrush(RGB(0xFD, 0xFD, 0xFD));
  footer_brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(painted_dialog), nullptr, &painting_procedure, 0);
  ASSERT_NE(dialog, nullptr);

  mode = painter::panel;
  ASSERT_TRUE(InvalidateRect(dialog, nullptr, TRUE));
  EXPECT_EQ(driver::invalidated(dialog), true);
  auto painted = driver::paint_window(dialog);
  ASSERT_TRUE(painted);
  EXPECT_FALSE(driver::invalidated(dialog));
  ASSERT_EQ(painted->fills.size(), 2u);
  EXPECT_EQ(painted->fills[0].color, RGB(0xFD, 0xFD, 0xFD));
  EXPECT_TRUE(same(painted->fills[1].rect, RECT{0, 242, 300, 300}));
  EXPECT_EQ(painted->fills[1].color, RGB(0xF0, 0xF0, 0xF0));
  ASSERT_EQ(painted->controls.size(), 1u);  // the hidden one draws nothing
  EXPECT_EQ(painted->controls[0].id, title);
  EXPECT_EQ(painted->controls[0].text, RGB(0x00, 0x33, 0x99));
  EXPECT_EQ(painted->controls[0].background_mode, TRANSPARENT);
  EXPECT_EQ(painted->controls[0].brush, RGB(0xFD, 0xFD, 0xFD));

  // Left to the dialog manager: its face, in WM_CTLCOLORDLG's brush when given one.
  RECT client{};
  GetClientRect(dialog, &client);
  for (auto [given, color] :
       {std::pair{painter::dialog_brush, RGB(0xFD, 0xFD, 0xFD)}, std::pair{painter::nothing, RGB(0xF0, 0xF0, 0xF0)}}) {
    mode = given;
    painted = driver::paint_window(dialog);
    ASSERT_TRUE(painted);
    ASSERT_EQ(painted->fills.size(), 1u);
    EXPECT_TRUE(same(painted->fills[0].rect, client));
    EXPECT_EQ(painted->fills[0].color, color);
    EXPECT_FALSE(painted->controls[0].brush);
  }
  DeleteObject(content_brush);
  DeleteObject(footer_brush);
}

}  // namespace
