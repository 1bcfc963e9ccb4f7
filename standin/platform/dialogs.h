// Modeless dialogs made from the program's dialog resources, the dialog
// manager's keyboard handling, and the controls they hold (push buttons,
// check boxes, radio buttons, edits, static texts).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/messages.h"
#include "platform/windows_types.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_TYPEMASK = 0x000F;

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;

inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOTIFY = 0x0100;  // clicks reach the parent as STN_CLICKED
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x0800;
inline constexpr UINT STM_SETICON = 0x0170;  // returns the icon before
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr WORD STN_CLICKED = 0;

// The dialog's default push button, by id (the dialog manager's Enter goes
// to it); DM_GETDEFID answers MAKELONG(id, DC_HASDEFID).
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// The common controls' progress bar, once InitCommonControlsEx registered
// ICC_PROGRESS_CLASS (a template naming it fails before).
inline constexpr const wchar_t* PROGRESS_CLASSW = L"msctls_progress32";
inline constexpr DWORD PBS_MARQUEE = 0x08;
inline constexpr UINT PBM_SETMARQUEE = WM_USER + 10;  // wparam: on; lparam: the step in ms

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_SETSTYLE = 0x00F4;  // the button's BS_ type; the other style bits stay
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WPARAM BST_INDETERMINATE = 2;
inline constexpr WORD BN_CLICKED = 0;

// The dialog resource of the module (a null module is the executable), made
// as a window of class "#32770" with its controls as children, each
// control's id in GWLP_ID. The dialog procedure sees WM_SETFONT (for a
// template with a font) and then WM_INITDIALOG (wparam: the first control
// with WS_TABSTOP, which gets the focus when the procedure answers nonzero;
// lparam: the parameter); a WS_VISIBLE template is shown afterwards. Null
// with ERROR_RESOURCE_NAME_NOT_FOUND for a template the module lacks, or
// when the procedure destroyed the dialog in WM_INITDIALOG.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure, LPARAM parameter);

// A modeless dialog is only hidden, and keeps the result.
BOOL EndDialog(HWND dialog, INT_PTR result);

// For a message to the dialog or one of its controls: Tab moves the focus to
// the next control with WS_TABSTOP, Enter sends WM_COMMAND of the push
// button that has the focus, else of the default push button (else IDOK),
// Escape WM_COMMAND IDCANCEL; anything else is translated and dispatched.
// TRUE when the message was the dialog's.
BOOL IsDialogMessageW(HWND dialog, LPMSG message);

// Null with ERROR_CONTROL_ID_NOT_FOUND.
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// SendMessageW to the control; 0 with ERROR_CONTROL_ID_NOT_FOUND without one.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max_count);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears every other button of the range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Dialog units to pixels with the stand-in's dialog font (6 x 13 pixels
// base units for every font, at 96 DPI).
BOOL MapDialogRect(HWND dialog, LPRECT rect);

#endif  // _WIN32
