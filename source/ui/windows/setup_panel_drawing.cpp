// The set-up panel's look: its texts, fonts, icon and progress bar for a
// state, the layout at the window's DPI, and the light or dark fills.
#include <string>

#include "core/config.h"
#include "core/utf.h"
#include "ui/windows/client_resources.h"
#include "ui/windows/setup_panel_texts.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

struct panel_colors {
  COLORREF content, footer, divider, title, body, detail, link;
};

panel_colors colors_for(bool dark) {
  if (dark)
    return {RGB(0x0A, 0x0A, 0x0A), RGB(0x1C, 0x1C, 0x1C), RGB(0x34, 0x34, 0x34), RGB(0x78, 0xAA, 0xFF),
            RGB(0xE6, 0xE6, 0xE6), RGB(0xA0, 0xA0, 0xA0), RGB(0x64, 0xA0, 0xFF)};
  return {RGB(0xFD, 0xFD, 0xFD), RGB(0xF0, 0xF0, 0xF0), RGB(0xDF, 0xDF, 0xDF), RGB(0x00, 0x33, 0x99),
          RGB(0x1A, 0x1A, 0x1A), RGB(0x5A, 0x5A, 0x5A), RGB(0x00, 0x67, 0xC0)};
}

HFONT make_font(int points, bool underline, UINT dpi) {
  return CreateFontW(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

void delete_font(HFONT& font) {
  if (font) DeleteObject(font);
  font = nullptr;
}

void delete_brush(HBRUSH& brush) {
  if (brush) DeleteObject(brush);
  brush = nullptr;
}

void set_font(HWND window, int id, HFONT font) {
  SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void show_text(HWND window, int id, const std::string& text, bool shown) {
  const HWND control = GetDlgItem(window, id);
  SetWindowTextW(control, util::utf8_to_wide(text).c_str());
  ShowWindow(control, shown && !text.empty() ? SW_SHOW : SW_HIDE);
}

}  // namespace

void windows_ui::render_setup_panel() {
  if (!has_assistant_window() || setup_state == 0) return;
  const HWND window = _hwnd_assistant;
  const UINT dpi = GetDpiForWindow(window);
  if (dpi != panel_font_dpi || !panel_title_font || !panel_body_font || !panel_link_font) {
    delete_font(panel_title_font);
    delete_font(panel_body_font);
    delete_font(panel_link_font);
    panel_title_font = make_font(12, false, dpi);
    panel_body_font = make_font(9, false, dpi);
    panel_link_font = make_font(9, true, dpi);
    panel_font_dpi = dpi;
    set_font(window, resource::panel_title, panel_title_font);
    for (int id :
         {resource::panel_body, resource::panel_detail, resource::panel_first_button, resource::panel_second_button})
      set_font(window, id, panel_body_font);
    set_font(window, resource::panel_download_link, panel_link_font);
    set_font(window, resource::panel_sign_in_link, panel_link_font);
    if (panel_icon) DestroyIcon(panel_icon);
    panel_icon = nullptr;
  }
  const panel_colors colors = colors_for(dark_mode);
  delete_brush(panel_content_brush);
  delete_brush(panel_footer_brush);
  panel_content_brush = CreateSolidBrush(colors.content);
  panel_footer_brush = CreateSolidBrush(colors.footer);

  const setup_panel_texts texts = setup_panel_texts_for(setup_state, cfg && cfg->is_authenticated(), setup_detail);
  const int icon_size = MulDiv(32, static_cast<int>(dpi), 96);
  HICON icon = nullptr;
  if (texts.error_icon) {
    icon = static_cast<HICON>(LoadImageW(nullptr, IDI_ERROR, IMAGE_ICON, icon_size, icon_size, LR_SHARED));
  } else {
    if (!panel_icon)
      panel_icon = static_cast<HICON>(
          LoadImageW(hInstance, MAKEINTRESOURCEW(resource::icon_active), IMAGE_ICON, icon_size, icon_size, 0));
    icon = panel_icon;
  }
  show_text(window, resource::panel_title, texts.title, true);
  show_text(window, resource::panel_body, texts.body, true);
  show_text(window, resource::panel_detail, texts.detail, !texts.progress);
  show_text(window, resource::panel_download_link, texts.download_link, true);
  show_text(window, resource::panel_sign_in_link, texts.sign_in_link, true);
  show_text(window, resource::panel_first_button, texts.first_button, true);
  show_text(window, resource::panel_second_button, texts.second_button, true);
  SendDlgItemMessageW(window, resource::panel_icon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  for (int id : {resource::panel_icon, resource::panel_title, resource::panel_body})
    ShowWindow(GetDlgItem(window, id), SW_SHOW);
  const HWND progress = GetDlgItem(window, resource::panel_progress);
  SendMessageW(progress, PBM_SETMARQUEE, texts.progress ? TRUE : FALSE, 0);
  ShowWindow(progress, texts.progress ? SW_SHOW : SW_HIDE);

  const bool first_shown = !texts.first_button.empty();
  const int default_id = first_shown ? resource::panel_first_button : resource::panel_second_button;
  const int other_id = first_shown ? resource::panel_second_button : resource::panel_first_button;
  SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(default_id), 0);
  SendDlgItemMessageW(window, default_id, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SendDlgItemMessageW(window, other_id, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  const HWND focus = GetFocus();
  bool focus_inside = false;
  for (int id = resource::panel_icon; id <= resource::panel_second_button; ++id) {
    const HWND control = GetDlgItem(window, id);
    if (control && control == focus && IsWindowVisible(control)) focus_inside = true;
  }
  if (!focus_inside) SetFocus(GetDlgItem(window, default_id));
}

void windows_ui::layout_setup_panel() {
  if (!has_assistant_window() || setup_state == 0) return;
  const HWND window = _hwnd_assistant;
  const int dpi = static_cast<int>(GetDpiForWindow(window));
  const auto px = [dpi](int at_96) { return MulDiv(at_96, dpi, 96); };
  RECT client{};
  GetClientRect(window, &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  const int m = px(21);
  const int x = m + px(32) + px(16);
  const int column = w - x - m;
  const auto place = [window](int id, int left, int top, int width, int height) {
    SetWindowPos(GetDlgItem(window, id), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const int title_y = m;
  const int body_y = m + px(52) + px(6);
  const int detail_y = body_y + px(64) + px(8);
  place(resource::panel_icon, m, m, px(36), px(36));
  place(resource::panel_title, x, title_y, column, px(52));
  place(resource::panel_body, x, body_y, column, px(64));
  place(resource::panel_detail, x, detail_y, column, px(36));
  place(resource::panel_progress, x, detail_y + px(4), column, px(14));
  place(resource::panel_download_link, x, detail_y + px(36) + px(6), column, px(18));
  panel_footer_top = h - px(58);
  const int footer_height = px(58);
  const int button_w = px(120);
  const int button_h = px(28);
  const int button_y = panel_footer_top + (footer_height - button_h) / 2;
  const int second_x = w - button_w - m;
  const int first_x = second_x - px(8) - button_w;
  place(resource::panel_second_button, second_x, button_y, button_w, button_h);
  place(resource::panel_first_button, first_x, button_y, button_w, button_h);
  const bool first_visible = IsWindowVisible(GetDlgItem(window, resource::panel_first_button));
  const int link_end = (first_visible ? first_x : second_x) - px(12);
  place(resource::panel_sign_in_link, m, panel_footer_top + (footer_height - px(18)) / 2, link_end - m, px(18));
  InvalidateRect(window, nullptr, TRUE);
}

void windows_ui::paint_setup_panel_background(HWND window, HDC dc) {
  const panel_colors colors = colors_for(dark_mode);
  RECT client{};
  GetClientRect(window, &client);
  const auto fill = [dc](RECT area, COLORREF color) {
    if (HBRUSH brush = CreateSolidBrush(color)) {
      FillRect(dc, &area, brush);
      DeleteObject(brush);
    }
  };
  fill(RECT{client.left, client.top, client.right, panel_footer_top}, colors.content);
  fill(RECT{client.left, panel_footer_top, client.right, client.bottom}, colors.footer);
  fill(RECT{client.left, panel_footer_top, client.right, panel_footer_top + 1}, colors.divider);
}

bool windows_ui::color_setup_panel_static(HDC dc, HWND control, INT_PTR& result) {
  const HWND window = _hwnd_assistant;
  const panel_colors colors = colors_for(dark_mode);
  const auto answer = [&](COLORREF text, HBRUSH brush, bool with_text) {
    SetBkMode(dc, TRANSPARENT);
    if (with_text) SetTextColor(dc, text);
    result = reinterpret_cast<INT_PTR>(brush);
    return true;
  };
  if (control == GetDlgItem(window, resource::panel_icon)) return answer(0, panel_content_brush, false);
  if (control == GetDlgItem(window, resource::panel_title)) return answer(colors.title, panel_content_brush, true);
  if (control == GetDlgItem(window, resource::panel_body)) return answer(colors.body, panel_content_brush, true);
  if (control == GetDlgItem(window, resource::panel_detail)) return answer(colors.detail, panel_content_brush, true);
  if (control == GetDlgItem(window, resource::panel_download_link))
    return answer(colors.link, panel_content_brush, true);
  if (control == GetDlgItem(window, resource::panel_sign_in_link)) return answer(colors.link, panel_footer_brush, true);
  return false;
}

void windows_ui::delete_setup_panel_resources() {
  delete_font(panel_title_font);
  delete_font(panel_body_font);
  delete_font(panel_link_font);
  panel_font_dpi = 0;
  delete_brush(panel_content_brush);
  delete_brush(panel_footer_brush);
  if (panel_icon) DestroyIcon(panel_icon);
  panel_icon = nullptr;
}

}  // namespace qv
